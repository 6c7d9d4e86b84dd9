/*
 * Checks the text ReadHistory builds from a record file and from the conflict copies beside it,
 * and checks IsListed and IsConflictCopyName on their own. The tests that read files write them
 * into a fresh temporary directory, call ReadHistory with the fixed date kToday and compare the
 * whole text with one built from the expected days. One of them builds that expectation through a
 * TIniFile lookup per day, which holds the one-pass reader to the same parsing. Rows come from the
 * _data slot of the same name, where days are mostly written as offsets that days() turns into
 * dates.
 */
#include "dates/DateKey.h"
#include "record/ConflictCopyName.h"
#include "record/History.h"
#include "record/IniFile.h"
#include "record/RecordFile.h"
#include "tests/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Fixed so that offsets give the same dates on every run: -9 is 2018-07-01, -365 is 2017-07-10.
// The literal dates in the conflict copy rows rely on this value too.
const QDate kToday(2018, 7, 10);

// "offset:value" items, offset in days from kToday.
QList<std::pair<QDate, QString>> days(const QStringList &items)
{
    QList<std::pair<QDate, QString>> result;
    for (const QString &item : items) {
        // The split is at the first colon and the value is not trimmed, so "0: 60.5 " keeps its
        // blanks and "-5:" gives an empty value. Each item needs a colon.
        const qsizetype colon = item.indexOf(u':');
        result.append({kToday.addDays(item.left(colon).toInt()), item.mid(colon + 1)});
    }
    return result;
}

} // namespace

// Qt Test runs each private slot as a test and pairs it with its _data slot by name, so the two
// must be renamed together. Column names and types must likewise match the QFETCH lines.
class HistoryTest : public QObject {
    Q_OBJECT

private slots:
    void history_data();
    void history();
    void historyReadsEachDayAsALookupWould_data();
    void historyReadsEachDayAsALookupWould();
    void listingRule_data();
    void listingRule();
    void conflictCopyNames_data();
    void conflictCopyNames();
    void historyShowsTheDaysOfConflictCopies_data();
    void historyShowsTheDaysOfConflictCopies();
};

// The rows fix the order (by date, whatever the order in the file), the span of days, and which
// values count. "stored" goes into the file exactly as written; "listed" is what is left of it.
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
        // The span includes both ends: 2017-07-10 is the oldest day shown, 2017-07-09 is already
        // out.
        row("365 days back listed, 366 not", {"-366:50", "-365:51"}, {"-365:51"});
        row("tomorrow not listed", {"1:70"}, {});
        // The comparison is of text, not numbers: "-", "+" and "." come before "0" in character
        // order, so "+60" and ".5" are left out, while "00" is longer than "0" and stays in.
        row("values that sort after \"0\"",
            {"-7:0", "-6:-1", "-5:", "-4:0.5", "-3:00", "-2:1", "-1:+60", "0:.5"},
            {"-4:0.5", "-3:00", "-2:1"});
        row("blanks around a stored value", {"0: 60.5 "}, {"0:60.5"});
        row("the first of two sections of a day", {"0:60", "0:70"}, {"0:60"});
        // U+FEFF inside the file is part of the value, not a byte order mark. QString::fromUtf8
        // drops one at the start of its input, so decoding each value on its own would lose it and
        // turn the second value into an empty, unlisted one.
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
    QByteArray text;
    // The stored order is kept and a repeated day gets a second section, which the rows on order
    // and on double sections depend on.
    for (const auto &[day, value] : days(stored))
        text += QStringLiteral("[%1]\nKIROKU=%2\n").arg(DateKey(day, settings), value).toUtf8();
    writeFile(path, text);

    // Two lines per day, the key and then the weight, joined without a final line end; no days
    // give an empty text. The blanks after the label are part of what is compared.
    QStringList expected;
    for (const auto &[day, value] : days(listed))
        expected << DateKey(day, settings) << QStringLiteral("体重      ") + value + "kg";
    QCOMPARE(ReadHistory(path, kToday, settings).text, expected.join(u'\n'));
}

// Eight days, 20 days apart and so all within the span, each have one odd shape. Day 3 is hidden
// by its first section and day 7 is empty, which leaves 6 listed. Keys of odd days are put in
// upper case, so in Bulgarian days 1 and 5 are lost as well, which leaves 4.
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
    for (const auto &localeAndDays : locales) {
        const char *const locale = localeAndDays.first;
        const int listedDays = localeAndDays.second;
        const RegionalSettings settings = RegionalSettings::fromLocale(QLocale(locale));
        QString filled = text;
        // Each arg() call fills the lowest numbered placeholder left, in all its places, so %3
        // gets the same key in both of its headers. The loop must therefore run upwards from 1.
        for (int day = 1; day <= 8; ++day) {
            QString key = DateKey(kToday.addDays(-day * 20), settings);
            filled = filled.arg(day % 2 ? key.toUpper() : key);
        }
        const auto row = [&](const char *name, const QString &lineEnd, const QByteArray &bom,
                             bool inUtf16) {
            QString lines = filled;
            // The bar stands for a line end between lines only, so the last line, KIROKU=67, ends
            // the file without one.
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
    // Both ends are included, which makes 366 lookups, the same span that ReadHistory must cover.
    for (QDate day = kToday.addDays(-365); day <= kToday; day = day.addDays(1)) {
        // A day without a record gives the default "-1", which IsListed refuses, so missing days
        // need no case of their own.
        const QString value = file.ReadString(DateKey(day, settings), kRecordKey, "-1");
        if (IsListed(value)) {
            expected << DateKey(day, settings) << QStringLiteral("体重      ") + value + "kg";
            ++listed;
        }
    }
    // Without this count the test would also pass if the lookup and the history both found
    // nothing.
    QCOMPARE(listed, listedDays);
    QCOMPARE(ReadHistory(path, kToday, settings).text, expected.join(u'\n'));
}

// A value is listed when it sorts after "0" as text. It need not be a number: "abc" and full-width
// digits pass, since their first character comes after "0".
void HistoryTest::listingRule_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("listed");

    QTest::newRow("missing record") << "-1" << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("plus sign") << "+60" << false;
    // IsListed does not trim. The blanks around a stored value, as in the history rows, are gone
    // before it is asked.
    QTest::newRow("blank first") << " 60" << false;
    QTest::newRow("point first") << ".5" << false;
    QTest::newRow("zero and more") << "0.5" << true;
    QTest::newRow("two zeros") << "00" << true;
    QTest::newRow("one") << "1" << true;
    QTest::newRow("letter") << "abc" << true;
    QTest::newRow("full-width digit") << "６０" << true;
}

void HistoryTest::listingRule()
{
    QFETCH(QString, value);
    QFETCH(bool, listed);
    QCOMPARE(IsListed(value), listed);
}

// The marker must stand between the base name and the extension of the given file, and the whole
// name must fit one of three forms. The refused rows each break a form in one place, so that a
// looser pattern shows up.
void HistoryTest::conflictCopyNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isCopy");

    // The texts go through fromUtf8 because some names hold characters beyond ASCII.
    const auto copy = [](const char *row, const char *name, bool isCopy,
                         const char *fileName = "setting.ini") {
        QTest::newRow(row) << QString::fromUtf8(fileName) << QString::fromUtf8(name) << isCopy;
    };
    copy("Syncthing", "setting.sync-conflict-20261217-083012-ABCDEFG.ini", true);
    // Base32 uses the letters A to Z and the digits 2 to 7, so 4 and 7 are accepted here and the 1
    // in a later row is not.
    copy("Syncthing, device of base32 digits", "setting.sync-conflict-20261217-083012-D4LGQY7.ini",
         true);
    copy("Nextcloud", "setting (conflicted copy 2026-12-17 083012).ini", true);
    copy("Dropbox", "setting (laptop's conflicted copy 2026-12-17).ini", true);
    // The name may itself hold "'s" and brackets, so it ends only at the "'s" right before
    // "conflicted copy".
    copy("Dropbox, a name with blanks and brackets",
         "setting (Taro's PC (仕事)'s conflicted copy 2026-12-17).ini", true);
    // Only this form may carry a number after it, counted from 1 without leading zeros: (1) and
    // (12) fit, while (0), (01) and () do not.
    copy("Dropbox, its second copy of the day",
         "setting (laptop's conflicted copy 2026-12-17) (1).ini", true);
    copy("Dropbox, its twelfth", "setting (laptop's conflicted copy 2026-12-17) (12).ini", true);
    copy("a file without extension, Syncthing", "setting.sync-conflict-20261217-083012-ABCDEFG",
         true, "setting");
    copy("a file without extension, Nextcloud", "setting (conflicted copy 2026-12-17 083012)", true,
         "setting");
    copy("another file name", "notes (conflicted copy 2026-12-17 083012).ini", true, "notes.ini");

    copy("the file itself", "setting.ini", false);
    copy("another file's copy", "other.sync-conflict-20261217-083012-ABCDEFG.ini", false);
    copy("another extension", "setting.sync-conflict-20261217-083012-ABCDEFG.txt", false);
    copy("after the extension", "setting.ini.sync-conflict-20261217-083012-ABCDEFG", false);
    copy("a backup", "setting.ini.bak", false);
    copy("a copy made by hand", "setting (copy).ini", false);
    copy("Syncthing, no device", "setting.sync-conflict-20261217-083012.ini", false);
    copy("Syncthing, a device of six", "setting.sync-conflict-20261217-083012-ABCDEF.ini", false);
    copy("Syncthing, a device in lower case", "setting.sync-conflict-20261217-083012-abcdefg.ini",
         false);
    copy("Syncthing, a device with 1", "setting.sync-conflict-20261217-083012-ABCDEF1.ini", false);
    copy("Syncthing, a letter in the date", "setting.sync-conflict-2026121X-083012-ABCDEFG.ini",
         false);
    // The date still has eight characters, so only a test for ASCII digits refuses it;
    // QChar::isDigit accepts full-width ones.
    copy("Syncthing, full-width digits", "setting.sync-conflict-２０２６1217-083012-ABCDEFG.ini",
         false);
    copy("Syncthing, a copy number", "setting.sync-conflict-20261217-083012-ABCDEFG (1).ini",
         false);
    // The two bracketed forms are not interchangeable: without a device name the time is required,
    // and with one it is refused.
    copy("Nextcloud, no time", "setting (conflicted copy 2026-12-17).ini", false);
    copy("Nextcloud, in other case", "setting (Conflicted Copy 2026-12-17 083012).ini", false);
    copy("Dropbox, no name", "setting ('s conflicted copy 2026-12-17).ini", false);
    copy("Dropbox, a time", "setting (laptop's conflicted copy 2026-12-17 083012).ini", false);
    copy("Dropbox, copy zero", "setting (laptop's conflicted copy 2026-12-17) (0).ini", false);
    copy("Dropbox, a leading zero", "setting (laptop's conflicted copy 2026-12-17) (01).ini",
         false);
    copy("Dropbox, an empty number", "setting (laptop's conflicted copy 2026-12-17) ().ini", false);
    copy("Dropbox, text after it", "setting (laptop's conflicted copy 2026-12-17) old.ini", false);
}

void HistoryTest::conflictCopyNames()
{
    QFETCH(QString, fileName);
    QFETCH(QString, name);
    QFETCH(bool, isCopy);
    QCOMPARE(IsConflictCopyName(fileName, name), isCopy);
}

// In the row with two copies, the one made first says 77 for 2018/07/05, but the one first by name
// says 62 and wins. The other is still named, because it alone gives 2018/07/09.
void HistoryTest::historyShowsTheDaysOfConflictCopies_data()
{
    QTest::addColumn<QStringList>("copies"); // names, in the order the file system makes them
    QTest::addColumn<QList<QByteArray>>("texts");
    QTest::addColumn<QStringList>("listed");    // "offset:value"
    QTest::addColumn<QStringList>("takenFrom"); // as the window names them

    // The file holds -9 and -3. Each copy holds -3 too, which the file's value wins, and days of
    // its own; one of them beyond the history's days, which the history leaves out.
    const QByteArray copy = "[2018/07/07]\nKIROKU=70\n[2018/07/05]\nKIROKU=62\n"
                            "[2018/07/10]\nKIROKU=63\n[2017/07/09]\nKIROKU=64\n";
    // From the copy come 07/05 (-5) and 07/10 (0). Its 70 for 07/07 loses to the file's 61, and
    // 2017/07/09 is 366 days back.
    const QStringList listed{"-9:60.5", "-5:62", "-3:61", "0:63"};
    for (const char *name : {"setting.sync-conflict-20261217-083012-ABCDEFG.ini",
                             "setting (conflicted copy 2026-12-17 083012).ini",
                             "setting (laptop's conflicted copy 2026-12-17).ini",
                             "setting (laptop's conflicted copy 2026-12-17) (1).ini"}) {
        QTest::addRow("%s", name) << QStringList{name} << QList<QByteArray>{copy} << listed
                                  << QStringList{name};
    }
    QTest::newRow("a hand-edited copy in UTF-16 BE with CRLF")
        << QStringList{"setting (conflicted copy 2026-12-17 083012).ini"}
        << QList<QByteArray>{utf16(QStringLiteral("; 記録\r\n[ 2018/07/05 ]\r\nkiroku = \"62\" "
                                                  "\r\n[2018/07/05]\r\nKIROKU=99\r\n"
                                                  "[2018/07/10]\r\nKIROKU=63"),
                                   "\xFE\xFF")}
        << listed << QStringList{"setting (conflicted copy 2026-12-17 083012).ini"};
    // The first copy by name gives a day that two copies hold; a copy that adds nothing is not
    // named.
    QTest::newRow("two copies, a day in both")
        << QStringList{"setting.sync-conflict-20261218-000000-BBBBBBB.ini",
                       "setting.sync-conflict-20261217-000000-AAAAAAA.ini"}
        << QList<QByteArray>{"[2018/07/05]\nKIROKU=77\n[2018/07/09]\nKIROKU=65\n", copy}
        << QStringList{"-9:60.5", "-5:62", "-3:61", "-1:65", "0:63"}
        << QStringList{"setting.sync-conflict-20261217-000000-AAAAAAA.ini",
                       "setting.sync-conflict-20261218-000000-BBBBBBB.ini"};
    // The values 50 and 51 lose to the file's 60.5 and 61, so nothing is taken and no copy is
    // named.
    QTest::newRow("a copy of days the file holds")
        << QStringList{"setting (conflicted copy 2026-12-17 083012).ini"}
        << QList<QByteArray>{"[2018/07/01]\nKIROKU=50\n[2018/07/07]\nKIROKU=51\n"}
        << QStringList{"-9:60.5", "-3:61"} << QStringList();
}

// Beside a file of CRLF lines, whatever the copy's encoding.
void HistoryTest::historyShowsTheDaysOfConflictCopies()
{
    QFETCH(QStringList, copies);
    QFETCH(QList<QByteArray>, texts);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, takenFrom);
    // The dates in the files are written out as year/month/day, so the locale has to be one whose
    // keys have that shape.
    const RegionalSettings settings = RegionalSettings::fromLocale(QLocale("ja_JP"));
    QTemporaryDir dir;
    const QString path = dir.filePath(kRecordFileName);
    writeFile(path, "[2018/07/01]\r\nKIROKU=60.5\r\n[2018/07/07]\r\nKIROKU=61\r\n");
    // copies and texts are parallel lists and must be of equal length.
    for (qsizetype i = 0; i < copies.size(); ++i)
        writeFile(dir.filePath(copies[i]), texts[i]);

    QStringList expected;
    for (const auto &[day, value] : days(listed))
        expected << DateKey(day, settings) << QStringLiteral("体重      ") + value + "kg";
    const History history = ReadHistory(path, kToday, settings);
    QCOMPARE(history.text, expected.join(u'\n'));
    // The order counts here: names come sorted, not in the order the copies were made.
    QCOMPARE(history.copiesTakenFrom, takenFrom);
    // Reading the history must leave the copies byte for byte as they were, including their
    // encoding and line ends.
    for (qsizetype i = 0; i < copies.size(); ++i)
        QCOMPARE(readFile(dir.filePath(copies[i])), texts[i]);
}

// This main creates a QCoreApplication, so the tests run without a display. The moc output is
// included below because the Q_OBJECT class is declared in a source file, and it must follow the
// class.
QTEST_GUILESS_MAIN(HistoryTest)
#include "tst_history.moc"
