// startup_bench WINDOW FLOOR [RUNS]: starts the two programs in turn, RUNS times each, and
// prints the median time from start to first paint and the peak resident memory of each.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Sample {
    double milliseconds;
    // Linux counts ru_maxrss in units of 1024 bytes, so the value can be printed as KiB without
    // conversion.
    long peakKilobytes;
};

// Runs the program with its standard output on a pipe and stops the clock once "painted" has
// arrived there, so the time includes fork and exec. A run that does not paint, or exits with a
// status other than 0, ends the whole benchmark rather than entering the medians.
Sample runOnce(const char *program)
{
    int out[2];
    if (pipe(out) != 0)
        std::exit(1);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        // execl returns only when it fails; _exit then ends the child without flushing stdio
        // buffers copied from the parent.
        execl(program, program, static_cast<char *>(nullptr));
        _exit(127);
    }
    // While the parent held this write end open, read could not report end of file for a child
    // that exits without painting, and the loop below would never end.
    close(out[1]);
    std::string said;
    char buffer[64];
    ssize_t got;
    // The word may come split over two reads, as "pai" and "nted", so all the output so far is
    // searched.
    while (said.find("painted") == std::string::npos &&
           (got = read(out[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, static_cast<std::size_t>(got));
    const auto painted = std::chrono::steady_clock::now();
    close(out[0]);

    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child; getrusage with RUSAGE_CHILDREN would give the
    // largest peak of all children waited for so far.
    wait4(child, &status, 0, &usage);
    if (said.find("painted") == std::string::npos || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not paint\n", program);
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(painted - start).count(), usage.ru_maxrss};
}

template <typename T> T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    // Of an even count this takes the upper middle value: with 4 values, index 2, the third
    // smallest.
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_bench WINDOW FLOOR [RUNS]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 21;
    std::vector<double> windowTimes, floorTimes;
    std::vector<long> windowPeaks, floorPeaks;
    runOnce(argv[1]); // warms the file cache for both
    runOnce(argv[2]);
    for (int i = 0; i < runs; ++i) {
        // Taking turns spreads a drift in the machine's load over both programs.
        const Sample window = runOnce(argv[1]);
        const Sample floor = runOnce(argv[2]);
        windowTimes.push_back(window.milliseconds);
        windowPeaks.push_back(window.peakKilobytes);
        floorTimes.push_back(floor.milliseconds);
        floorPeaks.push_back(floor.peakKilobytes);
    }
    const double windowTime = median(windowTimes), floorTime = median(floorTimes);
    const long windowPeak = median(windowPeaks), floorPeak = median(floorPeaks);
    std::printf("start-up to first paint, median of %d runs each\n", runs);
    std::printf("%-8s %12s %16s\n", "", "time (ms)", "peak RSS (KiB)");
    std::printf("%-8s %12.1f %16ld\n", "window", windowTime, windowPeak);
    std::printf("%-8s %12.1f %16ld\n", "floor", floorTime, floorPeak);
    std::printf("%-8s %12.2f %16.2f\n", "ratio", windowTime / floorTime,
                double(windowPeak) / double(floorPeak));
    return 0;
}
