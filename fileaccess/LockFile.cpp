#include "fileaccess/LockFile.h"

#include "fileaccess/FileDescriptor.h"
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

// The holder's line, or nothing when the file is gone or cannot be read.
QByteArray readHolder(int folder, const QByteArray &name)
{
    const FileDescriptor file(
        ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen())
        return QByteArray();
    QByteArray line(kMaxHolderSize, Qt::Uninitialized);
    const ssize_t got = ::pread(file.get(), line.data(), size_t(line.size()), 0);
    line.truncate(got < 0 ? 0 : got);
    return line;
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
    const QByteArray line = holderLine();
    QByteArray seen; // the other holder's line, as first seen at seenSince
    auto seenSince = std::chrono::steady_clock::now();
    for (;;) {
        const auto attempted = sinceBoot();
        FileDescriptor file(::openat(folder, name.constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (file.isOpen()) {
            m_folder = folder;
            m_name = name;
            // Readable for other users' copies whatever made the mode narrower: this process's
            // umask, a folder's default ACL or, behind a network mount, the server's umask. The
            // mode the file was made with shows which; a file system that keeps no modes shows
            // the file readable anyway.
            struct stat made;
            if (::fstat(file.get(), &made) == 0 && (made.st_mode & 0444) != 0444)
                ::fchmod(file.get(), 0644);
            const ssize_t written = ::write(file.get(), line.constData(), size_t(line.size()));
            if (written != line.size()) {
                if (written >= 0)
                    errno = ENOSPC; // a write that takes less: no room left
                const FileError error = FileError::fromErrno();
                file = FileDescriptor();
                ::unlinkat(folder, name.constData(), 0);
                m_folder = -1;
                return error;
            }
            // Left open until the save asks whether it still holds the lock: through a network
            // mount the write is sent at once, and a close here would wait for its answer.
            m_file = std::move(file);
            m_holder = line;
            m_madeAt = attempted;
            return std::nullopt;
        }
        // sshfs answers EPERM where the server found the name taken: what stands there says.
        // Any other refusal (no write permission, a read-only disk) is the save's cause.
        const FileError notMade = FileError::fromErrno();
        if (notMade.error != EEXIST && notMade.error != EPERM)
            return notMade;
        struct stat named;
        const bool standing = ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0;
        if (!standing && (errno != ENOENT || notMade.error != EEXIST))
            return notMade;
        // A folder, a FIFO or a link (an older build made a folder) or a file that holds no
        // holder's line was not made by a copy of this program: named at once and left alone.
        const QByteArray other = standing ? readHolder(folder, name) : QByteArray();
        if (standing && (!S_ISREG(named.st_mode) || !(other.isEmpty() || isHolderLine(other))))
            return FileError::notALock(named.st_mode & S_IFMT);

        const auto now = std::chrono::steady_clock::now();
        if (other != seen) {
            seen = other;
            seenSince = now;
        }
        // Removed only while it still is the one judged, so that a lock another waiter has
        // just taken over and made anew stays.
        const Holder holder = holderState(other);
        if (standing &&
            (holder == Holder::Gone ||
             (holder == Holder::Unknown && now - seenSince >= kStaleAfter)) &&
            readHolder(folder, name) == other) {
            if (RemoveName(folder, name.constData()) == 0) {
                m_tookOver = true;
                continue;
            }
            if (errno == ENOENT)
                continue;
            // In a sticky folder only the copy's own user may remove it.
            if ((errno == EPERM || errno == EACCES) && named.st_uid != ::geteuid())
                return FileError::lockOf(named.st_uid);
        }
        if (now >= deadline)
            return FileError::of(FileError::Cause::Busy);
        if (standing)
            std::this_thread::sleep_for(kPollInterval);
    }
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
    return sinceBoot() - m_madeAt < kStaleAfter / 2 || readHolder(m_folder, m_name) == m_holder;
}

void LockFile::release()
{
    if (stillHeld())
        RemoveName(m_folder, m_name.constData());
    m_folder = -1;
    m_holder.clear();
}
