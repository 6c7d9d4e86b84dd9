/*
 * Checks the texts that name a day in the record file, and the separator taken from a date
 * pattern. A key is made from a date and the RegionalSettings of a locale; it has to stay the same
 * across Qt versions and differ from day to day, or a saved record is lost or overwritten. A few
 * locales are checked by hand-written rows, then whole sets of locales against a table of stored
 * keys and against QLocale itself. The tests share no state and can run in any order.
 */
#include "dates/DateKey.h"
#include "dates/NumericDatePattern.h"
#include "dates/ShortDateForm.h"
#include "tests/Qt64DateKeys.h"

#include <QSet>
#include <QTest>

#include <vector>

namespace {

// A month of one digit and a day of two, so that a key shows whether the month is padded: 07 or 7.
const QDate kToday(2018, 7, 10);

} // namespace

class DatesTest : public QObject {
    Q_OBJECT

private slots:
    void dateKey_data();
    void dateKey();
    void dateKeysAreQt64sInEveryLocale();
    void dateKeysOfAYearDifferInEveryLocale();
    void numericDateKeysAreQLocalesInEveryLocale();
    void dateSeparator_data();
    void dateSeparator();
};

void DatesTest::dateKey_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("key");

    QTest::newRow("Japanese") << "ja_JP" << kToday << "2018/07/10";
    // Month and day both have one digit here, so both need their zero.
    QTest::newRow("Japanese, January") << "ja_JP" << QDate(2019, 1, 5) << "2019/01/05";
    QTest::newRow("US English, month first") << "en_US" << kToday << "7/10/18";
    QTest::newRow("German, day first") << "de_DE" << kToday << "10.07.18";
    QTest::newRow("Swedish, dashes") << "sv_SE" << kToday << "2018-07-10";
}

void DatesTest::dateKey()
{
    QFETCH(QString, locale);
    QFETCH(QDate, date);
    QFETCH(QString, key);
    QCOMPARE(DateKey(date, RegionalSettings::fromLocale(QLocale(locale))), key);
}

// The records written so far carry the keys Qt 6.4 gave, whatever the locale data of the Qt the
// program now runs on says.
void DatesTest::dateKeysAreQt64sInEveryLocale()
{
    // Mismatches are collected and reported together at the end, so one run shows all the locales
    // concerned.
    QStringList wrong, gone;
    int checked = 0;
    for (const Qt64DateKeys &row : kQt64DateKeys) {
        for (const QString &name :
             QString::fromLatin1(row.locales).split(u' ', Qt::SkipEmptyParts)) {
            const QLocale locale(name);
            // For a name it does not know, QLocale falls back to another locale. Comparing that
            // one's keys would report false errors, so it is only noted.
            if (ShortDateFormName(locale) != name) {
                gone << name; // this Qt has another locale in its place
                continue;
            }
            ++checked;
            const RegionalSettings settings = RegionalSettings::fromLocale(locale);
            for (std::size_t day = 0; day < std::size(kQt64KeyDays); ++day) {
                const QString expected = QString::fromUtf16(row.keys[day]);
                const QString key = DateKey(kQt64KeyDays[day], settings);
                if (key != expected) {
                    wrong << name + u' ' + key + QStringLiteral(" instead of ") + expected;
                    // One wrong day is enough to list a locale.
                    break;
                }
            }
        }
    }
    if (!gone.isEmpty())
        qInfo("Qt %s no longer has %s", qVersion(), qPrintable(gone.join(u' ')));
    // Without a lower limit the test would also pass if nearly all the names were skipped.
    QVERIFY2(checked > 600, qPrintable(QString::number(checked)));
    QVERIFY2(wrong.isEmpty(), qPrintable(QString::number(wrong.size()) +
                                         QStringLiteral(" locales: ") + wrong.join(", ")));
}

void DatesTest::dateKeysOfAYearDifferInEveryLocale()
{
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    QVERIFY(locales.size() > 100);
    for (const QLocale &locale : locales) {
        const RegionalSettings settings = RegionalSettings::fromLocale(locale);
        QSet<QString> keys;
        // Both ends count: the 366 days of the leap year 2020 and the last day of 2019 make 367. A
        // key without the year would give 31 December twice and leave 366.
        for (QDate day = QDate(2019, 12, 31); day <= QDate(2020, 12, 31); day = day.addDays(1))
            keys.insert(DateKey(day, settings));
        QVERIFY2(keys.size() == 367, qPrintable(locale.name()));
    }
}

// The keys written without QLocale must be QLocale's own where its digits are Qt 6.4's, or
// records would not be found.
void DatesTest::numericDateKeysAreQLocalesInEveryLocale()
{
    int numeric = 0;
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale &locale : locales) {
        const RegionalSettings settings = RegionalSettings::fromLocale(locale);
        // Skips patterns that compile() does not take, and locales whose digits in this Qt are not
        // those the keys use. toUcs4(), because a digit may take two QChars.
        if (!NumericDatePattern::compile(settings.shortDateFormat, settings.zeroDigit) ||
            locale.zeroDigit().toUcs4() != QList<uint>{ShortDateFormOf(locale).zeroDigit})
            continue;
        ++numeric;
        // 450 days from here reach 13 March 2001, across two ends of a year, the step from 99 to
        // 00 and a 29 February.
        const QDate first(1999, 12, 20);
        QString run;
        std::vector<qsizetype> ends;
        // Writes the keys one after another into run, with no gap; ends[i] is where key i stops.
        AppendDateKeys(run, ends, first, 450, settings);
        QCOMPARE(ends.size(), std::size_t(450));
        for (int i = 0; i < 450; ++i) {
            const QDate day = first.addDays(i);
            const QString expected = locale.toString(day, settings.shortDateFormat);
            // Key i starts where the one before stops: with keys of ten characters, key 1 is 10 to
            // 20.
            const qsizetype start = i == 0 ? 0 : ends[i - 1];
            // The single key and the one cut from the run must both match, as they come from
            // different calls.
            QVERIFY2(DateKey(day, settings) == expected &&
                         QStringView(run).sliced(start, ends[i] - start) == expected,
                     qPrintable(locale.name() + u' ' + settings.shortDateFormat));
        }
    }
    const RegionalSettings japanese = RegionalSettings::fromLocale(QLocale(QLocale::Japanese));
    QVERIFY(NumericDatePattern::compile(japanese.shortDateFormat, japanese.zeroDigit));
    // The loop skips locales silently, so this makes sure that it compared more than half of them.
    QVERIFY2(numeric > locales.size() / 2, qPrintable(QString::number(numeric)));
}

void DatesTest::dateSeparator_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QChar>("separator");

    QTest::newRow("Japanese") << "yyyy/MM/dd" << QChar(u'/');
    QTest::newRow("Korean, blanks after the dots") << "yy. M. d." << QChar(u'.');
    // The marks are invisible and stand before the slash, so taking the first character that is no
    // letter would give the mark.
    QTest::newRow("Arabic, a right-to-left mark before each /")
        << "d\u200F/M\u200F/yyyy" << QChar(u'/');
    QTest::newRow("a left-to-right mark first") << "\u200Eyyyy-MM-dd" << QChar(u'-');
    QTest::newRow("an Arabic letter mark") << "d\u061C.M\u061C.yyyy" << QChar(u'.');
    QTest::newRow("isolates and a zero width space") << "\u2067\u200Bd\u2069/M/yy" << QChar(u'/');
    QTest::newRow("a narrow no-break space") << "dd.MM.yy\u202F'\u0433'." << QChar(u'.');
    // Quoted text is literal and not a separator: the dash is passed over and the dot after d is
    // found.
    QTest::newRow("quoted punctuation") << "'-'d.M.yy" << QChar(u'.');
    // With blanks as the only thing between the fields, the slash is the fallback.
    QTest::newRow("C, no punctuation") << "d MMM yyyy" << QChar(u'/');
}

// The main page shows the separator between the numbers; one the eye cannot see leaves none.
void DatesTest::dateSeparator()
{
    QFETCH(QString, pattern);
    QFETCH(QChar, separator);
    QCOMPARE(DateSeparatorOf(pattern), separator);
}

// Needs no window system, as nothing here touches a widget.
QTEST_GUILESS_MAIN(DatesTest)
#include "tst_dates.moc"
