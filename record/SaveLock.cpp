#include "SaveLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Another copy holds the lock for a millisecond or so.
constexpr std::chrono::milliseconds kPollInterval(5);

} // namespace

SaveLock::SaveLock(const QString &fileName)
    : m_lockPath(QFile::encodeName(fileName + QStringLiteral(".lock")))
{}

SaveLock::~SaveLock()
{
    if (m_descriptor < 0)
        return;
    // Removed while still held: a copy waiting on this file finds it gone and starts over.
    ::unlink(m_lockPath.constData());
    ::close(m_descriptor);
}

bool SaveLock::tryLock(std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int descriptor = ::open(m_lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (descriptor < 0)
            return false;
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            if (stillNamesTheLockFile(descriptor)) {
                m_descriptor = descriptor;
                return true;
            }
            ::close(descriptor);
            continue;
        }
        const int error = errno;
        ::close(descriptor);
        if (error != EWOULDBLOCK && error != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

// The copy that held the lock before may have removed the file after this one opened it.
bool SaveLock::stillNamesTheLockFile(int descriptor) const
{
    struct stat opened;
    struct stat named;
    return ::fstat(descriptor, &opened) == 0 && ::stat(m_lockPath.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}
