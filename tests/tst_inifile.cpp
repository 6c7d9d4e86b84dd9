#include "fileaccess/LockedEntry.h"
#include "fileaccess/ReadRegularFile.h"
#include "record/IniFile.h"
#include "record/RecordFile.h"
#include "tests/StoppedCopy.h"
#include "tests/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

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
                                           "KIROKU=64|"
                                           "[2018/07/07]|"
                                           "KIROKU=\uFEFF65|");

enum class Encoding { Utf8, Utf8Bom, Utf16LeBom, Utf16BeBom };

// The fixture's text with "|" as the line end, in the given encoding.
QByteArray encoded(QString text, Encoding encoding, const QString &lineEnd)
{
    text.replace(u'|', lineEnd);
    switch (encoding) {
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Utf8Bom:
        return "\xEF\xBB\xBF" + text.toUtf8();
    case Encoding::Utf16LeBom:
        return utf16(text, "\xFF\xFE");
    case Encoding::Utf16BeBom:
        return utf16(text, "\xFE\xFF");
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

QString readError(const QString &path)
{
    try {
        TIniFile(path).ReadString(QStringLiteral("2018/07/10"), kRecordKey, QString());
    } catch (const EIniFileException &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// What stands at the path instead of a record file that can be read.
enum class Obstacle {
    Fifo,
    Socket,
    LinkToDevZero,
    LinkToDevUrandom,
    Directory,
    DanglingLink,
    TooLarge,
    NoReadPermission,
    FolderNotSearchable,
};

// Puts the obstacle at path; returns what ought to be at path afterwards, unchanged.
QByteArray placeObstacle(Obstacle obstacle, const QString &path)
{
    const QByteArray name = native(path);
    switch (obstacle) {
    case Obstacle::Fifo:
        return ::mkfifo(name, 0644) == 0 ? "fifo" : QByteArray();
    case Obstacle::Socket: {
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, name.constData(), sizeof address.sun_path);
        const bool bound =
            ::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(server);
        return bound ? "socket" : QByteArray();
    }
    case Obstacle::LinkToDevZero:
        return ::symlink("/dev/zero", name) == 0 ? "link" : QByteArray();
    case Obstacle::LinkToDevUrandom:
        return ::symlink("/dev/urandom", name) == 0 ? "link" : QByteArray();
    case Obstacle::Directory:
        return QDir().mkdir(path) ? "directory" : QByteArray();
    case Obstacle::DanglingLink:
        return ::symlink("records/setting.ini", name) == 0 ? "link" : QByteArray();
    case Obstacle::TooLarge: {
        // Sparse, so that it takes no room.
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(kMaxRecordFileSize + 1)
                   ? "large"
                   : QByteArray();
    }
    case Obstacle::NoReadPermission: {
        const QByteArray old = "[2018/07/09]\nKIROKU=60\n";
        writeFile(path, old);
        return ::chmod(name, 0200) == 0 ? old : QByteArray();
    }
    case Obstacle::FolderNotSearchable: {
        const QByteArray old = "[2018/07/09]\nKIROKU=60\n";
        writeFile(path, old);
        return ::chmod(QFile::encodeName(QFileInfo(path).path()), 0600) == 0 ? old : QByteArray();
    }
    }
    return {};
}

// What stands at the path now, in the terms placeObstacle returns.
QByteArray obstacleAt(const QString &path)
{
    struct stat status;
    if (::lstat(native(path), &status) != 0)
        return "nothing";
    if (S_ISFIFO(status.st_mode))
        return "fifo";
    if (S_ISSOCK(status.st_mode))
        return "socket";
    if (S_ISLNK(status.st_mode))
        return "link";
    if (S_ISDIR(status.st_mode))
        return "directory";
    if (status.st_size > kMaxRecordFileSize)
        return "large";
    ::chmod(native(path), 0600); // for a test run without root
    return readFile(path);
}

} // namespace

Q_DECLARE_METATYPE(Encoding)
Q_DECLARE_METATYPE(Obstacle)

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
    void lastLineWithoutItsLineEnd_data();
    void lastLineWithoutItsLineEnd();
    void bracketsWithinALineStartNoSection();
    void aSaveFindsItsSectionOnlyInAHeader_data();
    void aSaveFindsItsSectionOnlyInAHeader();
    void newFileHoldsOneSectionPerDay();
    void readsTheFileOnlyOnce();
    void failedWritesNameThePathAndKeepTheFile_data();
    void failedWritesNameThePathAndKeepTheFile();
    void aFolderThatCannotBeWrittenFailsTheSave();
    void onlyARegularFileIsReadOrReplaced_data();
    void onlyARegularFileIsReadOrReplaced();
    void aFileOfAnySizeOverTheLimitIsTooLarge_data();
    void aFileOfAnySizeOverTheLimitIsTooLarge();
    void aLockHeldByAnotherSaveFailsTheWrite_data();
    void aLockHeldByAnotherSaveFailsTheWrite();
    void aReadersFlockOnTheFolderDoesNotStopTheSave();
    void somethingElseAtTheLocksNameIsNamedAndKept_data();
    void somethingElseAtTheLocksNameIsNamedAndKept();
    void aTemporaryLeftByAKilledSaveIsReplaced_data();
    void aTemporaryLeftByAKilledSaveIsReplaced();
    void writeKeepsPermissions();
    void rootKeepsAnotherUsersOwnership();
    void anOwnerThatCannotBeKeptFailsTheSave();
    void aHardLinkKeepsTheOldRecords();
    void aSymlinkedRecordFileStaysALink();
    void underTheLockTheNameIsLookedAtAgainInItsFolder_data();
    void underTheLockTheNameIsLookedAtAgainInItsFolder();
    void aSymlinkIsFollowedOnlyForItsOwnerOrTheFolders_data();
    void aSymlinkIsFollowedOnlyForItsOwnerOrTheFolders();
    void aSaveKeepsTheAclAndExtendedAttributes();
    void aFullDiskFailsTheSave();
    void bareNameLiesInTheHomeFolder();
    void recordFilePath_data();
    void recordFilePath();

private:
    QString path(const QString &name = kRecordFileName) const { return m_dir->filePath(name); }
    QString folder() const { return m_dir->path(); }
    // The folder of an ordinary user, who owns it.
    void giveFolderToOrdinaryUser() const
    {
        QCOMPARE(::chown(native(folder()), AsOrdinaryUser::uid(), AsOrdinaryUser::gid()), 0);
    }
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
    QTest::newRow("UTF-16 BE with BOM, CRLF") << Encoding::Utf16BeBom << "\r\n";
    QTest::newRow("UTF-16 BE with BOM, LF") << Encoding::Utf16BeBom << "\n";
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
    // Only the file's first bytes are a byte-order mark.
    QCOMPARE(read("2018/07/07", "KIROKU"), QStringLiteral("\uFEFF65"));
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
                 {"UTF-16 LE CRLF", Encoding::Utf16LeBom, "\r\n"},
                 {"UTF-16 BE CRLF", Encoding::Utf16BeBom, "\r\n"}};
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

void IniFileTest::lastLineWithoutItsLineEnd_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("key added") << QByteArray("[a]\r\nMEMO=cold") << "a"
                               << QByteArray("[a]\r\nMEMO=cold\r\nKIROKU=2");
    QTest::newRow("section added") << QByteArray("[a]\r\nMEMO=cold") << "b"
                                   << QByteArray("[a]\r\nMEMO=cold\r\n[b]\r\nKIROKU=2\r\n");
    // A "\r" at the end is the last line's end already, and is completed, not doubled.
    QTest::newRow("lone CR, key added")
        << QByteArray("[a]\r\nMEMO=cold\r") << "a" << QByteArray("[a]\r\nMEMO=cold\r\nKIROKU=2");
    QTest::newRow("lone CR, section added")
        << QByteArray("[a]\r\nMEMO=cold\r") << "b"
        << QByteArray("[a]\r\nMEMO=cold\r\n[b]\r\nKIROKU=2\r\n");
    QTest::newRow("lone CR after a header") << QByteArray("[a]\r\nMEMO=cold\r\n[b]\r") << "b"
                                            << QByteArray("[a]\r\nMEMO=cold\r\n[b]\r\nKIROKU=2");
    QTest::newRow("lone CR, the only line end")
        << QByteArray("[a]\r") << "b" << QByteArray("[a]\r\n[b]\r\nKIROKU=2\r\n");
}

void IniFileTest::lastLineWithoutItsLineEnd()
{
    QFETCH(QByteArray, old);
    QFETCH(QString, section);
    QFETCH(QByteArray, expected);
    writeFile(path(), old);

    TIniFile(path()).WriteString(section, kRecordKey, QStringLiteral("2"));
    QCOMPARE(readFile(path()), expected);
    TIniFile file(path());
    QCOMPARE(file.ReadString(section, kRecordKey, QString()), QStringLiteral("2"));
    const QString memo = old.contains("MEMO") ? QStringLiteral("cold") : QString();
    QCOMPARE(file.ReadString(QStringLiteral("a"), QStringLiteral("MEMO"), QString()), memo);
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
    QTest::newRow("blanks within the brackets") << QByteArray("[ \t2018/07/10\t ]\nKIROKU=1\n")
                                                << QByteArray("[ \t2018/07/10\t ]\nKIROKU=2\n");
    QTest::newRow("the first of two, hand-edited")
        << QByteArray("[a]\n [ 2018/07/10]\nKIROKU=1\n[2018/07/10]\nKIROKU=1\n")
        << QByteArray("[a]\n [ 2018/07/10]\nKIROKU=2\n[2018/07/10]\nKIROKU=1\n");
    QTest::newRow("a CR within the name")
        << QByteArray("[2018/07/10\r]\nKIROKU=1\n") << "[2018/07/10\r]\nKIROKU=1\n" + added;
    QTest::newRow("a CR and a blank before the line end")
        << QByteArray("[2018/07/10\r \nKIROKU=1\n") << "[2018/07/10\r \nKIROKU=1\n" + added;
    QTest::newRow("text before the bracket")
        << QByteArray("x [2018/07/10]\nKIROKU=1\n") << "x [2018/07/10]\nKIROKU=1\n" + added;
    QTest::newRow("the name right after a BOM") << QByteArray("\xEF\xBB\xBF"
                                                              "2018/07/10]\n")
                                                << QByteArray("\xEF\xBB\xBF"
                                                              "2018/07/10]\n") +
                                                       added;
    QTest::newRow("the name at the very end, after a lone CR")
        << QByteArray("[a]\n[2018/07/10\r") << QByteArray("[a]\n[2018/07/10\r\nKIROKU=2");
    // In UTF-16 the bytes of "\n[2018/07/10]\n" one byte off are no header at all.
    const QByteArray straddling = QByteArray("\xFF\xFE") + 'A' +
                                  utf16(QStringLiteral("\n[2018/07/10]\n"), {}) +
                                  QByteArray(1, '\0');
    QTest::newRow("UTF-16 units straddled")
        << straddling << straddling + utf16(QStringLiteral("\n[2018/07/10]\nKIROKU=2\n"), {});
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

// Writing the file in place would be possible, but not whole or nothing.
void IniFileTest::aFolderThatCannotBeWrittenFailsTheSave()
{
    giveFolderToOrdinaryUser();
    const QByteArray old = "[a]\nKIROKU=1\n";
    writeFile(path(), old);
    QCOMPARE(::chown(native(path()), AsOrdinaryUser::uid(), AsOrdinaryUser::gid()), 0);
    QCOMPARE(::chmod(native(folder()), 0500), 0);
    const auto restoreFolder = qScopeGuard([&] { ::chmod(native(folder()), 0700); });

    QString error;
    {
        AsOrdinaryUser user;
        error = writeError(path());
    }
    QCOMPARE(error, path() + QStringLiteral(" に書き込めません"));
    QCOMPARE(readFile(path()), old);
    QCOMPARE(entriesOf(folder()), QStringList{kRecordFileName});
}

void IniFileTest::onlyARegularFileIsReadOrReplaced_data()
{
    QTest::addColumn<Obstacle>("obstacle");

    QTest::newRow("FIFO") << Obstacle::Fifo;
    QTest::newRow("socket") << Obstacle::Socket;
    QTest::newRow("symlink to /dev/zero") << Obstacle::LinkToDevZero;
    QTest::newRow("symlink to /dev/urandom") << Obstacle::LinkToDevUrandom;
    QTest::newRow("folder") << Obstacle::Directory;
    QTest::newRow("dangling symlink") << Obstacle::DanglingLink;
    QTest::newRow("larger than 64 MiB") << Obstacle::TooLarge;
    QTest::newRow("no read permission") << Obstacle::NoReadPermission;
    QTest::newRow("folder not searchable") << Obstacle::FolderNotSearchable;
}

// Each refusal comes at once: a FIFO or a device that were opened or read would hang the test
// or run it out of memory.
void IniFileTest::onlyARegularFileIsReadOrReplaced()
{
    QFETCH(Obstacle, obstacle);
    giveFolderToOrdinaryUser();
    const QStringList entries = entriesOf(folder()) << kRecordFileName;
    const QByteArray placed = placeObstacle(obstacle, path());
    QVERIFY(!placed.isEmpty());
    const auto searchable = [&] { ::chmod(native(folder()), 0700); };
    const auto restoreFolder = qScopeGuard(searchable);

    QString readMessage, writeMessage;
    {
        AsOrdinaryUser user;
        readMessage = readError(path());
        writeMessage = writeError(path());
    }
    searchable();

    QCOMPARE(readMessage, path() + QStringLiteral(" を読み込めません"));
    QCOMPARE(writeMessage, path() + QStringLiteral(" に書き込めません"));
    QCOMPARE(obstacleAt(path()), placed);
    QCOMPARE(entriesOf(folder()), entries);
    QVERIFY(!QFile::exists(path(QStringLiteral("records"))));
}

void IniFileTest::aFileOfAnySizeOverTheLimitIsTooLarge_data()
{
    QTest::addColumn<qint64>("size");

    QTest::newRow("64 MiB and a byte") << kMaxRecordFileSize + 1;
    // Past what a 32-bit off_t holds (armhf, i386), and what it would wrap to a byte.
    QTest::newRow("2 GiB and a byte") << (qint64(2) << 30) + 1;
    QTest::newRow("4 GiB and a byte") << (qint64(4) << 30) + 1;
}

// The cause a user reads is the size, on every machine: not an error of the system's calls.
void IniFileTest::aFileOfAnySizeOverTheLimitIsTooLarge()
{
    QFETCH(qint64, size);
    {
        QFile file(path()); // sparse, so that it takes no room
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    }
    const auto causeOf = [](const auto &access) {
        try {
            access();
        } catch (const EIniFileException &error) {
            return error.cause();
        }
        return QString();
    };
    const QString tooLarge = QStringLiteral("ファイルが大きすぎます。");
    QCOMPARE(
        causeOf([&] { TIniFile(path()).ReadString(QStringLiteral("2018/07/10"), kRecordKey, {}); }),
        tooLarge);
    QCOMPARE(causeOf([&] {
                 TIniFile(path()).WriteString(QStringLiteral("2018/07/10"), kRecordKey,
                                              QStringLiteral("60.5"));
             }),
             tooLarge);
    QCOMPARE(QFileInfo(path()).size(), size);
}

void IniFileTest::aLockHeldByAnotherSaveFailsTheWrite_data()
{
    QTest::addColumn<QString>("savedThrough");

    QTest::newRow("the same name") << kRecordFileName;
    QTest::newRow("a symlink to the file") << QStringLiteral("link.ini");
}

// Every name that leads to the file waits for the one lock file beside it, held here by a real
// copy stopped in the middle of a save; behind the folder's flock(), which it holds too, a copy
// only queues for a moment, and then waits for the lock file.
void IniFileTest::aLockHeldByAnotherSaveFailsTheWrite()
{
    QFETCH(QString, savedThrough);
    writeFile(path(), "[a]\nKIROKU=1\n");
    QCOMPARE(::symlink(native(kRecordFileName), native(path(QStringLiteral("link.ini")))), 0);
    StoppedCopy copy;
    QVERIFY(!copy.stopWhileLocked(QStringLiteral(RECORD_WRITER), path()).isEmpty());
    const QByteArray before = readFile(path());
    const QStringList entries = entriesOf(folder());

    LockedEntry waiting;
    const auto error = waiting.lock(native(path(savedThrough)), std::chrono::milliseconds(2000));
    QVERIFY(error);
    QCOMPARE(error->cause, FileError::Cause::Busy);
    QCOMPARE(readFile(path()), before);
    QCOMPARE(entriesOf(folder()), entries);
}

// Anyone who may read the folder may flock() it, also who may not save there: that holds a save
// up for a moment only.
void IniFileTest::aReadersFlockOnTheFolderDoesNotStopTheSave()
{
    writeFile(path(), "[a]\nKIROKU=1\n");
    const FileDescriptor reader(::open(native(folder()), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QCOMPARE(::flock(reader.get(), LOCK_EX), 0);

    QElapsedTimer took;
    took.start();
    TIniFile(path()).WriteString(QStringLiteral("a"), kRecordKey, QStringLiteral("2"));
    qInfo("saved after %lld ms", took.elapsed());
    QCOMPARE(readFile(path()), QByteArray("[a]\nKIROKU=2\n"));
}

void IniFileTest::somethingElseAtTheLocksNameIsNamedAndKept_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("kind"); // as the message names it

    // Also what an older build of the program left behind.
    QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("フォルダー");
    QTest::newRow("a FIFO") << QStringLiteral("fifo") << QStringLiteral("名前付きパイプ");
    QTest::newRow("a symlink to a lock file")
        << QStringLiteral("link") << QStringLiteral("シンボリックリンク");
    QTest::newRow("a file that holds no holder")
        << QStringLiteral("file") << QStringLiteral("ファイル");
}

// What the program did not make at the lock file's name stops the save at once, with what it is,
// and stays where it is.
void IniFileTest::somethingElseAtTheLocksNameIsNamedAndKept()
{
    QFETCH(QString, planted);
    QFETCH(QString, kind);
    const QByteArray old = "[a]\nKIROKU=1\n";
    writeFile(path(), old);
    const QString lock = path() + QStringLiteral(".lock");
    if (planted == u"folder")
        QVERIFY(QDir().mkdir(lock));
    if (planted == u"fifo")
        QCOMPARE(::mkfifo(native(lock), 0644), 0);
    if (planted == u"link") {
        writeFile(path(QStringLiteral("elsewhere")), "host boot 1 2 3 4.5\n");
        QCOMPARE(::symlink("elsewhere", native(lock)), 0);
    }
    if (planted == u"file")
        writeFile(lock, "notes for the weekend\n");
    struct stat before;
    QCOMPARE(::lstat(native(lock), &before), 0);

    QString cause;
    QElapsedTimer took;
    took.start();
    try {
        TIniFile(path()).WriteString(QStringLiteral("a"), kRecordKey, QStringLiteral("2"));
    } catch (const EIniFileException &error) {
        cause = error.cause();
    }
    qInfo("failed after %lld ms", took.elapsed());
    QCOMPARE(cause,
             QStringLiteral("ロックファイル (setting.ini.lock) の名前に、ポルメリが作ったもの"
                            "ではない%1があります。取り除いてから保存してください。")
                 .arg(kind));
    QCOMPARE(readFile(path()), old);
    struct stat after;
    QCOMPARE(::lstat(native(lock), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
}

void IniFileTest::aTemporaryLeftByAKilledSaveIsReplaced_data()
{
    QTest::addColumn<bool>("asSymlink");

    QTest::newRow("a whole copy") << false;
    QTest::newRow("a symlink planted in its place") << true;
}

void IniFileTest::aTemporaryLeftByAKilledSaveIsReplaced()
{
    QFETCH(bool, asSymlink);
    writeFile(path(), "[a]\nKIROKU=1\n");
    // A killed save leaves its lock file beside what it wrote; the next save takes it over.
    StoppedCopy killed;
    QVERIFY(!killed.stopWhileLocked(QStringLiteral(RECORD_WRITER), path()).isEmpty());
    killed.kill();
    const QString temporary = path() + QStringLiteral(".tmp");
    const QString target = path(QStringLiteral("elsewhere"));
    writeFile(target, "mine");
    if (asSymlink)
        QCOMPARE(::symlink(native(target), native(temporary)), 0);
    else
        writeFile(temporary, "[a]\nKIROKU=9\n");

    TIniFile(path()).WriteString(QStringLiteral("a"), kRecordKey, QStringLiteral("2"));
    QCOMPARE(TIniFile(path()).ReadString(QStringLiteral("a"), kRecordKey, QString()),
             QStringLiteral("2"));
    QCOMPARE(readFile(target), QByteArray("mine"));
    QCOMPARE(entriesOf(folder()), (QStringList{QStringLiteral("elsewhere"), kRecordFileName}));
}

void IniFileTest::writeKeepsPermissions()
{
    writeFile(path(), "[a]\nKIROKU=1\n");
    for (const mode_t mode : {0640, 0600, 0666, 02644}) {
        QCOMPARE(::chmod(native(path()), mode), 0);
        TIniFile(path()).WriteString(QStringLiteral("a"), kRecordKey, QString::number(mode));
        struct stat status;
        QCOMPARE(::stat(native(path()), &status), 0);
        QCOMPARE(status.st_mode & 07777, mode);
    }
}

void IniFileTest::rootKeepsAnotherUsersOwnership()
{
    if (!runningAsRoot())
        QSKIP("needs root");
    giveFolderToOrdinaryUser();
    writeFile(path(), "[a]\nKIROKU=1\n");
    QCOMPARE(::chown(native(path()), kOtherUser, kOtherGroup), 0);
    QCOMPARE(::chmod(native(path()), 0600), 0);

    TIniFile(path()).WriteString(QStringLiteral("a"), kRecordKey, QStringLiteral("2"));
    struct stat status;
    QCOMPARE(::stat(native(path()), &status), 0);
    QCOMPARE(status.st_uid, kOtherUser);
    QCOMPARE(status.st_gid, kOtherGroup);
    QCOMPARE(status.st_mode & 07777, mode_t(0600));
    AsOrdinaryUser user;
    QCOMPARE(TIniFile(path()).ReadString(QStringLiteral("a"), kRecordKey, QString()), "2");
}

// An ordinary user who may write root's file but not give a new one root's ownership.
void IniFileTest::anOwnerThatCannotBeKeptFailsTheSave()
{
    if (!runningAsRoot())
        QSKIP("needs root to make a file of root's that others may write");
    giveFolderToOrdinaryUser();
    const QByteArray old = "[a]\nKIROKU=1\n";
    writeFile(path(), old);
    QCOMPARE(::chmod(native(path()), 0666), 0);

    QString error;
    {
        AsOrdinaryUser user;
        error = writeError(path());
    }
    QCOMPARE(error, path() + QStringLiteral(" に書き込めません"));
    QCOMPARE(readFile(path()), old);
    struct stat status;
    QCOMPARE(::stat(native(path()), &status), 0);
    QCOMPARE(status.st_uid, uid_t(0));
    QCOMPARE(entriesOf(folder()), QStringList{kRecordFileName});
}

// The save replaces the name it was given; another name of the same file keeps it as it was.
void IniFileTest::aHardLinkKeepsTheOldRecords()
{
    const QByteArray old = "[a]\nKIROKU=1\n";
    writeFile(path(), old);
    const QString other = path(QStringLiteral("backup.ini"));
    QCOMPARE(::link(native(path()), native(other)), 0);

    TIniFile(path()).WriteString(QStringLiteral("a"), kRecordKey, QStringLiteral("2"));
    QCOMPARE(readFile(path()), QByteArray("[a]\nKIROKU=2\n"));
    QCOMPARE(readFile(other), old);
}

void IniFileTest::aSymlinkedRecordFileStaysALink()
{
    QVERIFY(QDir(folder()).mkdir(QStringLiteral("records")));
    const QString target = path(QStringLiteral("records/mine.ini"));
    writeFile(target, "[a]\nKIROKU=1\n");
    QCOMPARE(::symlink("records/mine.ini", native(path())), 0);

    TIniFile(path()).WriteString(QStringLiteral("a"), kRecordKey, QStringLiteral("2"));
    QCOMPARE(QFileInfo(path()).symLinkTarget(), target);
    QCOMPARE(readFile(target), QByteArray("[a]\nKIROKU=2\n"));
    QCOMPARE(entriesOf(path(QStringLiteral("records"))), QStringList{QStringLiteral("mine.ini")});
    QCOMPARE(entriesOf(folder()), (QStringList{QStringLiteral("records"), kRecordFileName}));
}

void IniFileTest::underTheLockTheNameIsLookedAtAgainInItsFolder_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<QString>("change"); // what another copy or the user did meanwhile
    QTest::addColumn<int>("kind");       // FolderEntry::Kind
    QTest::addColumn<int>("cause");      // FileError::Cause, where Unusable
    QTest::addColumn<int>("error");      // its errno

    const int regular = int(FolderEntry::Kind::RegularFile),
              missing = int(FolderEntry::Kind::Missing),
              unusable = int(FolderEntry::Kind::Unusable);
    const int system = int(FileError::Cause::System), changed = int(FileError::Cause::Changed),
              notRegular = int(FileError::Cause::NotRegularFile);
    QTest::newRow("the file replaced") << false << "replaced" << regular << system << 0;
    QTest::newRow("a link's target replaced") << true << "replaced" << regular << system << 0;
    QTest::newRow("the file removed: a first save")
        << false << "removed" << missing << system << ENOENT;
    // A link that leads nowhere names a file that should be there (a disk not mounted).
    QTest::newRow("a link's target removed: not made anew")
        << true << "removed" << unusable << system << ENOENT;
    QTest::newRow("a link put at the name") << false << "link" << unusable << changed << 0;
    QTest::newRow("a folder put at the name") << false << "folder" << unusable << notRegular << 0;
}

// Only the name is looked at again once the turn has come, in the folder found before the wait;
// what it holds then decides, and is opened as it is.
void IniFileTest::underTheLockTheNameIsLookedAtAgainInItsFolder()
{
    QFETCH(bool, throughLink);
    QFETCH(QString, change);
    QFETCH(int, kind);
    QFETCH(int, cause);
    QFETCH(int, error);
    writeFile(path(), "[a]\nKIROKU=1\n");
    const QString link = path(QStringLiteral("link.ini"));
    QCOMPARE(::symlink(native(kRecordFileName), native(link)), 0);

    FolderEntry entry = FindEntry(native(throughLink ? link : path()));
    QCOMPARE(entry.kind, FolderEntry::Kind::RegularFile);
    QVERIFY(!entry.file.isOpen());
    if (change == u"replaced") {
        writeFile(path(QStringLiteral("new")), "[a]\nKIROKU=2\n");
        QCOMPARE(::rename(native(path(QStringLiteral("new"))), native(path())), 0);
    } else {
        QCOMPARE(::unlink(native(path())), 0);
        if (change == u"link")
            QCOMPARE(::symlink("link.ini", native(path())), 0);
        if (change == u"folder")
            QVERIFY(QDir().mkdir(path()));
    }

    OpenEntryAgain(entry);
    QCOMPARE(int(entry.kind), kind);
    if (entry.kind == FolderEntry::Kind::Unusable) {
        QCOMPARE(int(entry.error.cause), cause);
        QCOMPARE(entry.error.error, error);
    }
    QCOMPARE(entry.file.isOpen(), entry.kind == FolderEntry::Kind::RegularFile);
    if (entry.file.isOpen()) {
        QByteArray read;
        QVERIFY(!ReadOpenFile(entry.file.get(), entry.status.st_size, kMaxRecordFileSize, &read));
        QCOMPARE(read, QByteArray("[a]\nKIROKU=2\n"));
    }
}

void IniFileTest::aSymlinkIsFollowedOnlyForItsOwnerOrTheFolders_data()
{
    QTest::addColumn<uint>("folderOwner");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<uint>("linkOwner");
    QTest::addColumn<bool>("followed");

    QTest::newRow("the saver's own link") << 0u << 0755 << 0u << true;
    QTest::newRow("the folder owner's link")
        << uint(kOtherUser) << 0755 << uint(kOtherUser) << true;
    QTest::newRow("another user's link in a shared folder")
        << 0u << 01777 << uint(kOtherUser) << false;
    QTest::newRow("another user's link in a third user's folder")
        << uint(kOtherUser - 1) << 0777 << uint(kOtherUser) << false;
}

// The saver here is root, and the link leads to a file only root may read: a link planted by
// someone who may write into the folder must neither show that file nor change it.
void IniFileTest::aSymlinkIsFollowedOnlyForItsOwnerOrTheFolders()
{
    QFETCH(uint, folderOwner);
    QFETCH(int, folderMode);
    QFETCH(uint, linkOwner);
    QFETCH(bool, followed);
    if (!runningAsRoot())
        QSKIP("needs root to make the links of other users");
    QVERIFY(QDir(folder()).mkdir(QStringLiteral("private")));
    const QString target = path(QStringLiteral("private/secret.ini"));
    const QByteArray old = "[2018/07/10]\nKIROKU=1\n";
    writeFile(target, old);
    QCOMPARE(::chmod(native(target), 0600), 0);
    QCOMPARE(::symlink("private/secret.ini", native(path())), 0);
    QCOMPARE(::lchown(native(path()), linkOwner, linkOwner), 0);
    QCOMPARE(::chown(native(folder()), folderOwner, folderOwner), 0);
    QCOMPARE(::chmod(native(folder()), mode_t(folderMode)), 0);

    if (followed) {
        QCOMPARE(TIniFile(path()).ReadString(QStringLiteral("2018/07/10"), kRecordKey, {}), "1");
        TIniFile(path()).WriteString(QStringLiteral("2018/07/10"), kRecordKey,
                                     QStringLiteral("60.5"));
        QCOMPARE(readFile(target), QByteArray("[2018/07/10]\nKIROKU=60.5\n"));
    } else {
        QCOMPARE(readError(path()), path() + QStringLiteral(" を読み込めません"));
        QCOMPARE(writeError(path()), path() + QStringLiteral(" に書き込めません"));
        QCOMPARE(readFile(target), old);
    }
    QVERIFY(QFileInfo(path()).isSymLink());
    QCOMPARE(entriesOf(path(QStringLiteral("private"))), QStringList{QStringLiteral("secret.ini")});
}

// A file shared with one named user: the save keeps that user's access, widens nobody's (the
// group bits are the ACL's mask) and keeps a user attribute.
void IniFileTest::aSaveKeepsTheAclAndExtendedAttributes()
{
    giveFolderToOrdinaryUser();
    writeFile(path(), "[a]\nKIROKU=1\n");
    QCOMPARE(::chmod(native(path()), 0600), 0);
    const auto acl = [&](const QStringList &arguments) {
        QProcess process;
        process.start(QStringLiteral("getfacl"), arguments + QStringList{path()});
        return process.waitForFinished() && process.exitCode() == 0
                   ? process.readAllStandardOutput()
                   : QByteArray();
    };
    QProcess setfacl;
    setfacl.start(QStringLiteral("setfacl"),
                  {QStringLiteral("-m"), QStringLiteral("u:%1:rw").arg(kOtherUser), path()});
    if (!setfacl.waitForFinished() || setfacl.exitCode() != 0)
        QSKIP("no setfacl, or this file system keeps no ACLs");
    const QByteArray attribute = "user.porumeri.test";
    if (::setxattr(native(path()), attribute, "kept", 4, 0) != 0)
        QSKIP("this file system keeps no user attributes");
    const QByteArray before = acl({QStringLiteral("--omit-header"), QStringLiteral("--numeric")});
    QVERIFY(before.contains("user:" + QByteArray::number(kOtherUser) + ":rw-"));

    TIniFile(path()).WriteString(QStringLiteral("a"), kRecordKey, QStringLiteral("2"));

    QCOMPARE(acl({QStringLiteral("--omit-header"), QStringLiteral("--numeric")}), before);
    struct stat status;
    QCOMPARE(::stat(native(path()), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0660));
    char value[8] = {};
    QCOMPARE(::getxattr(native(path()), attribute, value, sizeof value), ssize_t(4));
    QCOMPARE(QByteArray(value), QByteArray("kept"));
    if (runningAsRoot()) {
        AsOrdinaryUser namedInTheAcl;
        QCOMPARE(TIniFile(path()).ReadString(QStringLiteral("a"), kRecordKey, {}), "2");
    }
}

// On a file system with room for the old file but not for its new copy beside it.
void IniFileTest::aFullDiskFailsTheSave()
{
    if (!runningAsRoot())
        QSKIP("needs root to mount a small file system");
    const QString disk = path(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(disk));
    QCOMPARE(::mount("tmpfs", native(disk), "tmpfs", 0, "size=64k"), 0);
    const auto unmount = qScopeGuard([&] { ::umount(native(disk)); });

    const QString file = disk + QStringLiteral("/") + kRecordFileName;
    QByteArray old = "; fifty years\n";
    for (int day = 0; old.size() < 40000; ++day)
        old += "[day" + QByteArray::number(day) + "]\nKIROKU=60.5\n";
    writeFile(file, old);

    QCOMPARE(writeError(file), file + QStringLiteral(" に書き込めません"));
    QCOMPARE(readFile(file), old);
    QCOMPARE(entriesOf(disk), QStringList{kRecordFileName});

    // With no room at all, no record file is created either.
    QVERIFY(QFile::remove(file));
    QFile filler(disk + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    while (filler.write(QByteArray(4096, 'x')) > 0) {
    }
    QCOMPARE(writeError(file), file + QStringLiteral(" に書き込めません"));
    QCOMPARE(entriesOf(disk), QStringList{QStringLiteral("filler")});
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
