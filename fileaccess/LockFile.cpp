#include "fileaccess/LockFile.h"

#include "fileaccess/FileDescriptor.h"
#include "fileaccess/NfsViews.h"
#include "fileaccess/RetryWhileBusy.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Long enough not to keep a slow mount busy with look-ups, short beside a save.
constexpr std::chrono::milliseconds kPollInterval(10);
// Ample for one line of a few names and numbers.
constexpr qsizetype kMaxHolderSize = 1024;

// Time since boot that goes on while the machine sleeps: a copy whose laptop was suspended
// while it held the lock must count that sleep, in which other machines may have taken it over.
std::chrono::nanoseconds sinceBoot()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

QByteArray firstLineOf(const char *path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readLine(kMaxHolderSize).trimmed() : QByteArray();
}

// The start of a process, in clock ticks since boot: with its number, it names one process.
QByteArray startOf(const QByteArray &pid)
{
    const QByteArray stat = firstLineOf(("/proc/" + pid + "/stat").constData());
    // The fields after the name, which may hold blanks and parentheses itself.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 19 ? fields.at(19) : QByteArray();
}

// qemu-user answers a process's own stat with a start of its own making, a tick or so after the
// kernel's, so a second's difference is allowed: a number cannot come round again that soon.
bool sameStart(const QByteArray &seen, const QByteArray &written)
{
    bool seenIsNumber = false, writtenIsNumber = false;
    const qint64 difference = seen.toLongLong(&seenIsNumber) - written.toLongLong(&writtenIsNumber);
    return seenIsNumber && writtenIsNumber && qAbs(difference) <= ::sysconf(_SC_CLK_TCK);
}

QByteArray pidNamespace()
{
    struct stat status;
    return ::stat("/proc/self/ns/pid", &status) == 0 ? QByteArray::number(quint64(status.st_ino))
                                                     : QByteArray();
}

// "host boot namespace pid start": what tells a holder on this machine that is gone. It stays the
// same for the life of a process, so each thread asks for it once (again in a forked child, whose
// number is its own).
struct ThisProcess {
    QByteArray machine; // "host boot namespace"
    QByteArray pid;
    QByteArray holder; // the machine, the pid and its start
};

const ThisProcess &thisProcess()
{
    static thread_local ThisProcess known;
    const QByteArray pid = QByteArray::number(::getpid());
    if (known.pid != pid) {
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        known.machine = QByteArray(host) + ' ' + firstLineOf("/proc/sys/kernel/random/boot_id") +
                        ' ' + pidNamespace();
        known.pid = pid;
        known.holder = known.machine + ' ' + pid + ' ' + startOf(pid);
    }
    return known;
}

// The holder's line for this copy; its time makes each lock's line its own, so that a waiter can
// tell one long hold from many short ones.
QByteArray holderLine()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return thisProcess().holder + ' ' + QByteArray::number(now.tv_sec) + '.' +
           QByteArray::number(now.tv_nsec) + '\n';
}

// Whether line is one that holderLine() writes: "host boot namespace pid start
// seconds.nanoseconds".
bool isHolderLine(const QByteArray &line)
{
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.size() != 6)
        return false;
    bool isProcess = false;
    fields.at(3).toULongLong(&isProcess);
    return isProcess && fields.at(5).contains('.');
}

enum class Holder { Alive, Gone, Unknown };

// A holder of this machine, seen from this process's namespace, is alive exactly while its
// process is; of any other, nothing can be told from here. This process saves one file at a
// time, so a lock naming it is one it could not remove after an earlier save.
Holder holderState(const QByteArray &line)
{
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.size() < 5 || thisProcess().machine.split(' ') != fields.mid(0, 3))
        return Holder::Unknown;
    if (fields.at(3) == thisProcess().pid)
        return Holder::Gone;
    return sameStart(startOf(fields.at(3)), fields.at(4)) ? Holder::Alive : Holder::Gone;
}

// The holder's line, or an empty one when the file is gone or cannot be read. Through NFS the
// line is read from the server (O_DIRECT), and a lock file that the server names no more is none
// (nullopt): the client held an old name (NfsViews.h), so the folder is read anew.
std::optional<QByteArray> readHolder(int folder, const QByteArray &name, bool onNfs)
{
    const FileDescriptor file(
        ::openat(folder, name.constData(),
                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (onNfs ? O_DIRECT : 0)));
    if (!file.isOpen())
        return QByteArray();
    if (onNfs && NamedNoMoreOnServer(file.get())) {
        ReadFolderAnew(folder);
        return std::nullopt;
    }
    QByteArray line(kMaxHolderSize, Qt::Uninitialized);
    const ssize_t got = ::pread(file.get(), line.data(), size_t(line.size()), 0);
    line.truncate(got < 0 ? 0 : got);
    return line;
}

// The lock file made and holding line, or why not: nameTaken where something stands at the name
// (EEXIST; sshfs answers EPERM where the server found it taken, and what stands there says).
struct MadeLockFile {
    FileDescriptor file;
    FileError error;
    bool nameTaken = false;
};

MadeLockFile makeLockFile(int folder, const QByteArray &name, const QByteArray &line)
{
    MadeLockFile made;
    made.file = FileDescriptor(::openat(
        folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!made.file.isOpen()) {
        made.error = FileError::fromErrno();
        made.nameTaken = made.error.error == EEXIST || made.error.error == EPERM;
        return made;
    }
    // Readable for other users' copies whatever made the mode narrower: this process's umask, a
    // folder's default ACL or, behind a network mount, the server's umask. The mode the file was
    // made with shows which; a file system that keeps no modes shows the file readable anyway.
    struct stat status;
    if (::fstat(made.file.get(), &status) == 0 && (status.st_mode & 0444) != 0444)
        ::fchmod(made.file.get(), 0644);
    const ssize_t written = ::write(made.file.get(), line.constData(), size_t(line.size()));
    if (written == line.size())
        return made;
    if (written >= 0)
        errno = ENOSPC; // a write that takes less: no room left
    made.error = FileError::fromErrno();
    made.file = FileDescriptor();
    ::unlinkat(folder, name.constData(), 0);
    return made;
}

// What stands at the lock's name once it could not be made; there is false when it has gone
// meanwhile, or stood only in an NFS client's old view.
struct Standing {
    bool there = false;
    struct stat status {};
    QByteArray line;
};

// The error that ends the wait at once, if any: the name refused for another reason than a lock
// standing there, or something there that a copy of this program did not make. A folder, a FIFO,
// a link (an older build made a folder) or a file that holds no holder's line is named at once
// and left alone.
std::optional<FileError> lookAtStanding(int folder, const QByteArray &name, bool onNfs,
                                        const FileError &notMade, Standing *standing)
{
    standing->there =
        ::fstatat(folder, name.constData(), &standing->status, AT_SYMLINK_NOFOLLOW) == 0;
    if (!standing->there) {
        if (errno != ENOENT || notMade.error != EEXIST)
            return notMade;
        return std::nullopt;
    }
    const std::optional<QByteArray> line = readHolder(folder, name, onNfs);
    standing->there = line.has_value();
    if (!standing->there)
        return std::nullopt;
    standing->line = *line;
    if (!S_ISREG(standing->status.st_mode) ||
        !(standing->line.isEmpty() || isHolderLine(standing->line)))
        return FileError::notALock(standing->status.st_mode & S_IFMT);
    return std::nullopt;
}

enum class Removal { Removed, AlreadyGone, Refused, Kept };

// Removes a lock left at name, only while it still holds the line that was judged, so that one
// another waiter has just taken over and made anew stays.
Removal removeLeft(int folder, const QByteArray &name, bool onNfs, const QByteArray &line)
{
    if (readHolder(folder, name, onNfs) != line)
        return Removal::Kept;
    if (RemoveName(folder, name.constData()) == 0)
        return Removal::Removed;
    if (errno == ENOENT)
        return Removal::AlreadyGone;
    return errno == EPERM || errno == EACCES ? Removal::Refused : Removal::Kept;
}

} // namespace

LockFile::~LockFile()
{
    release();
}

std::optional<FileError> LockFile::lock(int folder, const QByteArray &name,
                                        std::chrono::steady_clock::time_point deadline)
{
    release();
    m_tookOver = false;
    m_onNfs = OnNfs(folder);
    const QByteArray line = holderLine();
    QByteArray seen; // the other holder's line, as first seen at seenSince
    auto seenSince = std::chrono::steady_clock::now();
    for (;;) {
        const auto attempted = sinceBoot();
        MadeLockFile made = makeLockFile(folder, name, line);
        if (made.file.isOpen()) {
            hold(folder, name, std::move(made.file), line, attempted);
            return std::nullopt;
        }
        if (!made.nameTaken)
            return made.error;
        Standing standing;
        if (const auto error = lookAtStanding(folder, name, m_onNfs, made.error, &standing))
            return error;

        const auto now = std::chrono::steady_clock::now();
        if (standing.line != seen) {
            seen = standing.line;
            seenSince = now;
        }
        const Holder holder = holderState(standing.line);
        if (standing.there && (holder == Holder::Gone ||
                               (holder == Holder::Unknown && now - seenSince >= kStaleAfter))) {
            switch (removeLeft(folder, name, m_onNfs, standing.line)) {
            case Removal::Removed:
                m_tookOver = true;
                continue;
            case Removal::AlreadyGone:
                continue;
            case Removal::Refused:
                // In a sticky folder only the copy's own user may remove it.
                if (standing.status.st_uid != ::geteuid())
                    return FileError::lockOf(standing.status.st_uid);
                break;
            case Removal::Kept:
                break;
            }
        }
        if (now >= deadline)
            return FileError::of(FileError::Cause::Busy);
        if (standing.there)
            std::this_thread::sleep_for(kPollInterval);
    }
}

void LockFile::hold(int folder, const QByteArray &name, FileDescriptor file, const QByteArray &line,
                    std::chrono::nanoseconds madeAt)
{
    m_folder = folder;
    m_name = name;
    // Left open until the save asks whether it still holds the lock: through a network mount the
    // write is sent at once, and a close here would wait for its answer.
    m_file = std::move(file);
    m_holder = line;
    m_madeAt = madeAt;
}

// Another copy takes the lock over only once its holder is gone from this machine (this one is
// not) or after seeing it unchanged for kStaleAfter, which cannot have passed before half of it has
// here, a suspended machine's sleep counted: until then the file is still this copy's, and saying
// so needs no look at it.
bool LockFile::stillHeld()
{
    // Closed first, so that a mount that keeps writes until the close shows the line, and long
    // before the file is removed: FUSE moves a file that is still open aside when it is removed
    // (.fuse_hiddenNNNN), and through a network mount the close takes effect a little later.
    m_file = FileDescriptor();
    if (m_folder < 0)
        return false;
    return sinceBoot() - m_madeAt < kStaleAfter / 2 ||
           readHolder(m_folder, m_name, m_onNfs) == m_holder;
}

void LockFile::release()
{
    if (stillHeld())
        RemoveName(m_folder, m_name.constData());
    m_folder = -1;
    m_holder.clear();
}
