#include "SaveLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Another copy holds the lock for a millisecond or so.
constexpr std::chrono::milliseconds kPollInterval(1);

} // namespace

SaveLock::SaveLock(const QByteArray &fileName)
    : m_lockPath(fileName + ".lock")
{}

SaveLock::~SaveLock()
{
    if (m_descriptor < 0)
        return;
    // Removed while still held: a copy waiting on this file finds it gone and starts over.
    ::unlink(m_lockPath.constData());
    ::close(m_descriptor);
}

SaveLock::Outcome SaveLock::tryLock(std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int descriptor = -1;
        switch (openLockFile(&descriptor)) {
        case Opened::File:
            break;
        case Opened::Retry:
            if (std::chrono::steady_clock::now() >= deadline)
                return Outcome::CannotCreate;
            continue;
        case Opened::NotARegularFile:
            return Outcome::NotARegularFile;
        case Opened::CannotCreate:
            return Outcome::CannotCreate;
        }

        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            if (stillNamesTheLockFile(descriptor)) {
                m_descriptor = descriptor;
                return Outcome::Locked;
            }
            ::close(descriptor);
            continue;
        }
        const int error = errno;
        ::close(descriptor);
        if (error != EWOULDBLOCK && error != EINTR)
            return Outcome::CannotCreate;
        if (std::chrono::steady_clock::now() >= deadline)
            return Outcome::Busy;
        std::this_thread::sleep_for(kPollInterval);
    }
}

// Opened for reading only, which is all flock() needs, so that a lock file left by a killed
// copy of another user stays usable; never through a symlink.
SaveLock::Opened SaveLock::openLockFile(int *descriptor) const
{
    const char *path = m_lockPath.constData();
    struct stat named;
    if (::lstat(path, &named) == 0 && !S_ISREG(named.st_mode))
        return Opened::NotARegularFile;

    *descriptor = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (*descriptor < 0 && errno == ENOENT) {
        *descriptor = ::open(path, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (*descriptor >= 0) {
            // Whatever the umask, copies run by other users can lock it too.
            ::fchmod(*descriptor, 0644);
        } else if (errno == EEXIST) {
            return Opened::Retry; // another copy made it first
        }
    }
    if (*descriptor < 0) {
        if (errno == ELOOP)
            return Opened::NotARegularFile;
        // A lock file this user may not open holds nothing and is replaced.
        if ((errno == EACCES || errno == EPERM) && ::unlink(path) == 0)
            return Opened::Retry;
        return Opened::CannotCreate;
    }

    struct stat opened;
    if (::fstat(*descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(*descriptor);
        return Opened::NotARegularFile;
    }
    return Opened::File;
}

// The copy that held the lock before may have removed the file after this one opened it.
bool SaveLock::stillNamesTheLockFile(int descriptor) const
{
    struct stat opened;
    struct stat named;
    return ::fstat(descriptor, &opened) == 0 && ::lstat(m_lockPath.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}
