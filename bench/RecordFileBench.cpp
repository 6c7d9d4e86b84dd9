// The record file's two uses against their floors, on files of one year, ten years and
// 100,000 days: one history fill (the file read and 366 look-ups) against reading the file's
// bytes once, and one save against writing, flushing and renaming a file of the same size.

#include "DateKey.h"
#include "History.h"
#include "IniFile.h"
#include "RecordFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>

namespace {

const QDate kToday(2018, 7, 10);
const int kSizes[] = {365, 3650, 100000};

const RegionalSettings &settings()
{
    static const RegionalSettings japanese =
        RegionalSettings::fromLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    return japanese;
}

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A record file holding one record for each of the last `days` days.
QString recordFile(int days)
{
    const QString path = folder().filePath(QStringLiteral("setting-%1.ini").arg(days));
    if (!QFile::exists(path)) {
        QByteArray text;
        for (int i = days - 1; i >= 0; --i)
            text += "[" + DateKey(kToday.addDays(-i), settings()).toUtf8() +
                    "]\nKIROKU=" + QByteArray::number(60 + i % 100 / 10.0) + "\n";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            std::abort();
    }
    return path;
}

void History(benchmark::State &state)
{
    const QString path = recordFile(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadHistory(path, kToday, settings()));
}

void ReadFloor(benchmark::State &state)
{
    const QString path = recordFile(int(state.range(0)));
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            std::abort();
        benchmark::DoNotOptimize(file.readAll());
    }
}

void Save(benchmark::State &state)
{
    const QString path = recordFile(int(state.range(0)));
    const QString today = DateKey(kToday, settings());
    for (auto _ : state)
        TIniFile(path).WriteString(today, kRecordKey, QStringLiteral("60.5"));
}

void WriteFloor(benchmark::State &state)
{
    QFile source(recordFile(int(state.range(0))));
    if (!source.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray bytes = source.readAll();
    const QByteArray target = folder().filePath(QStringLiteral("floor.ini")).toLocal8Bit();
    const QByteArray temporary = target + ".tmp";
    for (auto _ : state) {
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
            ::fsync(fd) != 0 || ::close(fd) != 0 ||
            ::rename(temporary.constData(), target.constData()) != 0)
            std::abort();
    }
}

// Keeps each run's time per iteration for the table of ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
};

} // namespace

BENCHMARK(History)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadFloor)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Unit(benchmark::kMicrosecond);
BENCHMARK(Save)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteFloor)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Arg(kSizes[2])
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char *argv[])
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%8s %12s %12s %7s %12s %12s %7s\n", "days", "history µs", "read µs", "ratio",
                "save µs", "write µs", "ratio");
    for (int days : kSizes) {
        const auto time = [&](const char *name) {
            return reporter.nanoseconds[std::string(name) + "/" + std::to_string(days)];
        };
        std::printf("%8d %12.1f %12.1f %7.2f %12.1f %12.1f %7.2f\n", days, time("History"),
                    time("ReadFloor"), time("History") / time("ReadFloor"), time("Save"),
                    time("WriteFloor"), time("Save") / time("WriteFloor"));
    }
    return 0;
}
