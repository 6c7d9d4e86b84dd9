// The record file's two uses against their peers and floors, on files of 1, 10 and 50 years and
// 100,000 days, each file read afresh at every fill:
//   history   the program's fill of the data page: today and the 365 days before it
//   QSettings Qt's INI reader, 366 value() calls, the same lines built
//   SQLite    a program that keeps its records in SQLite instead: a table of day and weight,
//             the day its primary key, opened read-only, one range query, the same lines built
//   floor     the least a reader of this text must do, written here as fast as we can: the
//             file reached through its folder's handle and looked at before it is opened (as
//             the reader of a user's file in a folder others may write must),
//             one read, one pass from "[" to "[" with the program's own byte search, the window's
//             values kept, the lines built, no allocation per line, no reading rules beyond
//             the exact form
// the splice of a new day into the text against memmem and an append, and one save against its
// floor, the least that gives the save's guarantees in plain POSIX calls (saveFloor), in a local
// folder and, as root where sshd and sshfs are, through sshfs over a link with a delay.
//
// The machine's speed drifts, so the contenders of a size run in turn, a batch each, for many
// rounds: each figure is the median of its batches, each ratio the median of its rounds' ratios.

#include "dates/DateKey.h"
#include "ini/FindByte.h"
#include "record/History.h"
#include "record/IniFile.h"
#include "record/RecordFile.h"
#include "testsupport/Shares.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps the compiler from dropping a result that nothing reads.
template <typename T> void keep(const T &value)
{
    asm volatile("" : : "g"(&value) : "memory");
}

const QDate kToday(2018, 7, 10);
const int kSizes[] = {365, 3650, 18262, 100000};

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

QByteArray weightOf(int daysAgo)
{
    return QByteArray::number(60 + daysAgo % 100 / 10.0);
}

// A record file holding one record for each of the last `days` days, oldest first.
QString recordFile(int days)
{
    const QString path = folder().filePath(QStringLiteral("setting-%1.ini").arg(days));
    if (!QFile::exists(path)) {
        QByteArray text;
        for (int i = days - 1; i >= 0; --i)
            text += "[" + DateKey(kToday.addDays(-i), settings()).toUtf8() +
                    "]\nKIROKU=" + weightOf(i) + "\n";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            std::abort();
    }
    return path;
}

// The same records in SQLite, the day as its Julian day number.
QByteArray database(int days)
{
    const QByteArray path =
        QFile::encodeName(folder().filePath(QStringLiteral("records-%1.sqlite").arg(days)));
    if (QFile::exists(QString::fromLocal8Bit(path)))
        return path;
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK ||
        sqlite3_exec(db,
                     "CREATE TABLE records (day INTEGER PRIMARY KEY, weight TEXT NOT NULL);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "INSERT INTO records VALUES (?, ?)", -1, &insert, nullptr) !=
            SQLITE_OK)
        std::abort();
    for (int i = days - 1; i >= 0; --i) {
        const QByteArray weight = weightOf(i);
        sqlite3_bind_int64(insert, 1, kToday.addDays(-i).toJulianDay());
        sqlite3_bind_text(insert, 2, weight.constData(), int(weight.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE || sqlite3_reset(insert) != SQLITE_OK)
            std::abort();
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_close(db);
    return path;
}

void appendLine(QString &history, QStringView key, QStringView value)
{
    if (!history.isEmpty())
        history.append(u'\n');
    history.append(key).append(u'\n').append(u"体重      ").append(value).append(u"kg");
}

std::function<QString()> history(int days)
{
    return [path = recordFile(days)] { return ReadHistory(path, kToday, settings()).text; };
}

std::function<QString()> qsettingsPeer(int days)
{
    return [path = recordFile(days)] {
        QSettings file(path, QSettings::IniFormat);
        QString history;
        for (QDate day = kToday.addDays(-kHistoryDaysBeforeToday); day <= kToday;
             day = day.addDays(1)) {
            const QString key = DateKey(day, settings());
            const QString value = file.value(key + QStringLiteral("/KIROKU"), "-1").toString();
            if (IsListed(value))
                appendLine(history, key, value);
        }
        return history;
    };
}

std::function<QString()> sqlitePeer(int days)
{
    return [path = database(days)] {
        sqlite3 *db = nullptr;
        sqlite3_stmt *query = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db,
                               "SELECT day, weight FROM records WHERE day BETWEEN ? AND ? "
                               "ORDER BY day",
                               -1, &query, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_bind_int64(query, 1, kToday.addDays(-kHistoryDaysBeforeToday).toJulianDay());
        sqlite3_bind_int64(query, 2, kToday.toJulianDay());
        QString history;
        QString key;
        while (sqlite3_step(query) == SQLITE_ROW) {
            const auto *weight = reinterpret_cast<const char *>(sqlite3_column_text(query, 1));
            const QString value = QString::fromUtf8(weight, sqlite3_column_bytes(query, 1));
            if (!IsListed(value))
                continue;
            key.truncate(0);
            AppendDateKey(key, QDate::fromJulianDay(sqlite3_column_int64(query, 0)), settings());
            appendLine(history, key, value);
        }
        sqlite3_finalize(query);
        sqlite3_close(db);
        return history;
    };
}

// Days since 1970-01-01 of a Gregorian date, in integer arithmetic (no calendar object).
constexpr qint64 daysFromCivil(int year, int month, int day)
{
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = int(year - era * 400);
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The floor knows the file's one form, "[yyyy/MM/dd]" at a line's start and "KIROKU=" on the
// next line, and nothing of the reading rules: it jumps from "[" to "[", tells the window's two
// years by their four bytes, turns only their dates into days of the window, from a table of
// its months, and keeps those days' values.
std::function<QString()> floor(int days)
{
    const QByteArray path = QFile::encodeName(recordFile(days));
    int firstYear = 0, firstMonth = 0, firstDay = 0;
    kToday.addDays(-kHistoryDaysBeforeToday).getDate(&firstYear, &firstMonth, &firstDay);
    const qint64 first = daysFromCivil(firstYear, firstMonth, firstDay);
    // The window's days lie in its first year and the next: a month's first day as a day of
    // the window, for those two years.
    std::array<qint64, 2 * 12 + 1> monthStarts{};
    for (int month = 1; month <= 24; ++month)
        monthStarts[month] =
            daysFromCivil(firstYear + (month - 1) / 12, (month - 1) % 12 + 1, 1) - first;
    // The two years' digits as they stand in the file, to be told apart from all others at once.
    std::array<std::uint32_t, 2> years{};
    for (int i = 0; i < 2; ++i)
        std::memcpy(&years[i], QByteArray::number(firstYear + i).constData(), 4);
    const QByteArray folderPath = path.left(path.lastIndexOf('/'));
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    return [=] {
        // Through the folder's handle, looked at before it is opened, as the reader must.
        const int folder = ::open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat named, status;
        if (folder < 0 || ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode))
            std::abort();
        const int fd =
            ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        ::close(folder);
        if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_ino != named.st_ino)
            std::abort();
        const std::size_t size = std::size_t(status.st_size);
        const std::unique_ptr<char[]> bytes(new char[size]); // not zeroed: read over at once
        if (::read(fd, bytes.get(), size) != status.st_size)
            std::abort();
        ::close(fd);

        std::array<std::pair<const char *, const char *>, kHistoryDaysBeforeToday + 1> values{};
        const char *const begin = bytes.get();
        const char *const end = begin + size;
        const auto digits = [](const char *p, int count) {
            int number = 0;
            for (int i = 0; i < count; ++i)
                number = number * 10 + (p[i] - '0');
            return number;
        };
        // Every "[" at a line's start opens "[yyyy/MM/dd]\n": the year is looked at first, the
        // rest only for the window's two years.
        for (const char *at = FindByte(begin, end, '['); at != end;) {
            const char *searchOn = at + 1;
            if ((at == begin || at[-1] == '\n') && end - at >= 21) {
                searchOn = at + 13; // past the header's line
                std::uint32_t year;
                std::memcpy(&year, at + 1, 4);
                const int yearOfWindow = year == years[0] ? 0 : year == years[1] ? 1 : -1;
                const int month = yearOfWindow < 0 ? 0 : digits(at + 6, 2);
                if (month >= 1 && month <= 12 && at[5] == '/' && at[8] == '/' && at[11] == ']' &&
                    at[12] == '\n') {
                    const qint64 day =
                        monthStarts[yearOfWindow * 12 + month] + digits(at + 9, 2) - 1;
                    if (day >= 0 && day <= kHistoryDaysBeforeToday && !values[day].first &&
                        std::memcmp(at + 13, "KIROKU=", 7) == 0) {
                        const char *valueEnd = FindByte(at + 20, end, '\n');
                        values[day] = {at + 20, valueEnd};
                        searchOn = valueEnd;
                    }
                }
            }
            at = FindByte(searchOn, end, '[');
        }

        QString history;
        history.reserve((kHistoryDaysBeforeToday + 1) * 24);
        char16_t key[] = u"0000/00/00";
        const auto write = [&](int at, int count, int number) {
            for (int i = at + count - 1; i >= at; --i, number /= 10)
                key[i] = char16_t(u'0' + number % 10);
        };
        int year = firstYear, month = firstMonth, dayOfMonth = firstDay;
        int monthLength = QDate(year, month, 1).daysInMonth();
        for (int day = 0; day <= kHistoryDaysBeforeToday; ++day) {
            const auto [start, stop] = values[day];
            if (start && stop != start && *start >= '0' && (*start != '0' || stop - start > 1)) {
                write(0, 4, year);
                write(5, 2, month);
                write(8, 2, dayOfMonth);
                if (!history.isEmpty())
                    history.append(u'\n');
                history.append(QStringView(key, 10)).append(u'\n').append(u"体重      ");
                history.append(QLatin1StringView(start, stop - start)).append(u"kg");
            }
            if (++dayOfMonth > monthLength) {
                dayOfMonth = 1;
                month = month % 12 + 1;
                year += month == 1;
                monthLength = QDate(year, month, 1).daysInMonth();
            }
        }
        return history;
    };
}

std::function<QString()> save(const QString &path)
{
    return [path, today = DateKey(kToday, settings())] {
        TIniFile(path).WriteString(today, kRecordKey, QStringLiteral("60.5"));
        return QString();
    };
}

void check(bool done)
{
    if (!done)
        std::abort();
}

// The least that gives the save's guarantees, in plain POSIX calls through the folder's handle:
// create and close the lock file, read the old file, splice today's value in, write the
// temporary, fsync it, rename it over the old file, fsync the folder, remove the lock file.
std::function<QString()> saveFloor(const QString &path)
{
    const QFileInfo file(path);
    const QByteArray folderPath = QFile::encodeName(file.path());
    const QByteArray name = QFile::encodeName(file.fileName());
    const QByteArray entry = "[" + DateKey(kToday, settings()).toUtf8() + "]\nKIROKU=";
    return [=, lock = name + ".lock", temporary = name + ".tmp"] {
        const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        check(folder >= 0);
        const int lockFile =
            ::openat(folder, lock.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        check(lockFile >= 0 && ::close(lockFile) == 0);

        const int old = ::openat(folder, name.constData(), O_RDONLY | O_CLOEXEC);
        struct stat status;
        check(old >= 0 && ::fstat(old, &status) == 0);
        QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
        check(::read(old, bytes.data(), std::size_t(bytes.size())) == bytes.size() &&
              ::close(old) == 0);

        const char *found =
            static_cast<const char *>(memmem(bytes.constData(), std::size_t(bytes.size()),
                                             entry.constData(), std::size_t(entry.size())));
        check(found);
        const qsizetype valueStart = found - bytes.constData() + entry.size();
        const qsizetype valueEnd = bytes.indexOf('\n', valueStart);
        // Spliced as it is written: the bytes before the value, the value, the bytes after it.
        char value[] = "60.5";
        const iovec spliced[] = {{bytes.data(), std::size_t(valueStart)},
                                 {value, sizeof value - 1},
                                 {bytes.data() + valueEnd, std::size_t(bytes.size() - valueEnd)}};
        const ssize_t size = valueStart + qsizetype(sizeof value - 1) + bytes.size() - valueEnd;

        const int written =
            ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        check(written >= 0 && ::writev(written, spliced, 3) == size && ::fsync(written) == 0 &&
              ::close(written) == 0);
        check(::renameat(folder, temporary.constData(), folder, name.constData()) == 0 &&
              ::fsync(folder) == 0 && ::unlinkat(folder, lock.constData(), 0) == 0 &&
              ::close(folder) == 0);
        return QString();
    };
}

QByteArray recordBytes(int days)
{
    QFile file(recordFile(days));
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

// The splice of a new day, the one after the file's last, into the text, as a save makes it
// between its read and its write.
std::function<QString()> splice(int days)
{
    return [bytes = recordBytes(days), day = DateKey(kToday.addDays(1), settings())] {
        keep(IniText::withValue(bytes, day, kRecordKey, QStringLiteral("60.5")));
        return QString();
    };
}

// Its floor: the new day's header looked for with memmem, then the day appended.
std::function<QString()> spliceFloor(int days)
{
    const QByteArray header = "[" + DateKey(kToday.addDays(1), settings()).toUtf8() + "]";
    return [bytes = recordBytes(days), header, day = header + "\nKIROKU=60.5\n"] {
        const bool found = memmem(bytes.constData(), std::size_t(bytes.size()), header.constData(),
                                  std::size_t(header.size()));
        QByteArray spliced;
        spliced.reserve(bytes.size() + day.size());
        spliced.append(bytes);
        if (!found)
            spliced.append(day);
        keep(spliced);
        return QString();
    };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Contender {
    Contender(const char *name, std::function<QString()> run)
        : name(name)
        , run(std::move(run))
    {}

    const char *name;
    std::function<QString()> run;
    int batch = 1; // runs per timed batch, about a millisecond's worth
    std::vector<double> microseconds;
};

double timeBatch(Contender &contender)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < contender.batch; ++i)
        keep(contender.run());
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
               .count() /
           contender.batch;
}

// Runs the contenders in turn for `rounds` rounds; the first is the one the others are set
// against. Returns the median of each contender's ratio to the first, round by round.
std::vector<double> interleave(std::vector<Contender> &contenders, int rounds)
{
    for (Contender &contender : contenders) {
        keep(contender.run()); // files made, caches warm
        contender.batch = std::clamp(int(1000 / std::max(timeBatch(contender), 1.0)), 1, 1000);
    }
    std::vector<std::vector<double>> ratios(contenders.size());
    for (int round = 0; round < rounds; ++round) {
        for (Contender &contender : contenders)
            contender.microseconds.push_back(timeBatch(contender));
        for (std::size_t i = 0; i < contenders.size(); ++i)
            ratios[i].push_back(contenders[0].microseconds.back() /
                                contenders[i].microseconds.back());
    }
    std::vector<double> medians;
    for (const std::vector<double> &ratio : ratios)
        medians.push_back(median(ratio));
    return medians;
}

// The SFTP requests that one run sends, as sshfs's debug output in its log lists them.
int sftpRequestsOf(Contender &contender, const QString &log)
{
    static const QRegularExpression request(QStringLiteral("^\\[\\d+\\] \\w"),
                                            QRegularExpression::MultilineOption);
    const qsizetype before = textOfLog(log).count(request);
    keep(contender.run());
    return int(textOfLog(log).count(request) - before);
}

// One round trip through the mount: a look for a name that is not there, which no cache answers.
double roundTripMilliseconds(const QString &folder)
{
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        const QByteArray missing = QFile::encodeName(folder) + "/missing-" + QByteArray::number(i);
        struct stat status;
        const auto start = std::chrono::steady_clock::now();
        check(::stat(missing.constData(), &status) != 0 && errno == ENOENT);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    return median(times);
}

// The save and its floor in a folder that sshd on 127.0.0.1 serves and sshfs mounts, with each
// chunk held kOneWayMicroseconds in each direction (bench/DelayProxy.cpp), as a home on a server a
// few milliseconds away; beside them, the SFTP requests of one run of each.
void saveThroughSlowSshfs(int rounds)
{
    constexpr int kOneWayMicroseconds = 1000;
    std::printf("\nsave through sshfs, each chunk held %.1f ms each way, µs per save, median of %d "
                "rounds, and SFTP requests per save\n",
                kOneWayMicroseconds / 1000.0, rounds);
    const QString missing = whyNoFuseMounts(
        {QStringLiteral("sshd"), QStringLiteral("ssh-keygen"), QStringLiteral("sshfs")});
    if (!missing.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(missing));
        return;
    }
    const QString base = folder().filePath(QStringLiteral("sshfs"));
    const QString served = base + QStringLiteral("/served");
    SshServer server(base + QStringLiteral("/server"));
    if (!QDir().mkpath(served) || !server.isRunning()) {
        std::printf("skipped: %s\n", qPrintable(server.error()));
        return;
    }
    const QString mounted = base + QStringLiteral("/mounted");
    const QStringList slowLink{QStringLiteral("-o"),
                               QStringLiteral("ProxyCommand=%1 %p %2")
                                   .arg(QStringLiteral(DELAY_PROXY))
                                   .arg(kOneWayMicroseconds),
                               QStringLiteral("-o"), QStringLiteral("sshfs_debug")};
    const FuseMount mount(mounted, QStringLiteral("sshfs"),
                          server.sshfsArguments(served, mounted) + slowLink, Driver::Foreground);
    if (!mount.isMounted()) {
        std::printf("skipped: %s\n", qPrintable(mount.error()));
        return;
    }
    const QString log = mounted + QStringLiteral(".log");
    std::printf("one round trip (a look for a missing name): %.2f ms\n",
                roundTripMilliseconds(mounted));
    std::printf("%8s %9s %12s %7s %14s %14s\n", "days", "save", "save floor", "ratio",
                "save requests", "floor requests");
    for (int days : {365, 3650, 18262}) {
        const QString name = QFileInfo(recordFile(days)).fileName();
        check(QFile::copy(recordFile(days), served + u'/' + name));
        const QString path = mounted + u'/' + name;
        std::vector<Contender> contenders{{"save", save(path)}, {"save floor", saveFloor(path)}};
        const std::vector<double> ratios = interleave(contenders, rounds);
        const int saveRequests = sftpRequestsOf(contenders[0], log);
        const int floorRequests = sftpRequestsOf(contenders[1], log);
        std::printf("%8d %9.1f %12.1f %7.2f %14d %14d\n", days, median(contenders[0].microseconds),
                    median(contenders[1].microseconds), ratios[1], saveRequests, floorRequests);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv); // for the sshfs mount's processes
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    std::printf("history fill, µs per fill, median of %d rounds (history / peer, median of the "
                "rounds' ratios)\n",
                rounds);
    std::printf("%8s %9s %19s %17s %17s\n", "days", "history", "QSettings", "SQLite", "floor");
    for (int days : kSizes) {
        std::vector<Contender> contenders{{"history", history(days)},
                                          {"QSettings", qsettingsPeer(days)},
                                          {"SQLite", sqlitePeer(days)},
                                          {"floor", floor(days)}};
        // Every reader must list the same lines, or its time would say nothing.
        const QString expected = contenders[0].run();
        for (std::size_t i = 1; i < contenders.size(); ++i) {
            if (contenders[i].run() != expected) {
                std::fprintf(stderr, "%s lists other lines than the history\n", contenders[i].name);
                return 1;
            }
        }
        const std::vector<double> ratios = interleave(contenders, rounds);
        const auto time = [&](int i) { return median(contenders[i].microseconds); };
        std::printf("%8d %9.1f %9.1f (%6.3f) %8.1f (%6.3f) %8.1f (%6.3f)\n", days, time(0), time(1),
                    ratios[1], time(2), ratios[2], time(3), ratios[3]);
        std::fflush(stdout);
    }

    std::printf("\nsplice of a new day, µs per splice, median of %d rounds\n%8s %9s %12s %7s\n",
                rounds, "days", "withValue", "memmem+append", "ratio");
    for (int days : kSizes) {
        std::vector<Contender> contenders{{"splice", splice(days)},
                                          {"splice floor", spliceFloor(days)}};
        const std::vector<double> ratios = interleave(contenders, rounds);
        std::printf("%8d %9.1f %12.1f %7.2f\n", days, median(contenders[0].microseconds),
                    median(contenders[1].microseconds), ratios[1]);
        std::fflush(stdout);
    }

    std::printf("\nsave, µs per save, median of %d rounds, in %s\n%8s %9s %12s %7s\n", rounds,
                qPrintable(folder().path()), "days", "save", "save floor", "ratio");
    for (int days : kSizes) {
        const QString path = recordFile(days);
        std::vector<Contender> contenders{{"save", save(path)}, {"save floor", saveFloor(path)}};
        const std::vector<double> ratios = interleave(contenders, rounds);
        std::printf("%8d %9.1f %12.1f %7.2f\n", days, median(contenders[0].microseconds),
                    median(contenders[1].microseconds), ratios[1]);
        std::fflush(stdout);
    }
    saveThroughSlowSshfs(rounds);
    return 0;
}
