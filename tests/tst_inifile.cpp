/*
 * Exercises the record file on a real disk, through TIniFile for single values and through
 * SaveRecord() and ReadHistory() for the days that conflict copies hold. Every test and every data
 * row starts in a fresh temporary folder made by init(), into which path() and folder() lead.
 * Failures arrive as EIniFileException, which small helpers turn into strings: the message with
 * the path, or the cause alone. After a call the tests look at the disk itself, at the file's
 * bytes, the folder's entries and the kind of each entry. Where permissions have to count, the
 * calls run in a block with an AsOrdinaryUser.
 */
#include "dates/RegionalSettings.h"
#include "fileaccess/LockedEntry.h"
#include "record/History.h"
#include "record/IniFile.h"
#include "record/RecordFile.h"
#include "tests/StoppedCopy.h"
#include "tests/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the message of a failed write and an empty string for one that succeeds, so a test that
// expects a message also fails when nothing is thrown. Exceptions of other types pass through.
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

// What is read is dropped, as the exception alone matters here. A missing file gives an empty
// string too, because reading one returns the default instead of throwing.
QString readError(const QString &path)
{
    try {
        TIniFile(path).ReadString(QStringLiteral("2018/07/10"), kRecordKey, QString());
    } catch (const EIniFileException &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

// System calls take a path as bytes in the file system's encoding. Passed directly as an argument,
// the temporary array lives until the call has returned.
QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// SaveRecord() writes under this day, so it has to stay the same as the "2018/07/10" in the
// expected files.
const QDate kToday(2018, 7, 10);

// A fixed locale in place of the machine's, so that the dates and the history's text come out
// alike wherever the tests run.
RegionalSettings japanese()
{
    return RegionalSettings::fromLocale(QLocale(QLocale::Japanese, QLocale::Japan));
}

// The cause the user reads of what failed.
template <typename Access> QString causeOf(const Access &access)
{
    try {
        access();
    } catch (const EIniFileException &error) {
        // what() names the path and what was tried; cause() gives the reason, for example that the
        // file is too large.
        return error.cause();
    }
    return QString();
}

} // namespace

// The record's INI file as the user meets it: what a save leaves on disk, the messages of what
// failed and the lock another copy holds. The INI text's rules are tested in tst_ini, file
// access's in tst_fileaccess.
class IniFileTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and again before each data row, and skips the test if
    // the check in it fails.
    void init()
    {
        // The assignment deletes the folder of the run before, together with what that run left in
        // it.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void missingFileReadsDefaults();
    void aSaveChangesOnlyItsValueInTheFile_data();
    void aSaveChangesOnlyItsValueInTheFile();
    void readsTheFileOnlyOnce();
    void failedWritesNameThePathAndKeepTheFile_data();
    void failedWritesNameThePathAndKeepTheFile();
    void aFolderThatCannotBeWrittenFailsTheSave();
    void aFifoAtThePathIsNeitherReadNorReplaced();
    void aFileOverTheLimitIsTooLarge();
    void aLockHeldByAnotherSaveFailsTheWrite_data();
    void aLockHeldByAnotherSaveFailsTheWrite();
    void whatStandsAtTheLocksNameIsNamed_data();
    void whatStandsAtTheLocksNameIsNamed();
    void aFolderAtTheLocksNameStopsTheSave();
    void bareNameLiesInTheHomeFolder();
    void recordFilePath_data();
    void recordFilePath();
    void aSaveWritesTheDaysOnlyConflictCopiesHold_data();
    void aSaveWritesTheDaysOnlyConflictCopiesHold();
    void conflictCopiesPassedOverChangeNothing_data();
    void conflictCopiesPassedOverChangeNothing();

private:
    // The name may also lead through a subfolder, as "missing/setting.ini" does. Nothing is
    // created here.
    QString path(const QString &name = kRecordFileName) const { return m_dir->filePath(name); }
    QString folder() const { return m_dir->path(); }
    // The folder of an ordinary user, who owns it.
    void giveFolderToOrdinaryUser() const
    {
        // QTemporaryDir makes its folder for its owner alone, so without a change of owner the
        // ordinary user could not even enter it.
        QCOMPARE(::chown(native(folder()), AsOrdinaryUser::uid(), AsOrdinaryUser::gid()), 0);
    }
    // Held by pointer so that init() can put a new folder in place of the old one.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void IniFileTest::missingFileReadsDefaults()
{
    TIniFile file(path());
    QCOMPARE(file.ReadString(QStringLiteral("2018/07/10"), kRecordKey, QStringLiteral("-1")),
             QStringLiteral("-1"));
    // Reading must not create the file as a side effect.
    QVERIFY(!QFile::exists(path()));
}

void IniFileTest::aSaveChangesOnlyItsValueInTheFile_data()
{
    QTest::addColumn<QByteArray>("old"); // null: no file
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("a new file") << QByteArray() << "2018/07/10"
                                << QByteArray("[2018/07/10]\nKIROKU=2\n");
    // The comment, the blanks in the header, the key's spelling and the big-endian form stay; "
    // 61.0 " behind the "=" gives way to "2".
    QTest::newRow("UTF-16 BE, CRLF, a hand-edited value replaced")
        << utf16(QStringLiteral("; 記録\r\n[ 2018/07/10 ]\r\nkiroku = 61.0 \r\n"), "\xFE\xFF")
        << "2018/07/10"
        << utf16(QStringLiteral("; 記録\r\n[ 2018/07/10 ]\r\nkiroku =2\r\n"), "\xFE\xFF");
    QTest::newRow("a last line without its line end")
        << QByteArray("[a]\r\nMEMO=cold") << "a" << QByteArray("[a]\r\nMEMO=cold\r\nKIROKU=2");
    QTest::newRow("the name in a value, not a header")
        << QByteArray("[a]\nNOTE=[2018/07/10]\n") << "2018/07/10"
        << QByteArray("[a]\nNOTE=[2018/07/10]\n[2018/07/10]\nKIROKU=2\n");
}

// What the user's file holds after a real save, byte for byte, and nothing left beside it.
void IniFileTest::aSaveChangesOnlyItsValueInTheFile()
{
    QFETCH(QByteArray, old);
    QFETCH(QString, section);
    QFETCH(QByteArray, expected);
    // Tests for null and not for empty: an empty file at the path would be another starting point
    // than no file.
    if (!old.isNull())
        writeFile(path(), old);

    TIniFile(path()).WriteString(section, kRecordKey, QStringLiteral("2"));
    QCOMPARE(readFile(path()), expected);
    // A lock file or a temporary file left behind by the save would show up as a second entry.
    QCOMPARE(entriesOf(folder()), QStringList{kRecordFileName});
    // Read through a new object, so that the value has to come from the disk.
    QCOMPARE(TIniFile(path()).ReadString(section, kRecordKey, QString()), QStringLiteral("2"));
}

void IniFileTest::readsTheFileOnlyOnce()
{
    writeFile(path(), "[d]\nKIROKU=1\n");
    TIniFile file(path());
    QCOMPARE(file.ReadString(QStringLiteral("d"), kRecordKey, QString()), QStringLiteral("1"));
    // Changes the file behind the object's back. The object goes on answering 1 from its first
    // reading, while a new one reads the 2.
    writeFile(path(), "[d]\nKIROKU=2\n");
    QCOMPARE(file.ReadString(QStringLiteral("d"), kRecordKey, QString()), QStringLiteral("1"));
    QCOMPARE(TIniFile(path()).ReadString(QStringLiteral("d"), kRecordKey, QString()),
             QStringLiteral("2"));
}

void IniFileTest::failedWritesNameThePathAndKeepTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("permissions"); // -1: no file

    // In octal these permissions are 0444, and those of the next row 0400; neither lets anybody
    // write.
    QTest::newRow("read-only file")
        << kRecordFileName
        << int(QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther);
    QTest::newRow("read-only for its owner only")
        << kRecordFileName << int(QFile::ReadOwner | QFile::ReadUser);
    // A save does not create the folder that the path leads through.
    QTest::newRow("missing folder") << QStringLiteral("missing/") + kRecordFileName << -1;
    // The test makes this folder itself, and there are no permissions to set.
    QTest::newRow("path is a folder") << QStringLiteral("folder") << -1;
}

void IniFileTest::failedWritesNameThePathAndKeepTheFile()
{
    QFETCH(QString, name);
    QFETCH(int, permissions);
    const QByteArray old = "; mine\r\n[2018/07/09]\r\nKIROKU=60\r\n";
    // Made for every row, although one row uses it. The count at the end takes in files alone, so
    // the folder does not disturb it.
    QVERIFY(QDir(folder()).mkpath(QStringLiteral("folder")));
    if (permissions >= 0) {
        writeFile(path(name), old);
        // The permission bits decide, also when the tests run as root.
        QVERIFY(QFile::setPermissions(path(name), QFile::Permissions(permissions)));
    }

    QCOMPARE(writeError(path(name)), path(name) + QStringLiteral(" に書き込めません"));
    if (permissions >= 0)
        QCOMPARE(readFile(path(name)), old);
    // Hidden entries are counted as well, so that a leftover whose name begins with a dot is
    // noticed too. One file is expected where the row made one, otherwise none.
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), permissions >= 0 ? 1 : 0);
}

// Writing the file in place would be possible, but not whole or nothing.
void IniFileTest::aFolderThatCannotBeWrittenFailsTheSave()
{
    giveFolderToOrdinaryUser();
    const QByteArray old = "[a]\nKIROKU=1\n";
    writeFile(path(), old);
    // With the file their own as well, the user is held back by the folder's permissions and not
    // by the file's owner.
    QCOMPARE(::chown(native(path()), AsOrdinaryUser::uid(), AsOrdinaryUser::gid()), 0);
    // 0500 lets the owner list and enter the folder but not create, rename or remove anything in
    // it, so no new file can take the old one's place.
    QCOMPARE(::chmod(native(folder()), 0500), 0);
    // Runs also when a failed comparison leaves the test early; without write permission the
    // temporary folder could not be emptied by its owner.
    const auto restoreFolder = qScopeGuard([&] { ::chmod(native(folder()), 0700); });

    QString error;
    {
        // The other identity lasts as long as this block. Root would pass over the permission
        // bits, and the write would not fail.
        AsOrdinaryUser user;
        error = writeError(path());
    }
    QCOMPARE(error, path() + QStringLiteral(" に書き込めません"));
    QCOMPARE(readFile(path()), old);
    QCOMPARE(entriesOf(folder()), QStringList{kRecordFileName});
}

// One of the things that are not a file; tst_fileaccess tries the rest.
void IniFileTest::aFifoAtThePathIsNeitherReadNorReplaced()
{
    QCOMPARE(::mkfifo(native(path()), 0644), 0);

    // Opening a FIFO for reading normally waits until somebody opens it for writing, so it is part
    // of the test that these calls return at all.
    QCOMPARE(readError(path()), path() + QStringLiteral(" を読み込めません"));
    QCOMPARE(writeError(path()), path() + QStringLiteral(" に書き込めません"));
    QCOMPARE(causeOf([&] { TIniFile(path()).ReadString(QStringLiteral("a"), kRecordKey, {}); }),
             QStringLiteral("通常のファイルではありません。"));
    struct stat status;
    // lstat() looks at the entry itself. A save that had renamed a new file over the path would
    // leave a regular file here.
    QCOMPARE(::lstat(native(path()), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
    QCOMPARE(entriesOf(folder()), QStringList{kRecordFileName});
}

// The cause a user reads is the size, for a reading and a save alike.
void IniFileTest::aFileOverTheLimitIsTooLarge()
{
    {
        QFile file(path()); // sparse, so that it takes no room
        // One byte over the limit. The block ends right after it, so the file is closed before it
        // is read.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(kMaxRecordFileSize + 1));
    }
    const QString tooLarge = QStringLiteral("ファイルが大きすぎます。");
    QCOMPARE(
        causeOf([&] { TIniFile(path()).ReadString(QStringLiteral("2018/07/10"), kRecordKey, {}); }),
        tooLarge);
    // A save keeps the rest of the file, so it meets the same limit as a reading and must name the
    // same cause.
    QCOMPARE(causeOf([&] {
                 TIniFile(path()).WriteString(QStringLiteral("2018/07/10"), kRecordKey,
                                              QStringLiteral("60.5"));
             }),
             tooLarge);
    // The size shows that the refused save neither cut the file short nor replaced it.
    QCOMPARE(QFileInfo(path()).size(), kMaxRecordFileSize + 1);
}

void IniFileTest::aLockHeldByAnotherSaveFailsTheWrite_data()
{
    QTest::addColumn<QString>("savedThrough");

    QTest::newRow("the same name") << kRecordFileName;
    // The test makes this link beside the file. Were the lock named after the link, the two saves
    // would not see each other.
    QTest::newRow("a symlink to the file") << QStringLiteral("link.ini");
}

// Every name that leads to the file waits for the one lock file beside it, held here by a real
// copy stopped in the middle of a save; behind the folder's flock(), which it holds too, a copy
// only queues for a moment, and then waits for the lock file.
void IniFileTest::aLockHeldByAnotherSaveFailsTheWrite()
{
    QFETCH(QString, savedThrough);
    writeFile(path(), "[a]\nKIROKU=1\n");
    // The target is a bare name, which the system resolves from the folder the link lies in.
    QCOMPARE(::symlink(native(kRecordFileName), native(path(QStringLiteral("link.ini")))), 0);
    StoppedCopy copy;
    // RECORD_WRITER has to expand to a string literal, as QStringLiteral takes nothing else.
    QVERIFY(!copy.stopWhileLocked(QStringLiteral(RECORD_WRITER), path()).isEmpty());
    // Both are noted after the other copy has stopped, so that what it left in the folder is part
    // of the comparison: the waiting must add nothing and take nothing away.
    const QByteArray before = readFile(path());
    const QStringList entries = entriesOf(folder());

    LockedEntry waiting;
    // The other copy stays stopped, so the lock cannot come free, and the wait has to end with an
    // error that says Busy.
    const auto error = waiting.lock(native(path(savedThrough)), std::chrono::milliseconds(2000));
    // Checked first, as the next line looks into the error.
    QVERIFY(error);
    QCOMPARE(error->cause, FileError::Cause::Busy);
    QCOMPARE(readFile(path()), before);
    QCOMPARE(entriesOf(folder()), entries);
}

void IniFileTest::whatStandsAtTheLocksNameIsNamed_data()
{
    QTest::addColumn<uint>("fileType"); // as the lock file's NotALock finds it
    QTest::addColumn<QString>("kind");  // as the message names it

    QTest::newRow("a folder") << uint(S_IFDIR) << QStringLiteral("フォルダー");
    QTest::newRow("a FIFO") << uint(S_IFIFO) << QStringLiteral("名前付きパイプ");
    QTest::newRow("a symlink") << uint(S_IFLNK) << QStringLiteral("シンボリックリンク");
    // A regular file can stand there too without being a lock, and is then called plainly a file.
    QTest::newRow("a file that holds no holder") << uint(S_IFREG) << QStringLiteral("ファイル");
    // A socket gets no word of its own and is named by the general one for special files.
    QTest::newRow("a socket") << uint(S_IFSOCK) << QStringLiteral("特殊なファイル");
}

void IniFileTest::whatStandsAtTheLocksNameIsNamed()
{
    QFETCH(uint, fileType);
    QFETCH(QString, kind);
    // The error is built from the file type alone, so no pipe or socket has to be made on disk to
    // see its message.
    const FileError notALock = FileError::notALock(mode_t(fileType));
    QCOMPARE(EIniFileException::cannotWrite(path(), notALock).cause(),
             QStringLiteral("ロックファイル (setting.ini.lock) の名前に、ポルメリが作ったもの"
                            "ではない%1があります。取り除いてから保存してください。")
                 .arg(kind));
}

// What an older build of the program left at the lock file's name stops the save at once, saying
// so; the file stays as it was.
void IniFileTest::aFolderAtTheLocksNameStopsTheSave()
{
    const QByteArray old = "[a]\nKIROKU=1\n";
    writeFile(path(), old);
    // The lock's name is the file's with ".lock" behind it, here setting.ini.lock.
    QVERIFY(QDir().mkdir(path() + QStringLiteral(".lock")));

    // The expected cause is built the way whatStandsAtTheLocksNameIsNamed() builds it, so its
    // wording is checked there and here that a real save arrives at it.
    QCOMPARE(causeOf([&] {
                 TIniFile(path()).WriteString(QStringLiteral("a"), kRecordKey, QStringLiteral("2"));
             }),
             EIniFileException::cannotWrite(path(), FileError::notALock(S_IFDIR)).cause());
    QCOMPARE(readFile(path()), old);
    // The save must not clear the folder away by itself.
    QVERIFY(QFileInfo(path() + QStringLiteral(".lock")).isDir());
}

void IniFileTest::bareNameLiesInTheHomeFolder()
{
    // Kept and put back before the first comparison. A failed QCOMPARE returns at once and would
    // leave the changed HOME to the tests after it.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", folder().toUtf8());
    TIniFile(kRecordFileName).WriteString(QStringLiteral("a"), kRecordKey, QStringLiteral("1"));
    const QByteArray written = readFile(path());

    // Points HOME at a folder that does not exist, so that the write fails.
    qputenv("HOME", path(QStringLiteral("missing")).toUtf8());
    const QString error = writeError(kRecordFileName);
    qputenv("HOME", home);

    QCOMPARE(written, QByteArray("[a]\nKIROKU=1\n"));
    // The message shows the name as it was given, without the home folder in front.
    QCOMPARE(error, QStringLiteral("setting.ini に書き込めません"));
}

void IniFileTest::recordFilePath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");

    QTest::newRow("folder") << "/home/u/Documents"
                            << "/home/u/Documents/setting.ini";
    // The separator already there is not doubled.
    QTest::newRow("folder ending in a separator") << "/home/u/Documents/"
                                                  << "/home/u/Documents/setting.ini";
    QTest::newRow("root") << "/"
                          << "/setting.ini";
    // With no folder the path is the bare name, which TIniFile then looks for in the home folder,
    // as bareNameLiesInTheHomeFolder() shows.
    QTest::newRow("not determined") << ""
                                    << "setting.ini";
}

void IniFileTest::recordFilePath()
{
    // Here folder and path are the row's strings and hide the member functions of those names.
    // They are compared as text, and nothing on disk is touched.
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QCOMPARE(RecordFilePath(folder), path);
}

void IniFileTest::aSaveWritesTheDaysOnlyConflictCopiesHold_data()
{
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("copied"); // the copy's bytes
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("taken");

    // Hand-edited, with CRLF and no line end after the last line; -3 in both, the file's kept.
    const QByteArray old = "; 記録\r\n[2018/07/07]\r\nKIROKU=61\r\n[2018/07/01]\r\nKIROKU=60.5";
    // The first day is in the file too, so its 70 must not replace the file's 61. The other two
    // are missing there and get added.
    const QByteArray copied = "[2018/07/07]\nKIROKU=70\n[2018/07/05]\nKIROKU=62\n"
                              "[2017/01/01]\nKIROKU=55\n";
    // The first "\r\n" ends the old last line. Then comes today's section, followed by the copy's
    // days in the copy's order, with the file's line end and not the copy's.
    const QByteArray expected = old + "\r\n[2018/07/10]\r\nKIROKU=60.5\r\n"
                                      "[2018/07/05]\r\nKIROKU=62\r\n[2017/01/01]\r\nKIROKU=55\r\n";
    for (const char *name : {"setting.sync-conflict-20261217-083012-ABCDEFG.ini",
                             "setting (conflicted copy 2026-12-17 083012).ini",
                             "setting (laptop's conflicted copy 2026-12-17).ini",
                             "setting (laptop's conflicted copy 2026-12-17) (1).ini"})
        QTest::addRow("%s", name) << name << old << copied << expected << true;

    const char *const nextcloud = "setting (conflicted copy 2026-12-17 083012).ini";
    // Values are taken over as text and not as bytes: the copy's UTF-8 days come out in the file's
    // UTF-16 and with its CRLF.
    QTest::newRow("a file in UTF-16 LE, a copy in UTF-8")
        << nextcloud << utf16(QStringLiteral("[2018/07/07]\r\nKIROKU=61\r\n"), "\xFF\xFE") << copied
        << utf16(QStringLiteral("[2018/07/07]\r\nKIROKU=61\r\n[2018/07/10]\r\nKIROKU=60.5\r\n"
                                "[2018/07/05]\r\nKIROKU=62\r\n[2017/01/01]\r\nKIROKU=55\r\n"),
                 "\xFF\xFE")
        << true;
    // A second section of that name would be hidden behind the first.
    QTest::newRow("the day's section in the file without the key")
        << nextcloud << QByteArray("[2018/07/05]\nNOTE=x\n")
        << QByteArray("[2018/07/05]\nKIROKU=62\n")
        << QByteArray("[2018/07/05]\nNOTE=x\nKIROKU=62\n[2018/07/10]\nKIROKU=60.5\n") << true;
    // The copy's one day is the day being saved. The 60.5 passed in is written, the 99 is not, and
    // the copy does not count as one that something was taken from.
    QTest::newRow("today in the copy: what is typed wins")
        << nextcloud << QByteArray() << QByteArray("[2018/07/10]\nKIROKU=99\n")
        << QByteArray("[2018/07/10]\nKIROKU=60.5\n") << false;
}

// Nothing of the file changes but the day's value and the copy's days added; the copy stays as it
// was, and the next save finds nothing more to take.
void IniFileTest::aSaveWritesTheDaysOnlyConflictCopiesHold()
{
    QFETCH(QString, copy);
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, copied);
    QFETCH(QByteArray, expected);
    QFETCH(bool, taken);
    // One row has no old file; there the save makes it.
    if (!old.isEmpty())
        writeFile(path(), old);
    writeFile(path(copy), copied);

    // The result lists the names of the copies that days were taken from.
    QCOMPARE(SaveRecord(path(), kToday, japanese(), QStringLiteral("60.5")),
             taken ? QStringList{copy} : QStringList());
    QCOMPARE(readFile(path()), expected);
    QCOMPARE(readFile(path(copy)), copied);
    // Compared as sets, because the order in which the two names are listed does not matter here.
    const QStringList after = entriesOf(folder());
    QCOMPARE(QSet<QString>(after.begin(), after.end()), (QSet<QString>{kRecordFileName, copy}));

    // The days are in the file by now, so saving again takes nothing, names no copy and leaves the
    // bytes as they are.
    QCOMPARE(SaveRecord(path(), kToday, japanese(), QStringLiteral("60.5")), QStringList());
    QCOMPARE(readFile(path()), expected);
}

void IniFileTest::conflictCopiesPassedOverChangeNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name"); // what stands beside the file

    const char *const syncthing = "setting.sync-conflict-20261217-083012-ABCDEFG.ini";
    // All of these carry a name that would count as a conflict copy's, so it has to be the entry's
    // kind, its content or its permissions that keeps it out.
    for (const char *kind :
         {"FIFO", "folder", "link to a record file elsewhere", "link to a record file beside it",
          "binary", "no record", "unreadable"})
        QTest::addRow("%s", kind) << kind << syncthing;
    // In this row and the next it is the other way round: the content is a readable record file,
    // and the name alone keeps it out.
    QTest::newRow("a record file named as no sync tool names a copy") << "record file"
                                                                      << "setting (copy).ini";
    QTest::newRow("a backup") << "record file"
                              << "setting.ini.bak";
}

// Each of these holds a record of a day the file lacks, or leads to one; the history and a save
// are as if it were not there, and it stays as it was. Read as an ordinary user, so that
// permissions count for root too.
void IniFileTest::conflictCopiesPassedOverChangeNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    // The file lacks 2018/07/05. If the entry beside it were read after all, its 62 would appear
    // in the history or in the saved file.
    const QByteArray old = "[2018/07/07]\nKIROKU=61\n";
    const QByteArray records = "[2018/07/05]\nKIROKU=62\n";
    giveFolderToOrdinaryUser();
    writeFile(path(), old);
    QCOMPARE(::chown(native(path()), AsOrdinaryUser::uid(), AsOrdinaryUser::gid()), 0);
    QTemporaryDir elsewhere;
    // Lets the ordinary user into the link's folder as well. Otherwise the link could be passed
    // over for want of permission and not because it is a link.
    QVERIFY(QFile::setPermissions(elsewhere.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner | QFile::ReadOther |
                                                        QFile::ExeOther));
    const QString target = kind.endsWith(u"elsewhere")
                               ? elsewhere.filePath(QStringLiteral("records.ini"))
                               : path(QStringLiteral("records.ini"));
    const QByteArray copy = native(path(name));
    if (kind == u"FIFO") {
        QCOMPARE(::mkfifo(copy, 0644), 0);
    } else if (kind == u"folder") {
        // A folder with the copy's name and a real record file inside, which must not be looked
        // for there.
        QVERIFY(QDir().mkdir(path(name)));
        writeFile(path(name) + QStringLiteral("/") + kRecordFileName, records);
    } else if (kind.startsWith(u"link")) {
        writeFile(target, records);
        QCOMPARE(::symlink(native(target), copy), 0);
    } else if (kind == u"binary") {
        // A picture's first bytes, then lines that a record file could hold.
        writeFile(path(name),
                  QByteArray("\x89PNG\r\n\x1A\n") + QByteArray(4, '\0') + "\n" + records);
    } else if (kind == u"no record") {
        // The section is a day the file lacks, but it holds another key than the record's.
        writeFile(path(name), "[2018/07/05]\nMEMO=62\n");
    } else {
        // Serves the two rows of kind "record file" and the unreadable one, whose permissions are
        // taken away next.
        writeFile(path(name), records);
    }
    // Done after the writing, which needs the permission. The ordinary user can then not open the
    // file.
    if (kind == u"unreadable")
        QCOMPARE(::chmod(copy, 0), 0);
    struct stat before;
    // lstat() describes a link itself and not its target, so the comparison at the end is about
    // the entry beside the file.
    QCOMPARE(::lstat(copy, &before), 0);
    // Read for regular files only; reading the FIFO here could wait for ever.
    const QByteArray bytes = S_ISREG(before.st_mode) ? readFile(path(name)) : QByteArray();
    const QStringList entries = entriesOf(folder()) << kRecordFileName;

    History history;
    QStringList takenFrom;
    {
        AsOrdinaryUser user;
        // The history is read before the save, so its text shows the file without the section that
        // the save adds.
        history = ReadHistory(path(), kToday, japanese());
        takenFrom = SaveRecord(path(), kToday, japanese(), QStringLiteral("60.5"));
    }
    QCOMPARE(history.text, QStringLiteral("2018/07/07\n体重      61kg"));
    QCOMPARE(history.copiesTakenFrom, QStringList());
    QCOMPARE(takenFrom, QStringList());
    // Only today's section is added. There is no 2018/07/05 with 62, which a taken copy would have
    // brought.
    QCOMPARE(readFile(path()), old + "[2018/07/10]\nKIROKU=60.5\n");
    struct stat after;
    QCOMPARE(::lstat(copy, &after), 0);
    // The mode, the inode and the nanoseconds of the last change together would betray an entry
    // that was given other permissions, replaced by a new one or written again.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // The unreadable file is left out, as its permissions are still taken away at this point.
    if (S_ISREG(before.st_mode) && kind != u"unreadable")
        QCOMPARE(readFile(path(name)), bytes);
    // The file behind the link must not have been written through it either.
    if (kind.startsWith(u"link"))
        QCOMPARE(readFile(target), records);
}

QTEST_GUILESS_MAIN(IniFileTest)
#include "tst_inifile.moc"
