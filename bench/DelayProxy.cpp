// ssh's ProxyCommand for a slow link on this machine: relays its standard input to a port on
// 127.0.0.1 and what comes back to its standard output, holding each chunk for a delay first, so
// that every round trip takes twice the delay more than on loopback.
//
//   delay_proxy PORT MICROSECONDS

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

bool writeAll(int to, const char *bytes, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(to, bytes, std::size_t(size));
        if (written <= 0)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

// Chunks read from one side, each written to the other once it has been held for the delay: a
// link whose latency is the delay, not one that waits a delay for each chunk in turn.
void relay(int from, int to, std::chrono::microseconds delay)
{
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::pair<Clock::time_point, std::vector<char>>> held;
    bool ended = false;
    std::thread writer([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            arrived.wait(lock, [&] { return ended || !held.empty(); });
            if (held.empty())
                return;
            auto [due, chunk] = std::move(held.front());
            held.pop_front();
            lock.unlock();
            std::this_thread::sleep_until(due);
            const bool written = writeAll(to, chunk.data(), ssize_t(chunk.size()));
            lock.lock();
            if (!written)
                return;
        }
    });
    std::vector<char> chunk(65536);
    for (ssize_t size; (size = ::read(from, chunk.data(), chunk.size())) > 0;) {
        const std::lock_guard<std::mutex> lock(mutex);
        held.emplace_back(Clock::now() + delay,
                          std::vector<char>(chunk.begin(), chunk.begin() + size));
        arrived.notify_one();
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        arrived.notify_one();
    }
    writer.join();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 2;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(std::atoi(argv[1])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0 ||
        ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return 1;
    const std::chrono::microseconds delay(std::atoi(argv[2]));
    std::thread toServer([&] {
        relay(STDIN_FILENO, server, delay);
        ::shutdown(server, SHUT_WR);
    });
    relay(server, STDOUT_FILENO, delay);
    // The server has closed: ssh is done with the link, whatever it still sends.
    std::_Exit(0);
}
