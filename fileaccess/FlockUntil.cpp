#include "fileaccess/FlockUntil.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace {

// How often a wait for flock() looks at its deadline.
constexpr std::chrono::milliseconds kWakeInterval(20);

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

} // namespace

Flock FlockUntil(int file, std::chrono::steady_clock::time_point deadline)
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
