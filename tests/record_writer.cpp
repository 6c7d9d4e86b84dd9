// Saves COUNT records into FILE, one section a save: [PREFIX0] KIROKU=0, [PREFIX1] KIROKU=1, ...
// Tests run it as a second copy of the program, and kill it at random moments. A save that
// fails is reported on standard error as "SECTION: message (cause)" and the next one is tried;
// at the end standard output says how many failed and how long the longest save took, its wait
// for the lock included.

#include "record/IniFile.h"
#include "record/RecordFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: record_writer FILE PREFIX COUNT\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    int failed = 0;
    std::chrono::steady_clock::duration longest{};
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const QString section = prefix + QString::number(i);
        try {
            TIniFile(file).WriteString(section, kRecordKey, QString::number(i));
        } catch (const EIniFileException &error) {
            std::fprintf(stderr, "%s: %s (%s)\n", qPrintable(section), error.what(),
                         qPrintable(error.cause()));
            ++failed;
        }
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
    }
    std::printf("failed %d longest-us %lld\n", failed,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(longest).count()));
    return failed ? 1 : 0;
}
