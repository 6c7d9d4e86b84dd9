/*
 * Tests the check of a typed weight and height as a whole, and number reading, standard weight and
 * two-decimal output each on their own. Whole checks compare the lines the user would see, once
 * more under a C locale with a decimal comma. Standard weights are compared bit by bit with what
 * the x87 unit gives, because a different last bit can change the shown figure.
 */
#include "measurement/MeasurementCheck.h"
#include "measurement/NumberReader.h"
#include "measurement/TwoDecimals.h"

#include <QTest>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

const QString kReview = QStringLiteral("入力値を見直してください");
const QString kWeightHigh = QStringLiteral("体重が上限値を超えています");
const QString kWeightLow = QStringLiteral("体重が下限値を下回っています");
const QString kHeightHigh = QStringLiteral("身長が上限値を超えています");
const QString kHeightLow = QStringLiteral("身長が下限値を下回っています");

// The three result lines, or one failure message.
QStringList outcomeLines(const MeasurementOutcome &outcome)
{
    // get_if gives null unless the outcome holds a failure. A failure becomes a list of one line,
    // so both kinds compare against the same column.
    if (const auto *failure = std::get_if<MeasurementFailure>(&outcome))
        return {failure->message};
    const auto &m = std::get<Measurement>(outcome);
    return {m.weightLine, m.heightLine, m.standardWeightLine};
}

// Takes the figures as text, so the expected lines do not pass through the formatting under test.
QStringList lines(const char *weight, const char *height, const char *standard)
{
    return {QStringLiteral("あなたの体重 %1 kg").arg(QLatin1String(weight)),
            QStringLiteral("あなたの身長 %1 m").arg(QLatin1String(height)),
            QStringLiteral("あなたの標準体重 %1 kg").arg(QLatin1String(standard))};
}

// A double's bits, so that results compare exactly (zero's sign and infinities included).
quint64 bitsOf(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double doubleOf(quint64 bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

class MeasurementTest : public QObject {
    Q_OBJECT

private slots:
    void checkMeasurement_data();
    void checkMeasurement();
    void checkMeasurementUnderDecimalCommaLocale_data() { checkMeasurement_data(); }
    void checkMeasurementUnderDecimalCommaLocale();
    void readNumber_data();
    void readNumber();
    void standardWeightIsExact_data();
    void standardWeightIsExact();
    void standardWeightMatchesX87();
    void twoDecimalsRoundsHalvesToEven_data();
    void twoDecimalsRoundsHalvesToEven();
};

void MeasurementTest::checkMeasurement_data()
{
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QChar>("decimalSeparator");
    QTest::addColumn<QStringList>("expected");

    const QChar dot = u'.';
    const QChar comma = u',';
    const auto row = [](const char *name, const QString &weight, const QString &height,
                        QChar separator, const QStringList &expected) {
        QTest::newRow(name) << weight << height << separator << expected;
    };
    const QString h = QStringLiteral("1.65");
    // 1.65 squared times 22 is 59.895 on paper, but the computed double lies just below that,
    // hence 59.89 and not 59.90.
    const QStringList typical = lines("60.50", "1.65", "59.89");

    row("typical day", "60.5", h, dot, typical);
    // 1.75 * 1.75 * 22 is exactly 67.375, a true tie, which goes to the even digit: 67.38.
    row("standard weight exactly halfway", "65", "1.75", dot, lines("65.00", "1.75", "67.38"));
    row("height 1.45 in extended precision", "60", "1.45", dot, lines("60.00", "1.45", "46.25"));
    row("height 2.65 in extended precision", "60", "2.65", dot, lines("60.00", "2.65", "154.49"));
    row("weight halfway rounds to even", "60.125", h, dot, lines("60.12", "1.65", "59.89"));
    // The limit applies to the value as read, not as shown: 249.999 is below 250 and passes.
    row("weight just below the limit shows it", "249.999", h, dot,
        lines("250.00", "1.65", "59.89"));

    row("empty weight", "", "abc", dot, {kReview});
    row("word as weight", "abc", h, dot, {kReview});
    // ReadNumber() reports blank or overflowing text as 0, so a typed zero and an unreadable entry
    // share one message.
    row("zero weight", "0", h, dot, {kReview});
    row("zero with decimals", "0.0", h, dot, {kReview});
    row("negative zero", "-0", h, dot, {kReview});
    // Both limits are exclusive: a weight must lie strictly between 25 and 250 and a height
    // strictly between 1 and 3, so 250 itself is too high and 25 too low.
    row("weight at upper limit", "250", h, dot, {kWeightHigh});
    row("weight inside upper limit", "249.99", h, dot, lines("249.99", "1.65", "59.89"));
    row("weight at lower limit", "25", h, dot, {kWeightLow});
    row("weight inside lower limit", "25.01", h, dot, lines("25.01", "1.65", "59.89"));
    row("negative weight", "-60", h, dot, {kWeightLow});
    // The weight is judged first, and its message is the only one given, whatever the height
    // holds.
    row("both invalid: weight decides", "abc", "abc", dot, {kReview});
    row("weight too high, height invalid", "300", "", dot, {kWeightHigh});

    row("empty height", "60", "", dot, {kReview});
    row("centimetres typed", "60", "165", dot, {kHeightHigh});
    row("height at upper limit", "60", "3", dot, {kHeightHigh});
    row("height inside upper limit", "60", "2.99", dot, lines("60.00", "2.99", "196.68"));
    row("height at lower limit", "60", "1", dot, {kHeightLow});
    row("height inside lower limit", "60", "1.01", dot, lines("60.00", "1.01", "22.44"));
    row("height below one", "60", "0.5", dot, {kHeightLow});
    row("negative height", "60", "-1.7", dot, {kHeightLow});

    row("blanks around", " 60.5 ", h, dot, typical);
    row("plus sign", "+60.5", h, dot, typical);
    row("exponent", "6.05e1", h, dot, typical);
    row("upper-case exponent with sign", "605E-1", h, dot, typical);
    // An exponent mark without digits is dropped and the number before it stands, while other
    // leftover characters, such as a second separator, make the entry invalid.
    row("exponent without digits", "60.5e", h, dot, typical);
    row("exponent sign without digits", "60.5e+", h, dot, typical);
    row("leading separator", "60", ".165e1", dot, lines("60.00", "1.65", "59.89"));
    row("trailing separator", "60.", h, dot, lines("60.00", "1.65", "59.89"));
    row("separator alone", ".", h, dot, {kReview});
    row("two separators", "60.5.", h, dot, {kReview});
    row("blank inside", "60 .5", h, dot, {kReview});
    row("sign after blank after sign", "- 60", h, dot, {kReview});
    row("tab before", "\t60.5", h, dot, {kReview});
    row("ideographic space before", QStringLiteral("\u300060.5"), h, dot, {kReview});
    row("full-width digits", "６０．５", h, dot, {kReview});
    row("thousands separator", "1,000", h, dot, {kReview});
    row("hexadecimal", "0x3C", h, dot, {kReview});
    row("infinity", "inf", h, dot, {kReview});
    row("not a number", "nan", h, dot, {kReview});
    row("decimal comma under a point locale", "60,5", h, dot, {kReview});
    row("decimal comma under a comma locale", "60,5", "1,65", comma, typical);
    // With a comma as separator the point is no longer one, so 60.5 is refused rather than read as
    // 60 or 605.
    row("decimal point under a comma locale", "60.5", "1,65", comma, {kReview});
    row("beyond a double's range", "1e400", h, dot, {kReview});
    row("below a double's range", "1e-400", h, dot, {kReview});
    row("height beyond a double's range", "60", "1e400", dot, {kReview});
}

void MeasurementTest::checkMeasurement()
{
    QFETCH(QString, weight);
    QFETCH(QString, height);
    QFETCH(QChar, decimalSeparator);
    QFETCH(QStringList, expected);

    QCOMPARE(outcomeLines(CheckMeasurement(weight, height, decimalSeparator)), expected);
}

void MeasurementTest::checkMeasurementUnderDecimalCommaLocale()
{
    // Qt sets the C library's numeric locale from the user's; the lines must not follow it.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    QVERIFY2(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), "the test locale de_DE.UTF-8 is missing");
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    // Proves that the C library really writes a comma now; otherwise the rows would pass without
    // testing anything.
    QCOMPARE(probe, "0,5");

    // Called as a plain function, it fetches this test's current row. A failed comparison inside
    // returns only from that call, so the locale is still restored afterwards.
    checkMeasurement();
    std::setlocale(LC_NUMERIC, previous.c_str());
}

void MeasurementTest::readNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("integer") << "60" << 60.0;
    QTest::newRow("leading separator") << ".5" << 0.5;
    QTest::newRow("trailing separator") << "5." << 5.0;
    QTest::newRow("exponent") << "6.05e1" << 60.5;
    QTest::newRow("negative exponent") << "605e-1" << 60.5;
    QTest::newRow("exponent without digits") << "5E" << 5.0;
    QTest::newRow("negative") << "-1.7" << -1.7;
    QTest::newRow("blanks only") << "   " << 0.0;
    QTest::newRow("sign only") << "+" << 0.0;
    QTest::newRow("nearest double") << "1.65" << 1.65;
    QTest::newRow("many digits") << QString(400, u'0') + "1.5" << 1.5;
    QTest::newRow("subnormal") << "4.9e-324" << 4.9e-324;
    // Beyond the largest double, about 1.8e308, the answer is 0 and not infinity.
    QTest::newRow("overflow") << "1e309" << 0.0;
}

void MeasurementTest::readNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(ReadNumber(text, u'.'), value);
}

void MeasurementTest::standardWeightIsExact_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("standardWeight");
    QTest::addColumn<double>("doubleOnly");

    // The results of the x87 unit, which forms both products with a 64-bit significand.
    const auto row = [](const char *name, double height, double extended, double doubleOnly) {
        QTest::newRow(name) << height << extended << doubleOnly;
    };
    // The only typed heights of up to five decimals whose shown figure a double-only product
    // changes: 46.26 and 154.50.
    row("1.45", 1.45, 0x1.720a3d70a3d7p+5, 0x1.720a3d70a3d71p+5);
    row("2.65", 2.65, 0x1.34fd70a3d70a3p+7, 0x1.34fd70a3d70a4p+7);
    // Heights where only the last bit differs, up and down.
    row("1.06", 1.06, 0x1.8b81d7dbf488p+4, 0x1.8b81d7dbf4881p+4);
    row("1.07", 1.07, 0x1.93013a92a3056p+4, 0x1.93013a92a3055p+4);
    row("1.14", 1.14, 0x1.c9758e219652ap+4, 0x1.c9758e219652bp+4);
    row("1.20", 1.20, 0x1.fae147ae147adp+4, 0x1.fae147ae147aep+4);
    // A square exactly halfway between two 64-bit significands, and a product with 22 that is.
    row("square halfway", 0x1.45d724a1p+0, 0x1.1d213a5e8ae6p+5, 0x1.1d213a5e8ae61p+5);
    row("times 22 halfway", 1.0025, 0x1.61c31f8a0902dp+4, 0x1.61c31f8a0902dp+4);
    row("exact", 1.75, 67.375, 67.375);
    row("negative", -1.45, 0x1.720a3d70a3d7p+5, 0x1.720a3d70a3d71p+5);
    row("zero", 0.0, 0.0, 0.0);
    // In units of the least subnormal, 2^-1074, the square is 0.5625 and times 22 gives 12.375,
    // stored as 12 (0xc). Rounded to a double first, the square becomes 1 unit and the product 22
    // (0x16).
    row("subnormal result", 0x1.8p-538, 0x0.000000000000cp-1022, 0x0.0000000000016p-1022);
    row("below the least subnormal", 0x1p-540, 0.0, 0.0);
    row("largest range", 0x1.1p+509, 0x1.8d6p+1022, 0x1.8d6p+1022);
    row("beyond a double", 0x1p+510, qInf(), qInf());
}

void MeasurementTest::standardWeightIsExact()
{
    QFETCH(double, height);
    QFETCH(double, standardWeight);
    QFETCH(double, doubleOnly);

    // A zero addend rounds each product once to a double, also where the FPU would keep more
    // bits (i386) or fuse the two.
    const double square = std::fma(height, height, 0.0);
    // Checks the table itself: doubleOnly is what two products rounded to doubles give, so rows
    // where the columns differ do tell the two methods apart.
    QCOMPARE(bitsOf(std::fma(square, 22.0, 0.0)), bitsOf(doubleOnly));
    // Compared as bits because QCOMPARE on doubles allows a small relative difference, which would
    // hide a wrong last bit.
    QCOMPARE(bitsOf(StandardWeight(height)), bitsOf(standardWeight));
}

void MeasurementTest::standardWeightMatchesX87()
{
    if constexpr (std::numeric_limits<long double>::digits != 64) {
        QSKIP(qPrintable(QStringLiteral("long double has %1 significand bits here; the x87 "
                                        "comparison runs where it has 64 (amd64, i386)")
                             .arg(std::numeric_limits<long double>::digits)));
    } else {
        const auto x87 = [](double height) {
            const long double h = height;
            // Rounds three times: each product to 64 bits, then the result to the 53 bits of a
            // double. StandardWeight() has to end at the same bits.
            return static_cast<double>((h * h) * 22.0L);
        };
        qint64 compared = 0;
        // Returns a bool because QVERIFY, which leaves by a plain return, has to stand in the test
        // function itself. The warning gives the failing height in hexadecimal, so it can be
        // repeated exactly.
        const auto compare = [&](double height) {
            ++compared;
            if (bitsOf(StandardWeight(height)) == bitsOf(x87(height)))
                return true;
            qWarning("height %a: %a, x87 %a", height, StandardWeight(height), x87(height));
            return false;
        };
        // Every height of up to four decimals the check accepts.
        for (int tenThousandths = 10001; tenThousandths < 30000; ++tenThousandths)
            QVERIFY(compare(tenThousandths / 10000.0));
        std::mt19937_64 random(20261217);
        std::uniform_real_distribution<double> accepted(1.0, 3.0);
        for (int i = 0; i < 10'000'000; ++i)
            QVERIFY(compare(accepted(random)));
        // 33 significant bits: below √2 their squares lie halfway between two 64-bit significands.
        for (int i = 0; i < 100'000; ++i) {
            // The shift leaves 33 bits, and setting the first and the last makes each number odd
            // and exactly 33 bits long.
            const quint64 odd = (random() >> 31) | (quint64{1} << 32) | 1;
            // Shifted to 53 bits, the number fits a double exactly, and ldexp() brings it between
            // 1 and 2. The smallest, 2^32 + 1, gives 1 + 2^-32, whose square ends in 2^-64, half
            // of the last place of a 64-bit significand.
            QVERIFY(compare(std::ldexp(static_cast<double>(odd << 20), -52)));
        }
        // Any finite double, for the subnormal and overflowing ends.
        for (int i = 0; i < 1'000'000; ++i) {
            const double any = doubleOf(random());
            if (std::isfinite(any))
                QVERIFY(compare(any));
        }
        qInfo("%lld heights as the x87 unit computes them", compared);
    }
}

void MeasurementTest::twoDecimalsRoundsHalvesToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("halfway down to even") << 60.125 << "60.12";
    QTest::newRow("halfway up to even") << 67.375 << "67.38";
    QTest::newRow("just below halfway") << 59.894999999999996 << "59.89";
    QTest::newRow("whole") << 250.0 << "250.00";
    // The double nearest to -1.005 lies slightly closer to zero, so this is no tie.
    QTest::newRow("negative") << -1.005 << "-1.00";
    // Past the range of a 64-bit integer, and still written out without an exponent.
    QTest::newRow("large") << 1e20 << "100000000000000000000.00";
}

void MeasurementTest::twoDecimalsRoundsHalvesToEven()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(TwoDecimals(value), text);
}

QTEST_GUILESS_MAIN(MeasurementTest)
#include "tst_measurement.moc"
