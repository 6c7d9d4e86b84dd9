#include "IniFile.h"
#include "RecordFile.h"
#include "SaveLock.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A file as a person might edit it by hand: a comment, blank lines, other letter case, blanks
// and quotes around names and values, repeated sections and keys.
const QString kHandEdited = QStringLiteral("; ポルメリの記録|"
                                           "[2018/07/01]|"
                                           "KIROKU=60.5|"
                                           "|"
                                           "[2018/07/03]|"
                                           "kiroku = 61.0 |"
                                           "[ 2018/07/05 ]|"
                                           "Kiroku=\"62\"|"
                                           "note=x|"
                                           "[2018/07/01]|"
                                           "KIROKU=99|"
                                           "[2018/07/06]|"
                                           "KIROKU=63|"
                                           "KIROKU=64|");

enum class Encoding { Utf8, Utf8Bom, Utf16LeBom };

// The fixture's text with "|" as the line end, in the given encoding.
QByteArray encoded(QString text, Encoding encoding, const QString &lineEnd)
{
    text.replace(u'|', lineEnd);
    switch (encoding) {
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Utf8Bom:
        return "\xEF\xBB\xBF" + text.toUtf8();
    case Encoding::Utf16LeBom: {
        QByteArray bytes("\xFF\xFE");
        for (QChar c : text)
            bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        return bytes;
    }
    }
    return {};
}

QString writeError(const QString &path)
{
    try {
        TIniFile(path).WriteString(QStringLiteral("2018/07/10"), kRecordKey,
                                   QStringLiteral("60.5"));
    } catch (const EIniFileException &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

} // namespace

Q_DECLARE_METATYPE(Encoding)

class IniFileTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void missingFileReadsDefaults();
    void handEditedFileIsReadLikeTheProfileFunctions_data();
    void handEditedFileIsReadLikeTheProfileFunctions();
    void oneWriteChangesOnlyItsValue_data();
    void oneWriteChangesOnlyItsValue();
    void fileWithoutFinalLineEnd_data();
    void fileWithoutFinalLineEnd();
    void bracketsWithinALineStartNoSection();
    void aSaveFindsItsSectionOnlyInAHeader_data();
    void aSaveFindsItsSectionOnlyInAHeader();
    void newFileHoldsOneSectionPerDay();
    void readsTheFileOnlyOnce();
    void failedWritesNameThePathAndKeepTheFile_data();
    void failedWritesNameThePathAndKeepTheFile();
    void aLockHeldByAnotherSaveFailsTheWrite();
    void aLockFileLeftByAKilledCopyIsTakenOver();
    void writeKeepsPermissions();
    void bareNameLiesInTheHomeFolder();
    void recordFilePath_data();
    void recordFilePath();

private:
    QString path(const QString &name = kRecordFileName) const { return m_dir->filePath(name); }
    QString folder() const { return m_dir->path(); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void IniFileTest::missingFileReadsDefaults()
{
    TIniFile file(path());
    QCOMPARE(file.ReadString(QStringLiteral("2018/07/10"), kRecordKey, QStringLiteral("-1")),
             QStringLiteral("-1"));
    QVERIFY(!QFile::exists(path()));
}

void IniFileTest::handEditedFileIsReadLikeTheProfileFunctions_data()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QString>("lineEnd");

    QTest::newRow("UTF-8, LF") << Encoding::Utf8 << "\n";
    QTest::newRow("UTF-8, CRLF") << Encoding::Utf8 << "\r\n";
    QTest::newRow("UTF-8 with BOM, CRLF") << Encoding::Utf8Bom << "\r\n";
    QTest::newRow("UTF-16 LE with BOM, CRLF") << Encoding::Utf16LeBom << "\r\n";
    QTest::newRow("UTF-16 LE with BOM, LF") << Encoding::Utf16LeBom << "\n";
}

void IniFileTest::handEditedFileIsReadLikeTheProfileFunctions()
{
    QFETCH(Encoding, encoding);
    QFETCH(QString, lineEnd);
    writeFile(path(), encoded(kHandEdited, encoding, lineEnd));

    TIniFile file(path());
    const auto read = [&](const char *section, const char *key) {
        return file.ReadString(QString::fromUtf8(section), QString::fromUtf8(key),
                               QStringLiteral("-1"));
    };
    QCOMPARE(read("2018/07/01", "KIROKU"), "60.5"); // the first of two sections
    QCOMPARE(read("2018/07/03", "KIROKU"), "61.0"); // other case, blanks around
    QCOMPARE(read("2018/07/05", "kiroku"), "62");   // blanks in the header, quotes
    QCOMPARE(read("2018/07/05", "NOTE"), "x");
    QCOMPARE(read("2018/07/06", "KIROKU"), "63"); // the first of two keys
    QCOMPARE(read("2018/07/02", "KIROKU"), "-1");
    QCOMPARE(read("; ポルメリの記録", "KIROKU"), "-1");
}

void IniFileTest::oneWriteChangesOnlyItsValue_data()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QString>("lineEnd");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    struct Change {
        const char *name;
        const char *section, *key, *value;
        QString expected;
    };
    QString replaced = kHandEdited;
    replaced.replace(QStringLiteral("kiroku = 61.0 "), QStringLiteral("kiroku =70"));
    QString keyAdded = kHandEdited;
    keyAdded.replace(QStringLiteral("note=x|"), QStringLiteral("note=x|EXTRA=1|"));
    QString keyAddedAfterBlank = kHandEdited;
    keyAddedAfterBlank.replace(QStringLiteral("60.5||"), QStringLiteral("60.5|EXTRA=1||"));
    const QString sectionAdded = kHandEdited + QStringLiteral("[2018/07/10]|KIROKU= 60.5 |");
    const Change changes[] = {
        {"value replaced", "2018/07/03", "KIROKU", "70", replaced},
        {"key added at the end of its section", "2018/07/05", "EXTRA", "1", keyAdded},
        {"key added before the blank line", "2018/07/01", "EXTRA", "1", keyAddedAfterBlank},
        {"section added at the end", "2018/07/10", "KIROKU", " 60.5 ", sectionAdded},
    };
    const struct {
        const char *name;
        Encoding encoding;
        const char *lineEnd;
    } forms[] = {{"UTF-8 LF", Encoding::Utf8, "\n"},
                 {"UTF-8 BOM CRLF", Encoding::Utf8Bom, "\r\n"},
                 {"UTF-16 LE CRLF", Encoding::Utf16LeBom, "\r\n"}};
    for (const auto &form : forms) {
        for (const Change &change : changes) {
            QTest::addRow("%s, %s", form.name, change.name)
                << form.encoding << QString::fromLatin1(form.lineEnd) << change.section
                << change.key << change.value << change.expected;
        }
    }
}

void IniFileTest::oneWriteChangesOnlyItsValue()
{
    QFETCH(Encoding, encoding);
    QFETCH(QString, lineEnd);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    writeFile(path(), encoded(kHandEdited, encoding, lineEnd));

    TIniFile(path()).WriteString(section, key, value);

    QCOMPARE(readFile(path()), encoded(expected, encoding, lineEnd));
    QCOMPARE(TIniFile(path()).ReadString(section, key, QString()), value.trimmed());
}

void IniFileTest::fileWithoutFinalLineEnd_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("key added") << "a" << QByteArray("[a]\r\nK=1\r\nKIROKU=2");
    QTest::newRow("section added") << "b" << QByteArray("[a]\r\nK=1\r\n[b]\r\nKIROKU=2\r\n");
}

void IniFileTest::fileWithoutFinalLineEnd()
{
    QFETCH(QString, section);
    QFETCH(QByteArray, expected);
    writeFile(path(), "[a]\r\nK=1");

    TIniFile(path()).WriteString(section, kRecordKey, QStringLiteral("2"));
    QCOMPARE(readFile(path()), expected);
}

void IniFileTest::bracketsWithinALineStartNoSection()
{
    writeFile(path(), "[a]\nnote=" + QByteArray(200000, '[') + "\n  x [b]\nKIROKU=1\n");
    TIniFile file(path());
    QCOMPARE(file.ReadString(QStringLiteral("b"), kRecordKey, QStringLiteral("-1")), "-1");
    QCOMPARE(file.ReadString(QStringLiteral("a"), kRecordKey, QStringLiteral("-1")), "1");
}

void IniFileTest::aSaveFindsItsSectionOnlyInAHeader_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray added = "[2018/07/10]\nKIROKU=2\n";
    QTest::newRow("in a value") << QByteArray("[a]\nNOTE=[2018/07/10]\n")
                                << "[a]\nNOTE=[2018/07/10]\n" + added;
    const QByteArray repeated = "[a]\nNOTE=" + QByteArray("2018/07/10").repeated(20000) + '\n';
    QTest::newRow("many times in one value") << repeated << repeated + added;
    QTest::newRow("in a comment before the header")
        << QByteArray("; 2018/07/10\n[2018/07/10]\nKIROKU=1\n")
        << QByteArray("; 2018/07/10\n[2018/07/10]\nKIROKU=2\n");
    QTest::newRow("in a longer name")
        << QByteArray("[12018/07/100]\nKIROKU=1\n") << "[12018/07/100]\nKIROKU=1\n" + added;
    QTest::newRow("header without its bracket") << QByteArray("\t[ 2018/07/10 \r\nKIROKU=1\r\n")
                                                << QByteArray("\t[ 2018/07/10 \r\nKIROKU=2\r\n");
    QTest::newRow("text after the bracket")
        << QByteArray("[2018/07/10] x\nKIROKU=1\n") << QByteArray("[2018/07/10] x\nKIROKU=2\n");
    // In UTF-16 the bytes of "\n[2018/07/10]\n" one byte off are no header at all.
    const auto utf16 = [](const char16_t *text) {
        return QByteArray(reinterpret_cast<const char *>(text),
                          qsizetype(std::char_traits<char16_t>::length(text) * 2));
    };
    const QByteArray straddling =
        QByteArray("\xFF\xFE") + 'A' + utf16(u"\n[2018/07/10]\n") + QByteArray(1, '\0');
    QTest::newRow("UTF-16 units straddled")
        << straddling << straddling + utf16(u"\n[2018/07/10]\nKIROKU=2\n");
}

void IniFileTest::aSaveFindsItsSectionOnlyInAHeader()
{
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, expected);
    writeFile(path(), old);

    TIniFile(path()).WriteString(QStringLiteral("2018/07/10"), kRecordKey, QStringLiteral("2"));
    QCOMPARE(readFile(path()), expected);
}

void IniFileTest::newFileHoldsOneSectionPerDay()
{
    TIniFile(path()).WriteString(QStringLiteral("2018/07/10"), kRecordKey, QStringLiteral("60.5"));
    QCOMPARE(readFile(path()), QByteArray("[2018/07/10]\nKIROKU=60.5\n"));

    TIniFile(path()).WriteString(QStringLiteral("2018/07/10"), kRecordKey, QStringLiteral("61"));
    TIniFile(path()).WriteString(QStringLiteral("2018/07/11"), kRecordKey, QStringLiteral("62"));
    QCOMPARE(readFile(path()), QByteArray("[2018/07/10]\nKIROKU=61\n[2018/07/11]\nKIROKU=62\n"));
    QVERIFY(!QFile::exists(path() + QStringLiteral(".lock")));
}

void IniFileTest::readsTheFileOnlyOnce()
{
    writeFile(path(), "[d]\nKIROKU=1\n");
    TIniFile file(path());
    QCOMPARE(file.ReadString(QStringLiteral("d"), kRecordKey, QString()), QStringLiteral("1"));
    writeFile(path(), "[d]\nKIROKU=2\n");
    QCOMPARE(file.ReadString(QStringLiteral("d"), kRecordKey, QString()), QStringLiteral("1"));
    QCOMPARE(TIniFile(path()).ReadString(QStringLiteral("d"), kRecordKey, QString()),
             QStringLiteral("2"));
}

void IniFileTest::failedWritesNameThePathAndKeepTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("permissions"); // -1: no file

    QTest::newRow("read-only file")
        << kRecordFileName
        << int(QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther);
    QTest::newRow("read-only for its owner only")
        << kRecordFileName << int(QFile::ReadOwner | QFile::ReadUser);
    QTest::newRow("missing folder") << QStringLiteral("missing/") + kRecordFileName << -1;
    QTest::newRow("path is a folder") << QStringLiteral("folder") << -1;
}

void IniFileTest::failedWritesNameThePathAndKeepTheFile()
{
    QFETCH(QString, name);
    QFETCH(int, permissions);
    const QByteArray old = "; mine\r\n[2018/07/09]\r\nKIROKU=60\r\n";
    QVERIFY(QDir(folder()).mkpath(QStringLiteral("folder")));
    if (permissions >= 0) {
        writeFile(path(name), old);
        // The permission bits decide, also when the tests run as root.
        QVERIFY(QFile::setPermissions(path(name), QFile::Permissions(permissions)));
    }

    QCOMPARE(writeError(path(name)), path(name) + QStringLiteral(" に書き込めません"));
    if (permissions >= 0)
        QCOMPARE(readFile(path(name)), old);
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), permissions >= 0 ? 1 : 0);
}

void IniFileTest::aLockHeldByAnotherSaveFailsTheWrite()
{
    writeFile(path(), "[a]\nKIROKU=1\n");
    SaveLock held(path());
    QVERIFY(held.tryLock(std::chrono::milliseconds(0)));

    QCOMPARE(writeError(path()), path() + QStringLiteral(" に書き込めません"));
    QCOMPARE(readFile(path()), QByteArray("[a]\nKIROKU=1\n"));
}

void IniFileTest::aLockFileLeftByAKilledCopyIsTakenOver()
{
    writeFile(path(), "[a]\nKIROKU=1\n");
    writeFile(path() + QStringLiteral(".lock"), "");

    TIniFile(path()).WriteString(QStringLiteral("a"), kRecordKey, QStringLiteral("2"));
    QCOMPARE(readFile(path()), QByteArray("[a]\nKIROKU=2\n"));
    QVERIFY(!QFile::exists(path() + QStringLiteral(".lock")));
}

void IniFileTest::writeKeepsPermissions()
{
    writeFile(path(), "[a]\nKIROKU=1\n");
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                      QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path(), mode));
    TIniFile(path()).WriteString(QStringLiteral("a"), kRecordKey, QStringLiteral("2"));
    QCOMPARE(QFile::permissions(path()), mode);
}

void IniFileTest::bareNameLiesInTheHomeFolder()
{
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", folder().toUtf8());
    TIniFile(kRecordFileName).WriteString(QStringLiteral("a"), kRecordKey, QStringLiteral("1"));
    const QByteArray written = readFile(path());

    qputenv("HOME", path(QStringLiteral("missing")).toUtf8());
    const QString error = writeError(kRecordFileName);
    qputenv("HOME", home);

    QCOMPARE(written, QByteArray("[a]\nKIROKU=1\n"));
    QCOMPARE(error, QStringLiteral("setting.ini に書き込めません"));
}

void IniFileTest::recordFilePath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");

    QTest::newRow("folder") << "/home/u/Documents"
                            << "/home/u/Documents/setting.ini";
    QTest::newRow("folder ending in a separator") << "/home/u/Documents/"
                                                  << "/home/u/Documents/setting.ini";
    QTest::newRow("root") << "/"
                          << "/setting.ini";
    QTest::newRow("not determined") << ""
                                    << "setting.ini";
}

void IniFileTest::recordFilePath()
{
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QCOMPARE(RecordFilePath(folder), path);
}

QTEST_GUILESS_MAIN(IniFileTest)
#include "tst_inifile.moc"
