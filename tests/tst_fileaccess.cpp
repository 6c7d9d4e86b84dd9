#include "fileaccess/FlockUntil.h"
#include "fileaccess/LockFile.h"
#include "fileaccess/LockedEntry.h"
#include "fileaccess/RcloneBesideAnotherView.h"
#include "fileaccess/ReadRegularFile.h"
#include "fileaccess/ReplaceFile.h"
#include "fileaccess/SaveTemporaries.h"
#include "tests/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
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
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

// The limit a caller sets on what is read, as the record file's 64 MiB.
constexpr qint64 kMaxSize = qint64(64) << 20;
const QString kFileName = QStringLiteral("setting.ini");

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// What stands at the path instead of a regular file that can be read.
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
        return file.open(QIODevice::WriteOnly) && file.resize(kMaxSize + 1) ? "large"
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
    if (status.st_size > kMaxSize)
        return "large";
    ::chmod(native(path), 0600); // for a test run without root
    return readFile(path);
}

// A caller's save with file access alone: the file locked and read whole (which is where one
// too large fails), bytes put in its place.
std::optional<FileError> save(const QString &path, const QByteArray &bytes)
{
    LockedEntry locked;
    if (const auto error = locked.lock(native(path), std::chrono::milliseconds(15000)))
        return error;
    const FolderEntry &entry = locked.entry();
    QByteArray old;
    if (entry.kind == FolderEntry::Kind::RegularFile) {
        if (const auto error = ReadOpenFile(entry.file.get(), entry.status.st_size, kMaxSize, &old))
            return error;
    }
    return ReplaceFile(locked, bytes);
}

// Soon enough that only a holder known to be gone is taken over by then.
std::chrono::steady_clock::time_point beforeStale()
{
    return std::chrono::steady_clock::now() + LockFile::kStaleAfter / 2;
}

// The lock file of a copy killed while it held it, at name in folder: the line it left, or
// nothing when that copy took no lock.
QByteArray leaveLockOfAGoneCopy(const QString &folder, const QByteArray &name)
{
    const FileDescriptor dir(::open(native(folder), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const pid_t holder = ::fork();
    if (holder == 0) {
        LockFile left;
        ::_exit(left.lock(dir.get(), name, beforeStale()) ? 1 : 0); // gone without letting go
    }
    int status = 0;
    if (holder < 0 || ::waitpid(holder, &status, 0) != holder || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return QByteArray();
    const QByteArray line = readFile(folder + u'/' + QString::fromLocal8Bit(name));
    return line.contains(' ' + QByteArray::number(holder) + ' ') ? line : QByteArray();
}

const QString kNoError = QStringLiteral("none");

// The cause and errno of a failure, or kNoError, in a form QCOMPARE shows.
QString described(const std::optional<FileError> &error)
{
    return error ? QStringLiteral("cause %1, errno %2").arg(int(error->cause)).arg(error->error)
                 : kNoError;
}

} // namespace

Q_DECLARE_METATYPE(Obstacle)

// File access on its own: reading, locking and replacing a file through its folder. What the
// user sees of it, and the save as a whole, are the record's (tst_inifile and the tst_record
// suites).
class FileAccessTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void aFlockIsWaitedForInTheKernelUntilItsDeadline();
    void aFilesNumberShowsItAtANameOnlyWhileItIsHeld();
    void eachSaveHasATemporaryOfItsOwnThatTheNextHolderRemoves();
    void aFolderOnALocalDiskIsNoRcloneMount();
    void anRcloneMountIsRefusedOnlyBesideAnotherView_data();
    void anRcloneMountIsRefusedOnlyBesideAnotherView();
    void onlyARegularFileIsReadOrReplaced_data();
    void onlyARegularFileIsReadOrReplaced();
    void aFileOfAnySizeOverTheLimitIsTooLarge_data();
    void aFileOfAnySizeOverTheLimitIsTooLarge();
    void aReadersFlockOnTheFolderDoesNotStopTheSave();
    void somethingElseAtTheLocksNameIsRefusedAndKept_data();
    void somethingElseAtTheLocksNameIsRefusedAndKept();
    void aLockLeftByAGoneHolderIsTakenOver();
    void anotherMachinesLockIsTakenOverOnlyOnceItHasStayedTheSame();
    void aTemporaryLeftByAKilledSaveIsReplaced_data();
    void aTemporaryLeftByAKilledSaveIsReplaced();
    void writeKeepsPermissions();
    void rootKeepsAnotherUsersOwnership();
    void anOwnerThatCannotBeKeptFailsTheSave();
    void aHardLinkKeepsTheOldRecords();
    void aSymlinkedFileStaysALink();
    void underTheLockTheNameIsLookedAtAgainInItsFolder_data();
    void underTheLockTheNameIsLookedAtAgainInItsFolder();
    void aSymlinkIsFollowedOnlyForItsOwnerOrTheFolders_data();
    void aSymlinkIsFollowedOnlyForItsOwnerOrTheFolders();
    void aSaveKeepsTheAclAndExtendedAttributes();
    void aFullDiskFailsTheSave();

private:
    QString path(const QString &name = kFileName) const { return m_dir->filePath(name); }
    QString folder() const { return m_dir->path(); }
    // The folder of an ordinary user, who owns it.
    void giveFolderToOrdinaryUser() const
    {
        QCOMPARE(::chown(native(folder()), AsOrdinaryUser::uid(), AsOrdinaryUser::gid()), 0);
    }
    int openFolder(const QString &path)
    {
        return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Two descriptions of one folder, as two copies have: the second waits for the first's lock,
// gives up at its deadline, and gets it as soon as the first lets go. A wait given up, its
// descriptor closed, holds nothing once its turn has come and gone.
void FileAccessTest::aFlockIsWaitedForInTheKernelUntilItsDeadline()
{
    QTemporaryDir dir;
    const int holder = openFolder(dir.path());
    const int waiter = openFolder(dir.path());
    const int gaveUp = openFolder(dir.path());
    QVERIFY(holder >= 0 && waiter >= 0 && gaveUp >= 0);
    const auto soon = [](int milliseconds) {
        return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    };

    QCOMPARE(FlockUntil(holder, soon(0)), Flock::Locked);
    QCOMPARE(FlockUntil(gaveUp, soon(100)), Flock::TimedOut);
    ::close(gaveUp);
    QCOMPARE(FlockUntil(waiter, soon(100)), Flock::TimedOut);
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::flock(holder, LOCK_UN);
    });
    QCOMPARE(FlockUntil(waiter, soon(60000)), Flock::Locked);
    letGo.join();
    ::close(holder);
    ::close(waiter);

    const int next = openFolder(dir.path());
    QCOMPARE(FlockUntil(next, soon(60000)), Flock::Locked);
    ::close(next);
}

// Temporaries of one name differ; the holder's removal takes them all and the name earlier
// versions used, and nothing else: not other files' temporaries, not what a link points to.
// A removed file's number goes to a later file (ext4 gives the lowest free one), so StillNames
// proves the same file only while a descriptor holds it; O_PATH is enough. Files that get a lower
// number are kept aside until the next one could have had the held one's.
void FileAccessTest::aFilesNumberShowsItAtANameOnlyWhileItIsHeld()
{
    const FileDescriptor folder(::open(native(m_dir->path()), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const QByteArray name = "temporary";
    writeFile(m_dir->filePath(QString::fromLatin1(name)), "written");
    const FileDescriptor held(::openat(folder.get(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat written;
    QCOMPARE(::fstat(held.get(), &written), 0);
    QVERIFY(StillNames(folder.get(), name, written));

    QCOMPARE(::unlinkat(folder.get(), name, 0), 0);
    for (int aside = 0; aside < 1000; ++aside) {
        writeFile(m_dir->filePath(QString::fromLatin1(name)), "planted");
        QVERIFY(!StillNames(folder.get(), name, written));
        struct stat planted;
        QCOMPARE(::fstatat(folder.get(), name, &planted, AT_SYMLINK_NOFOLLOW), 0);
        if (planted.st_ino > written.st_ino)
            break;
        const QByteArray kept = name + QByteArray::number(aside);
        QCOMPARE(::renameat(folder.get(), name, folder.get(), kept), 0);
    }
}

void FileAccessTest::eachSaveHasATemporaryOfItsOwnThatTheNextHolderRemoves()
{
    QTemporaryDir dir, outside;
    const QByteArray first = NewTemporaryName("setting.ini");
    const QByteArray second = NewTemporaryName("setting.ini");
    const QRegularExpression pattern(QStringLiteral("^setting\\.ini\\.[0-9a-f]{16}\\.tmp$"));
    QVERIFY(pattern.match(QString::fromLatin1(first)).hasMatch());
    QVERIFY(first != second);

    const QString target = outside.filePath(QStringLiteral("elsewhere"));
    const QStringList kept{QStringLiteral("other.ini.0123456789abcdef.tmp"),
                           QStringLiteral("setting.ini"), QStringLiteral("setting.ini.bak"),
                           QStringLiteral("setting.ini.lock")};
    for (const QString &name :
         kept + QStringList{QString::fromLatin1(first), QStringLiteral("setting.ini.tmp")}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QFile elsewhere(target);
    QVERIFY(elsewhere.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(target, dir.filePath(QString::fromLatin1(second))));

    const int folder = openFolder(dir.path());
    RemoveTemporaries(folder, "setting.ini");
    ::close(folder);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             kept);
    QVERIFY(QFile::exists(target));
}

void FileAccessTest::aFolderOnALocalDiskIsNoRcloneMount()
{
    QTemporaryDir dir;
    const int folder = openFolder(dir.path());
    QVERIFY(!RcloneBesideAnotherView(folder));
    ::close(folder);
}

void FileAccessTest::anRcloneMountIsRefusedOnlyBesideAnotherView_data()
{
    QTest::addColumn<QByteArray>("others"); // mount table lines beside the root and mount 76
    QTest::addColumn<QByteArray>("source"); // mount 76's, an rclone mount on device 0:47
    QTest::addColumn<bool>("refused");

    const auto rclone = [](const char *id, const char *device, const char *source) {
        return QByteArray(id) + " 22 " + device + " / /mnt/" + id +
               " rw,nosuid,nodev,relatime - fuse.rclone " + source + " rw,user_id=0,group_id=0\n";
    };
    QTest::newRow("the folder's only view")
        << QByteArray() << QByteArray("cloud:Documents") << false;
    QTest::newRow("a second mount of the same path")
        << rclone("77", "0:48", "cloud:Documents") << QByteArray("cloud:Documents") << true;
    QTest::newRow("a second mount, with a trailing slash")
        << rclone("77", "0:48", "cloud:Documents/") << QByteArray("cloud:Documents") << true;
    QTest::newRow("a second mount of the remote's top")
        << rclone("77", "0:48", "cloud:") << QByteArray("cloud:Documents") << true;
    QTest::newRow("a second mount of a folder inside")
        << rclone("77", "0:48", "cloud:Documents/2026") << QByteArray("cloud:Documents") << true;
    QTest::newRow("a second mount of a folder beside")
        << rclone("77", "0:48", "cloud:Documents-old") << QByteArray("cloud:Documents") << false;
    QTest::newRow("another remote's folder of the same path")
        << rclone("77", "0:48", "nas:Documents") << QByteArray("cloud:Documents") << false;
    QTest::newRow("a bind mount of the same mount, one cache")
        << rclone("77", "0:47", "cloud:Documents") << QByteArray("cloud:Documents") << false;
    QTest::newRow("an sshfs mount of the same path")
        << QByteArray("77 22 0:48 / /mnt/77 rw - fuse.sshfs cloud:Documents rw\n")
        << QByteArray("cloud:Documents") << false;
    QTest::newRow("a local folder") << QByteArray() << QByteArray("/home/me/Documents") << true;
    QTest::newRow("a local folder named as a backend")
        << QByteArray() << QByteArray(":local:/home/me/Documents") << true;
    QTest::newRow("a remote named as a backend") << rclone("77", "0:48", ":sftp,host=nas:Documents")
                                                 << QByteArray(":sftp,host=nas:Documents") << true;
}

// The mount table decides, as /proc/self/mountinfo shows it.
void FileAccessTest::anRcloneMountIsRefusedOnlyBesideAnotherView()
{
    QFETCH(QByteArray, others);
    QFETCH(QByteArray, source);
    QFETCH(bool, refused);
    const QByteArray table = "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n76 22 0:47 / /mnt/76 "
                             "rw,nosuid,nodev,relatime - fuse.rclone " +
                             source + " rw,user_id=0,group_id=0\n" + others;
    QCOMPARE(RcloneBesideAnotherView(table, "76"), refused);
    QVERIFY(!RcloneBesideAnotherView(table, "22"));
}

void FileAccessTest::onlyARegularFileIsReadOrReplaced_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<int>("cause"); // FileError::Cause
    QTest::addColumn<int>("error"); // its errno

    const int system = int(FileError::Cause::System),
              notRegular = int(FileError::Cause::NotRegularFile),
              tooLarge = int(FileError::Cause::TooLarge);
    QTest::newRow("FIFO") << Obstacle::Fifo << notRegular << 0;
    QTest::newRow("socket") << Obstacle::Socket << notRegular << 0;
    QTest::newRow("symlink to /dev/zero") << Obstacle::LinkToDevZero << notRegular << 0;
    QTest::newRow("symlink to /dev/urandom") << Obstacle::LinkToDevUrandom << notRegular << 0;
    QTest::newRow("folder") << Obstacle::Directory << notRegular << 0;
    QTest::newRow("dangling symlink") << Obstacle::DanglingLink << system << ENOENT;
    QTest::newRow("larger than 64 MiB") << Obstacle::TooLarge << tooLarge << 0;
    QTest::newRow("no read permission") << Obstacle::NoReadPermission << system << EACCES;
    QTest::newRow("folder not searchable") << Obstacle::FolderNotSearchable << system << EACCES;
}

// Each refusal comes at once: a FIFO or a device that were opened or read would hang the test
// or run it out of memory.
void FileAccessTest::onlyARegularFileIsReadOrReplaced()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(int, cause);
    QFETCH(int, error);
    giveFolderToOrdinaryUser();
    const QStringList entries = entriesOf(folder()) << kFileName;
    const QByteArray placed = placeObstacle(obstacle, path());
    QVERIFY(!placed.isEmpty());
    const auto searchable = [&] { ::chmod(native(folder()), 0700); };
    const auto restoreFolder = qScopeGuard(searchable);

    RegularFileContents read;
    std::optional<FileError> saved;
    {
        AsOrdinaryUser user;
        read = ReadRegularFile(native(path()), kMaxSize);
        saved = save(path(), "[2018/07/10]\nKIROKU=60.5\n");
    }
    searchable();

    const QString expected = described(FileError{FileError::Cause(cause), error});
    QCOMPARE(read.state, RegularFileContents::State::Unreadable);
    QCOMPARE(described(read.error), expected);
    QCOMPARE(described(saved), expected);
    QCOMPARE(obstacleAt(path()), placed);
    QCOMPARE(entriesOf(folder()), entries);
    QVERIFY(!QFile::exists(path(QStringLiteral("records"))));
}

void FileAccessTest::aFileOfAnySizeOverTheLimitIsTooLarge_data()
{
    QTest::addColumn<qint64>("size");

    QTest::newRow("64 MiB and a byte") << kMaxSize + 1;
    // Past what a 32-bit off_t holds (armhf, i386), and what it would wrap to a byte.
    QTest::newRow("2 GiB and a byte") << (qint64(2) << 30) + 1;
    QTest::newRow("4 GiB and a byte") << (qint64(4) << 30) + 1;
}

// The cause is the size, on every machine: not an error of the system's calls.
void FileAccessTest::aFileOfAnySizeOverTheLimitIsTooLarge()
{
    QFETCH(qint64, size);
    {
        QFile file(path()); // sparse, so that it takes no room
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    }
    const QString tooLarge = described(FileError::of(FileError::Cause::TooLarge));
    QCOMPARE(described(ReadRegularFile(native(path()), kMaxSize).error), tooLarge);
    QCOMPARE(described(save(path(), "[2018/07/10]\nKIROKU=60.5\n")), tooLarge);
    QCOMPARE(QFileInfo(path()).size(), size);
}

// Anyone who may read the folder may flock() it, also who may not save there: that holds a save
// up for a moment only.
void FileAccessTest::aReadersFlockOnTheFolderDoesNotStopTheSave()
{
    writeFile(path(), "[a]\nKIROKU=1\n");
    const FileDescriptor reader(::open(native(folder()), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QCOMPARE(::flock(reader.get(), LOCK_EX), 0);

    QElapsedTimer took;
    took.start();
    QCOMPARE(described(save(path(), "[a]\nKIROKU=2\n")), kNoError);
    qInfo("saved after %lld ms", took.elapsed());
    QCOMPARE(readFile(path()), QByteArray("[a]\nKIROKU=2\n"));
}

void FileAccessTest::somethingElseAtTheLocksNameIsRefusedAndKept_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<uint>("fileType"); // as NotALock names it

    // Also what an older build of the program left behind.
    QTest::newRow("a folder") << QStringLiteral("folder") << uint(S_IFDIR);
    QTest::newRow("a FIFO") << QStringLiteral("fifo") << uint(S_IFIFO);
    QTest::newRow("a symlink to a lock file") << QStringLiteral("link") << uint(S_IFLNK);
    QTest::newRow("a file that holds no holder") << QStringLiteral("file") << uint(S_IFREG);
}

// What the program did not make at the lock file's name fails the lock at once, with what it is,
// and stays where it is.
void FileAccessTest::somethingElseAtTheLocksNameIsRefusedAndKept()
{
    QFETCH(QString, planted);
    QFETCH(uint, fileType);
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

    const FileDescriptor dir(openFolder(folder()));
    LockFile lockFile;
    QElapsedTimer took;
    took.start();
    const auto error = lockFile.lock(dir.get(), native(kFileName) + ".lock",
                                     std::chrono::steady_clock::now() + std::chrono::seconds(60));
    qInfo("failed after %lld ms", took.elapsed());
    QVERIFY(error);
    QCOMPARE(error->cause, FileError::Cause::NotALock);
    QCOMPARE(uint(error->fileType), fileType);
    struct stat after;
    QCOMPARE(::lstat(native(lock), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
}

// A copy killed while it held the lock leaves its lock file: one of this machine's is taken over
// at once, well before a lock of a holder that cannot be told apart would be.
void FileAccessTest::aLockLeftByAGoneHolderIsTakenOver()
{
    const FileDescriptor dir(openFolder(folder()));
    const QByteArray name = native(kFileName) + ".lock";
    LockFile fresh;
    QCOMPARE(described(fresh.lock(dir.get(), name, beforeStale())), kNoError);
    QVERIFY(!fresh.tookOver());
    fresh.release();
    const QByteArray left = leaveLockOfAGoneCopy(folder(), name);
    QVERIFY(!left.isEmpty());

    LockFile lockFile;
    QCOMPARE(described(lockFile.lock(dir.get(), name, beforeStale())), kNoError);
    QVERIFY(lockFile.tookOver());
    QVERIFY(lockFile.stillHeld());
    QVERIFY(readFile(path() + QStringLiteral(".lock")) != left);
    lockFile.release();
    QCOMPARE(entriesOf(folder()), QStringList());
}

// Nothing tells from here whether a copy on another machine is gone, and its save may take seconds
// on a slow network mount: its lock is taken over only once its line has stayed the same for ten
// seconds, counted again from each change, and soon after that.
void FileAccessTest::anotherMachinesLockIsTakenOverOnlyOnceItHasStayedTheSame()
{
    constexpr std::chrono::milliseconds kTrusted(10000);
    const FileDescriptor dir(openFolder(folder()));
    const QByteArray name = native(kFileName) + ".lock";
    const QString lock = path() + QStringLiteral(".lock");
    const auto holderAt = [](const char *time) {
        return "elsewhere 0d8b7bd6-boot 4026531836 4242 1234 " + QByteArray(time) + '\n';
    };
    writeFile(lock, holderAt("1530000000.0"));

    // Its holder saves again partway: a new line, made whole at once. Then a wait that ends
    // seconds before the new line has stayed the same long enough, and one that goes on well
    // after that.
    const auto waitedFrom = std::chrono::steady_clock::now();
    bool renewed = false;
    std::thread savedAgain([&] {
        std::this_thread::sleep_for(kTrusted * 2 / 5);
        QFile next(path(QStringLiteral("next")));
        renewed = next.open(QIODevice::WriteOnly) && next.write(holderAt("1530000002.5")) > 0 &&
                  next.flush() && ::rename(native(next.fileName()), native(lock)) == 0;
    });
    LockFile early;
    const auto error = early.lock(dir.get(), name, waitedFrom + kTrusted * 11 / 10);
    savedAgain.join();
    QVERIFY(renewed);
    QCOMPARE(described(error), described(FileError::of(FileError::Cause::Busy)));
    QCOMPARE(readFile(lock), holderAt("1530000002.5"));

    LockFile late;
    QCOMPARE(described(late.lock(dir.get(), name, std::chrono::steady_clock::now() + kTrusted * 2)),
             kNoError);
    QVERIFY(late.tookOver());
    QVERIFY(readFile(lock).contains(' ' + QByteArray::number(::getpid()) + ' '));
    late.release();
    QCOMPARE(entriesOf(folder()), QStringList());
}

void FileAccessTest::aTemporaryLeftByAKilledSaveIsReplaced_data()
{
    QTest::addColumn<bool>("asSymlink");

    QTest::newRow("a whole copy") << false;
    QTest::newRow("a symlink planted in its place") << true;
}

void FileAccessTest::aTemporaryLeftByAKilledSaveIsReplaced()
{
    QFETCH(bool, asSymlink);
    writeFile(path(), "[a]\nKIROKU=1\n");
    // A killed save leaves its lock file beside what it wrote; the next save takes it over.
    QVERIFY(!leaveLockOfAGoneCopy(folder(), native(kFileName) + ".lock").isEmpty());
    const QString temporary = path() + QStringLiteral(".tmp");
    const QString target = path(QStringLiteral("elsewhere"));
    writeFile(target, "mine");
    if (asSymlink)
        QCOMPARE(::symlink(native(target), native(temporary)), 0);
    else
        writeFile(temporary, "[a]\nKIROKU=9\n");

    QCOMPARE(described(save(path(), "[a]\nKIROKU=2\n")), kNoError);
    QCOMPARE(readFile(path()), QByteArray("[a]\nKIROKU=2\n"));
    QCOMPARE(readFile(target), QByteArray("mine"));
    QCOMPARE(entriesOf(folder()), (QStringList{QStringLiteral("elsewhere"), kFileName}));
}

void FileAccessTest::writeKeepsPermissions()
{
    writeFile(path(), "[a]\nKIROKU=1\n");
    for (const mode_t mode : {0640, 0600, 0666, 02644}) {
        QCOMPARE(::chmod(native(path()), mode), 0);
        QCOMPARE(described(save(path(), "[a]\nKIROKU=" + QByteArray::number(mode) + '\n')),
                 kNoError);
        struct stat status;
        QCOMPARE(::stat(native(path()), &status), 0);
        QCOMPARE(status.st_mode & 07777, mode);
    }
}

void FileAccessTest::rootKeepsAnotherUsersOwnership()
{
    if (!runningAsRoot())
        QSKIP("needs root");
    giveFolderToOrdinaryUser();
    writeFile(path(), "[a]\nKIROKU=1\n");
    QCOMPARE(::chown(native(path()), kOtherUser, kOtherGroup), 0);
    QCOMPARE(::chmod(native(path()), 0600), 0);

    QCOMPARE(described(save(path(), "[a]\nKIROKU=2\n")), kNoError);
    struct stat status;
    QCOMPARE(::stat(native(path()), &status), 0);
    QCOMPARE(status.st_uid, kOtherUser);
    QCOMPARE(status.st_gid, kOtherGroup);
    QCOMPARE(status.st_mode & 07777, mode_t(0600));
    AsOrdinaryUser user;
    QCOMPARE(ReadRegularFile(native(path()), kMaxSize).bytes, QByteArray("[a]\nKIROKU=2\n"));
}

// An ordinary user who may write root's file but not give a new one root's ownership.
void FileAccessTest::anOwnerThatCannotBeKeptFailsTheSave()
{
    if (!runningAsRoot())
        QSKIP("needs root to make a file of root's that others may write");
    giveFolderToOrdinaryUser();
    const QByteArray old = "[a]\nKIROKU=1\n";
    writeFile(path(), old);
    QCOMPARE(::chmod(native(path()), 0666), 0);

    std::optional<FileError> error;
    {
        AsOrdinaryUser user;
        error = save(path(), "[a]\nKIROKU=2\n");
    }
    QCOMPARE(described(error), described(FileError{FileError::Cause::System, EPERM}));
    QCOMPARE(readFile(path()), old);
    struct stat status;
    QCOMPARE(::stat(native(path()), &status), 0);
    QCOMPARE(status.st_uid, uid_t(0));
    QCOMPARE(entriesOf(folder()), QStringList{kFileName});
}

// The save replaces the name it was given; another name of the same file keeps it as it was.
void FileAccessTest::aHardLinkKeepsTheOldRecords()
{
    const QByteArray old = "[a]\nKIROKU=1\n";
    writeFile(path(), old);
    const QString other = path(QStringLiteral("backup.ini"));
    QCOMPARE(::link(native(path()), native(other)), 0);

    QCOMPARE(described(save(path(), "[a]\nKIROKU=2\n")), kNoError);
    QCOMPARE(readFile(path()), QByteArray("[a]\nKIROKU=2\n"));
    QCOMPARE(readFile(other), old);
}

void FileAccessTest::aSymlinkedFileStaysALink()
{
    QVERIFY(QDir(folder()).mkdir(QStringLiteral("records")));
    const QString target = path(QStringLiteral("records/mine.ini"));
    writeFile(target, "[a]\nKIROKU=1\n");
    QCOMPARE(::symlink("records/mine.ini", native(path())), 0);

    QCOMPARE(described(save(path(), "[a]\nKIROKU=2\n")), kNoError);
    QCOMPARE(QFileInfo(path()).symLinkTarget(), target);
    QCOMPARE(readFile(target), QByteArray("[a]\nKIROKU=2\n"));
    QCOMPARE(entriesOf(path(QStringLiteral("records"))), QStringList{QStringLiteral("mine.ini")});
    QCOMPARE(entriesOf(folder()), (QStringList{QStringLiteral("records"), kFileName}));
}

void FileAccessTest::underTheLockTheNameIsLookedAtAgainInItsFolder_data()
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
void FileAccessTest::underTheLockTheNameIsLookedAtAgainInItsFolder()
{
    QFETCH(bool, throughLink);
    QFETCH(QString, change);
    QFETCH(int, kind);
    QFETCH(int, cause);
    QFETCH(int, error);
    writeFile(path(), "[a]\nKIROKU=1\n");
    const QString link = path(QStringLiteral("link.ini"));
    QCOMPARE(::symlink(native(kFileName), native(link)), 0);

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
        QVERIFY(!ReadOpenFile(entry.file.get(), entry.status.st_size, kMaxSize, &read));
        QCOMPARE(read, QByteArray("[a]\nKIROKU=2\n"));
    }
}

void FileAccessTest::aSymlinkIsFollowedOnlyForItsOwnerOrTheFolders_data()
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
void FileAccessTest::aSymlinkIsFollowedOnlyForItsOwnerOrTheFolders()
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

    const FolderEntry found = FindEntry(native(path()));
    const QByteArray saved = "[2018/07/10]\nKIROKU=60.5\n";
    if (followed) {
        QCOMPARE(found.kind, FolderEntry::Kind::RegularFile);
        QCOMPARE(ReadRegularFile(native(path()), kMaxSize).bytes, old);
        QCOMPARE(described(save(path(), saved)), kNoError);
        QCOMPARE(readFile(target), saved);
    } else {
        const QString untrusted = described(FileError::of(FileError::Cause::UntrustedLink));
        QCOMPARE(found.kind, FolderEntry::Kind::Unusable);
        QCOMPARE(described(found.error), untrusted);
        QCOMPARE(described(ReadRegularFile(native(path()), kMaxSize).error), untrusted);
        QCOMPARE(described(save(path(), saved)), untrusted);
        QCOMPARE(readFile(target), old);
    }
    QVERIFY(QFileInfo(path()).isSymLink());
    QCOMPARE(entriesOf(path(QStringLiteral("private"))), QStringList{QStringLiteral("secret.ini")});
}

// A file shared with one named user: the save keeps that user's access, widens nobody's (the
// group bits are the ACL's mask) and keeps a user attribute.
void FileAccessTest::aSaveKeepsTheAclAndExtendedAttributes()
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

    QCOMPARE(described(save(path(), "[a]\nKIROKU=2\n")), kNoError);

    QCOMPARE(acl({QStringLiteral("--omit-header"), QStringLiteral("--numeric")}), before);
    struct stat status;
    QCOMPARE(::stat(native(path()), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0660));
    char value[8] = {};
    QCOMPARE(::getxattr(native(path()), attribute, value, sizeof value), ssize_t(4));
    QCOMPARE(QByteArray(value), QByteArray("kept"));
    if (runningAsRoot()) {
        AsOrdinaryUser namedInTheAcl;
        QCOMPARE(ReadRegularFile(native(path()), kMaxSize).bytes, QByteArray("[a]\nKIROKU=2\n"));
    }
}

// On a file system with room for the old file but not for its new copy beside it.
void FileAccessTest::aFullDiskFailsTheSave()
{
    if (!runningAsRoot())
        QSKIP("needs root to mount a small file system");
    const QString disk = path(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(disk));
    QCOMPARE(::mount("tmpfs", native(disk), "tmpfs", 0, "size=64k"), 0);
    const auto unmount = qScopeGuard([&] { ::umount(native(disk)); });

    const QString file = disk + QStringLiteral("/") + kFileName;
    QByteArray old = "; fifty years\n";
    for (int day = 0; old.size() < 40000; ++day)
        old += "[day" + QByteArray::number(day) + "]\nKIROKU=60.5\n";
    writeFile(file, old);

    const QString diskFull = described(FileError{FileError::Cause::System, ENOSPC});
    QCOMPARE(described(save(file, old + "[day]\nKIROKU=61\n")), diskFull);
    QCOMPARE(readFile(file), old);
    QCOMPARE(entriesOf(disk), QStringList{kFileName});

    // With no room at all, no file is created either.
    QVERIFY(QFile::remove(file));
    QFile filler(disk + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    while (filler.write(QByteArray(4096, 'x')) > 0) {
    }
    QCOMPARE(described(save(file, "[day]\nKIROKU=61\n")), diskFull);
    QCOMPARE(entriesOf(disk), QStringList{QStringLiteral("filler")});
}

QTEST_GUILESS_MAIN(FileAccessTest)
#include "tst_fileaccess.moc"
