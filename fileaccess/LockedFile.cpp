#include "fileaccess/LockedFile.h"

#include "fileaccess/SaveTemporaries.h"
#include "fileaccess/TurnTakingMounts.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace {

// How often a wait for flock() looks at its deadline.
constexpr std::chrono::milliseconds kWakeInterval(20);
// How long a copy queues behind the folder's flock() before it looks at the lock file alone:
// longer than a save takes on a local disk, short beside the wait for the lock file.
constexpr std::chrono::milliseconds kQueueWait(1000);

enum class Flock { Locked, TimedOut, Unsupported };

void ignoreWakeUp(int) {}

// Interrupts a blocking call of this thread every kWakeInterval while it lives: a signal whose
// handler does nothing, installed without SA_RESTART, so that the call returns EINTR and its
// caller can look at the clock. A period rather than one shot, so that a signal that comes just
// before the call cannot leave it waiting for good.
class WakeUps {
public:
    WakeUps()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            struct sigaction action {};
            action.sa_handler = ignoreWakeUp;
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGRTMIN, &action, nullptr);
        });
        struct sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = SIGRTMIN;
        event._sigev_un._tid = ::gettid();
        const long interval = std::chrono::nanoseconds(kWakeInterval).count();
        const struct itimerspec period {
            {0, interval}, { 0, interval }
        };
        m_armed = ::timer_create(CLOCK_MONOTONIC, &event, &m_timer) == 0;
        if (m_armed && ::timer_settime(m_timer, 0, &period, nullptr) != 0) {
            ::timer_delete(m_timer);
            m_armed = false;
        }
    }
    ~WakeUps()
    {
        if (m_armed)
            ::timer_delete(m_timer);
    }
    WakeUps(const WakeUps &) = delete;
    WakeUps &operator=(const WakeUps &) = delete;

    bool armed() const { return m_armed; }

private:
    timer_t m_timer{};
    bool m_armed = false;
};

Flock flockUntil(int file, std::chrono::steady_clock::time_point deadline)
{
    if (::flock(file, LOCK_EX | LOCK_NB) == 0)
        return Flock::Locked;
    if (errno != EWOULDBLOCK)
        return Flock::Unsupported;
    const WakeUps wakeUps;
    if (!wakeUps.armed())
        return Flock::TimedOut;
    while (::flock(file, LOCK_EX) != 0) {
        if (errno != EINTR)
            return Flock::Unsupported;
        if (std::chrono::steady_clock::now() >= deadline)
            return Flock::TimedOut;
    }
    return Flock::Locked;
}

} // namespace

std::optional<FileError> LockedFile::lock(const QByteArray &path, std::chrono::milliseconds wait)
{
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + wait;
    // Nothing of the file is opened while this copy waits: a Samba server will not let the copy
    // before it rename over a file that is open (EBUSY).
    m_entry = FindEntry(path);
    if (m_entry.kind == FolderEntry::Kind::Unusable)
        return m_entry.error;
    // Where the lock file cannot decide, nothing is made beside the file nor put in its place.
    if (!CanTakeTurns(m_entry.folder.get()))
        return FileError::of(FileError::Cause::LateView);
    // A folder that cannot be opened for reading (no read permission) has no queue. Anyone who
    // may read the folder may flock() it, also who may not save: one not let go soon is passed
    // by, and the lock file, which needs the folder's write permission, decides.
    m_queue = FileDescriptor(
        ::openat(m_entry.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (m_queue.isOpen() &&
        flockUntil(m_queue.get(), std::min(deadline, start + kQueueWait)) == Flock::TimedOut)
        m_queue = FileDescriptor();
    if (const auto error = m_lockFile.lock(m_entry.folder.get(), m_entry.name + ".lock", deadline))
        return error;
    // What copies that lost the lock left: see SaveTemporaries.h.
    RemoveTemporaries(m_entry.folder.get(), m_entry.name);

    // The copy that held the lock file may have replaced or made the file meanwhile, and through
    // a FUSE or network mount a descriptor opened before may still read a file that another view
    // has replaced. Under the lock file the name keeps what it now holds: opened anew, it reads
    // the file as it is. Only the name is looked at again, in the folder whose lock file this
    // copy holds, which is the folder the save goes to: the path to it is not looked up again.
    OpenEntryAgain(m_entry);
    if (m_entry.kind == FolderEntry::Kind::Unusable)
        return m_entry.error;
    return std::nullopt;
}

bool LockedFile::readyToReplace()
{
    m_entry.file = FileDescriptor();
    return m_lockFile.stillHeld();
}
