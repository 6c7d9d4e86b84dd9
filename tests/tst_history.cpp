/*
 * Checks the text that ReadHistory makes of a record file, and the rule of IsListed by which a
 * value is shown or left out. Data functions supply the rows; the history tests write each row's
 * file into a temporary folder, read it back and compare the whole text. One test has its expected
 * days spelled out by hand, the other derives them from single lookups through TIniFile. Section
 * names come from DateKey, so the file, the expectation and the call under test must all use the
 * same regional settings.
 */
#include "dates/DateKey.h"
#include "record/History.h"
#include "record/IniFile.h"
#include "record/RecordFile.h"
#include "tests/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Passed in as today, so that no result depends on the clock.
const QDate kToday(2018, 7, 10);

// "offset:value" items, offset in days from kToday.
QList<std::pair<QDate, QString>> days(const QStringList &items)
{
    // Splits at the first colon only and keeps the order of the items. "-9:60.5" gives 1 July 2018
    // and "60.5"; "-5:" gives 5 July and an empty value; blanks after the colon stay in the value.
    QList<std::pair<QDate, QString>> result;
    for (const QString &item : items) {
        const qsizetype colon = item.indexOf(u':');
        result.append({kToday.addDays(item.left(colon).toInt()), item.mid(colon + 1)});
    }
    return result;
}

} // namespace

class HistoryTest : public QObject {
    Q_OBJECT

private slots:
    void history_data();
    void history();
    void historyReadsEachDayAsALookupWould_data();
    void historyReadsEachDayAsALookupWould();
    void listingRule_data();
    void listingRule();
};

void HistoryTest::history_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("stored"); // "offset:value", as written in the file
    QTest::addColumn<QStringList>("listed"); // "offset:value", as shown

    // Japanese and US keys have no letters; the C locale's name the month.
    for (const char *locale : {"ja_JP", "en_US", "C"}) {
        const auto row = [locale](const char *name, const QStringList &stored,
                                  const QStringList &listed) {
            QTest::addRow("%s: %s", locale, name) << locale << stored << listed;
        };
        row("no records", {}, {});
        row("1, 3 and 10 July", {"-9:60.5", "-7:61", "0:60"}, {"-9:60.5", "-7:61", "0:60"});
        row("written out of order", {"0:60", "-9:60.5"}, {"-9:60.5", "0:60"});
        // Offset -365 is 10 July 2017, the oldest day still shown; 9 July 2017 drops out.
        row("365 days back listed, 366 not", {"-366:50", "-365:51"}, {"-365:51"});
        row("tomorrow not listed", {"1:70"}, {});
        // The rule compares text, not numbers. "+", "-" and "." have lower code points than "0",
        // so "+60" and ".5" are left out, while "00" begins with "0" and is longer, so it sorts
        // after it.
        row("values that sort after \"0\"",
            {"-7:0", "-6:-1", "-5:", "-4:0.5", "-3:00", "-2:1", "-1:+60", "0:.5"},
            {"-4:0.5", "-3:00", "-2:1"});
        // Reading the file drops the blanks before the value is judged; a value that still began
        // with a blank would not be listed.
        row("blanks around a stored value", {"0: 60.5 "}, {"0:60.5"});
        row("the first of two sections of a day", {"0:60", "0:70"}, {"0:60"});
        // Away from the start of the file U+FEFF is an ordinary character of the value and must
        // come through unchanged. Alone it is listed too, as its code point is above that of "0".
        row("values that start with U+FEFF", {"-1:\uFEFF60", "0:\uFEFF"},
            {"-1:\uFEFF60", "0:\uFEFF"});
    }
}

void HistoryTest::history()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, listed);
    const RegionalSettings settings = RegionalSettings::fromLocale(QLocale(locale));

    QTemporaryDir dir;
    const QString path = dir.filePath(kRecordFileName);
    // Without stored days this stays empty, and the history of the empty file must be an empty
    // text.
    QByteArray text;
    for (const auto &[day, value] : days(stored))
        text += QStringLiteral("[%1]\nKIROKU=%2\n").arg(DateKey(day, settings), value).toUtf8();
    writeFile(path, text);

    QStringList expected;
    // A listed day takes two lines, its key and its weight; joining them leaves no line end after
    // the last one.
    for (const auto &[day, value] : days(listed))
        expected << DateKey(day, settings) << QStringLiteral("体重      ") + value + "kg";
    QCOMPARE(ReadHistory(path, kToday, settings), expected.join(u'\n'));
}

void HistoryTest::historyReadsEachDayAsALookupWould_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("listedDays");

    // Hand-edited shapes: other case, blanks and quotes, a first section without the key that
    // hides a later one, a repeated key, a header without its bracket, a key before any header,
    // text after a header's bracket.
    const QString text = QStringLiteral("KIROKU=1|; 記録|[%1]|KIROKU=60.5|[ %2 ]|kiroku = \"61\" |"
                                        "[%3]|NOTE=x|[%3]|KIROKU=62|[%4]|KIROKU=63|KIROKU=64|"
                                        "  [%5 |KIROKU='65'|[%6]|Kiroku=６６|[%7]|KIROKU=|"
                                        "[%8] ; moved|KIROKU=67");
    // Bulgarian keys end in Cyrillic, beyond ASCII, whose case is not ignored: the days whose
    // headers are in upper case are not found.
    const std::pair<const char *, int> locales[] = {{"ja_JP", 6}, {"C", 6}, {"bg_BG", 4}};
    // Days 1, 2, 4, 5, 6 and 8 hold a listed value: the first section of day 3 lacks the key and
    // the value of day 7 is empty. With Bulgarian keys days 1 and 5 are lost as well, which leaves
    // four.
    for (const auto &localeAndDays : locales) {
        const char *const locale = localeAndDays.first;
        const int listedDays = localeAndDays.second;
        const RegionalSettings settings = RegionalSettings::fromLocale(QLocale(locale));
        QString filled = text;
        // Each arg() call fills the lowest placeholder left, so pass 3 fills both "%3" with one
        // key. The days lie 20 to 160 days back, all within the listed year, and the odd ones get
        // their key in upper case.
        for (int day = 1; day <= 8; ++day) {
            QString key = DateKey(kToday.addDays(-day * 20), settings);
            filled = filled.arg(day % 2 ? key.toUpper() : key);
        }
        const auto row = [&](const char *name, const QString &lineEnd, const QByteArray &bom,
                             bool inUtf16) {
            QString lines = filled;
            // Line ends go in before the encoding, so that in UTF-16 they become whole units like
            // the rest.
            lines.replace(u'|', lineEnd);
            const QByteArray bytes = inUtf16 ? utf16(lines, bom) : bom + lines.toUtf8();
            QTest::addRow("%s, %s", locale, name)
                << QString::fromLatin1(locale) << bytes << listedDays;
        };
        row("UTF-8, LF", "\n", "", false);
        row("UTF-8 BOM, CRLF", "\r\n", "\xEF\xBB\xBF", false);
        row("UTF-16 LE, CRLF", "\r\n", "\xFF\xFE", true);
        row("UTF-16 BE, LF", "\n", "\xFE\xFF", true);
    }
}

// The history reads all days in one pass; each must come out as its own lookup gives it.
void HistoryTest::historyReadsEachDayAsALookupWould()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, bytes);
    QFETCH(int, listedDays);
    const RegionalSettings settings = RegionalSettings::fromLocale(QLocale(locale));
    QTemporaryDir dir;
    const QString path = dir.filePath(kRecordFileName);
    writeFile(path, bytes);

    QStringList expected;
    TIniFile file(path);
    int listed = 0;
    for (QDate day = kToday.addDays(-365); day <= kToday; day = day.addDays(1)) {
        // "-1" stands for a day without a record; it sorts before "0", so such a day is skipped.
        const QString value = file.ReadString(DateKey(day, settings), kRecordKey, "-1");
        if (IsListed(value)) {
            expected << DateKey(day, settings) << QStringLiteral("体重      ") + value + "kg";
            ++listed;
        }
    }
    // Comparing the two texts alone would also pass if the lookups and the history missed the same
    // days; the count rules that out.
    QCOMPARE(listed, listedDays);
    QCOMPARE(ReadHistory(path, kToday, settings), expected.join(u'\n'));
}

void HistoryTest::listingRule_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("listed");

    QTest::newRow("missing record") << "-1" << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("plus sign") << "+60" << false;
    // Only a value handed over directly can begin with a blank like this; one read from a file has
    // lost it.
    QTest::newRow("blank first") << " 60" << false;
    QTest::newRow("point first") << ".5" << false;
    QTest::newRow("zero and more") << "0.5" << true;
    QTest::newRow("two zeros") << "00" << true;
    QTest::newRow("one") << "1" << true;
    QTest::newRow("letter") << "abc" << true;
    // The value is not parsed as a number: letters and full-width digits have higher code points
    // than "0" and are listed.
    QTest::newRow("full-width digit") << "６０" << true;
}

void HistoryTest::listingRule()
{
    QFETCH(QString, value);
    QFETCH(bool, listed);
    QCOMPARE(IsListed(value), listed);
}

QTEST_GUILESS_MAIN(HistoryTest)
#include "tst_history.moc"
