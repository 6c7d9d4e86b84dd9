#include "fileaccess/FlockUntil.h"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// What the waiting thread tells the caller.
struct Wait {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Flock> result;
};

} // namespace

Flock FlockUntil(int file, std::chrono::steady_clock::time_point deadline)
{
    if (::flock(file, LOCK_EX | LOCK_NB) == 0)
        return Flock::Locked;
    if (errno != EWOULDBLOCK)
        return Flock::Unsupported;
    // A descriptor of the same open file: the lock it gets is the caller's, and it stays valid
    // however long the thread waits after the caller has given up and closed its own.
    const int waiting = ::fcntl(file, F_DUPFD_CLOEXEC, 0);
    if (waiting < 0)
        return Flock::TimedOut;
    const auto wait = std::make_shared<Wait>();
    const auto waitInTheKernel = [wait, waiting] {
        int locked;
        do {
            locked = ::flock(waiting, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        const Flock result = locked == 0 ? Flock::Locked : Flock::Unsupported;
        // Closing lets go of the lock only once the caller has closed its descriptor too, which
        // one that gave up has done or is about to.
        ::close(waiting);
        const std::lock_guard<std::mutex> lock(wait->mutex);
        wait->result = result;
        wait->done.notify_one();
    };
    try {
        std::thread(waitInTheKernel).detach();
    } catch (const std::system_error &) { // no thread to be had
        ::close(waiting);
        return Flock::TimedOut;
    }
    std::unique_lock<std::mutex> lock(wait->mutex);
    if (!wait->done.wait_until(lock, deadline, [&] { return wait->result.has_value(); }))
        return Flock::TimedOut;
    return *wait->result;
}
