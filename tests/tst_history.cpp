#include "DateKey.h"
#include "History.h"
#include "IniFile.h"
#include "RecordFile.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDate kToday(2018, 7, 10);

// "offset:value" items, offset in days from kToday.
QList<std::pair<QDate, QString>> days(const QStringList &items)
{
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
    void dateKey_data();
    void dateKey();
    void dateKeysOfAYearDifferInEveryLocale();
    void history_data();
    void history();
    void listingRule_data();
    void listingRule();
};

void HistoryTest::dateKey_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("key");

    QTest::newRow("Japanese") << "ja_JP" << kToday << "2018/07/10";
    QTest::newRow("Japanese, January") << "ja_JP" << QDate(2019, 1, 5) << "2019/01/05";
    QTest::newRow("US English, month first") << "en_US" << kToday << "7/10/18";
    QTest::newRow("German, day first") << "de_DE" << kToday << "10.07.18";
    QTest::newRow("Swedish, dashes") << "sv_SE" << kToday << "2018-07-10";
}

void HistoryTest::dateKey()
{
    QFETCH(QString, locale);
    QFETCH(QDate, date);
    QFETCH(QString, key);
    QCOMPARE(DateKey(date, RegionalSettings::fromLocale(QLocale(locale))), key);
}

void HistoryTest::dateKeysOfAYearDifferInEveryLocale()
{
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    QVERIFY(locales.size() > 100);
    for (const QLocale &locale : locales) {
        const RegionalSettings settings = RegionalSettings::fromLocale(locale);
        QSet<QString> keys;
        for (QDate day = QDate(2019, 12, 31); day <= QDate(2020, 12, 31); day = day.addDays(1))
            keys.insert(DateKey(day, settings));
        QVERIFY2(keys.size() == 367, qPrintable(locale.name()));
    }
}

void HistoryTest::history_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("stored"); // "offset:value", as written in the file
    QTest::addColumn<QStringList>("listed"); // "offset:value", as shown

    for (const char *locale : {"ja_JP", "en_US"}) {
        const auto row = [locale](const char *name, const QStringList &stored,
                                  const QStringList &listed) {
            QTest::addRow("%s: %s", locale, name) << locale << stored << listed;
        };
        row("no records", {}, {});
        row("1, 3 and 10 July", {"-9:60.5", "-7:61", "0:60"}, {"-9:60.5", "-7:61", "0:60"});
        row("written out of order", {"0:60", "-9:60.5"}, {"-9:60.5", "0:60"});
        row("365 days back listed, 366 not", {"-366:50", "-365:51"}, {"-365:51"});
        row("tomorrow not listed", {"1:70"}, {});
        row("values that sort after \"0\"",
            {"-7:0", "-6:-1", "-5:", "-4:0.5", "-3:00", "-2:1", "-1:+60", "0:.5"},
            {"-4:0.5", "-3:00", "-2:1"});
        row("blanks around a stored value", {"0: 60.5 "}, {"0:60.5"});
    }
}

void HistoryTest::history()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, listed);
    const RegionalSettings settings = RegionalSettings::fromLocale(QLocale(locale));

    QTemporaryDir dir;
    QFile file(dir.filePath(kRecordFileName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const auto &[day, value] : days(stored))
        file.write(QStringLiteral("[%1]\nKIROKU=%2\n").arg(DateKey(day, settings), value).toUtf8());
    file.close();

    QStringList expected;
    for (const auto &[day, value] : days(listed))
        expected << DateKey(day, settings) << QStringLiteral("体重      ") + value + "kg";

    TIniFile recordFile(file.fileName());
    const QList<RecordedDay> year = ReadLastYear(recordFile, kToday, settings);
    QCOMPARE(year.size(), 366);
    QCOMPARE(year.front().dateKey, DateKey(kToday.addDays(-365), settings));
    QCOMPARE(year.back().dateKey, DateKey(kToday, settings));
    QCOMPARE(HistoryLines(year), expected);
}

void HistoryTest::listingRule_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("listed");

    QTest::newRow("missing record") << "-1" << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("plus sign") << "+60" << false;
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
    const QStringList lines = HistoryLines({{QStringLiteral("2018/07/10"), value}});
    QCOMPARE(lines.size(), listed ? 2 : 0);
    if (listed)
        QCOMPARE(lines.back(), QStringLiteral("体重      ") + value + QStringLiteral("kg"));
}

QTEST_GUILESS_MAIN(HistoryTest)
#include "tst_history.moc"
