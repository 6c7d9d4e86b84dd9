// record_stress RECORD_WRITER [KILLS] [COPIES]: what many killed saves and many copies saving at
// once do to the record file, as figures. Not a test: "make stress" runs it.
//
// Kills: a copy saving into fifty years of records is killed at a random moment, KILLS times;
// after each kill the file must be the old one plus whole saves, and the folder may hold only
// the record file, its lock file and the one temporary. Copies: COPIES copies save 100 records
// each at the same time; every record must be there afterwards.

#include "IniFile.h"
#include "RecordFile.h"
#include "WriterSections.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList leftBeside(const QString &folder)
{
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                 QDir::NoDotAndDotDot);
    entries.removeAll(kRecordFileName);
    return entries;
}

void kills(const QString &writer, int rounds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kRecordFileName);
    QFile seed(path);
    if (!seed.open(QIODevice::WriteOnly) ||
        seed.write(WriterSections(QStringLiteral("day"), 18250)) < 0)
        std::exit(1);
    seed.close();

    QRandomGenerator random(20181007);
    int survived = 0, lost = 0, stray = 0, mostLeft = 0, leftAfterNextSave = 0, savesBeforeKill = 0;
    for (int round = 0; round < rounds; ++round) {
        const QByteArray before = contents(path);
        const QString prefix = QStringLiteral("r%1-").arg(round);
        QProcess child;
        child.start(writer, {path, prefix, QStringLiteral("100000")});
        child.waitForStarted();
        QThread::usleep(random.bounded(1000, 30000));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished();

        const QStringList left = leftBeside(dir.path());
        mostLeft = std::max(mostLeft, int(left.size()));
        for (const QString &entry : left) {
            if (entry != kRecordFileName + QStringLiteral(".lock") &&
                entry != kRecordFileName + QStringLiteral(".tmp"))
                ++stray;
        }
        const QByteArray after = contents(path);
        const int saved = after.count("KIROKU=") - before.count("KIROKU=");
        if (saved >= 0 && after == before + WriterSections(prefix, saved))
            ++survived;
        else
            ++lost;
        savesBeforeKill += std::max(saved, 0);

        try {
            TIniFile(path).WriteString(prefix + QStringLiteral("next"), kRecordKey,
                                       QStringLiteral("1"));
        } catch (const EIniFileException &) {
            ++lost;
        }
        leftAfterNextSave = std::max(leftAfterNextSave, int(leftBeside(dir.path()).size()));
    }
    std::printf("kills                      %d\n", rounds);
    std::printf("  survived whole           %d\n", survived);
    std::printf("  records lost or broken   %d\n", lost);
    std::printf("  saves done before kills  %d\n", savesBeforeKill);
    std::printf("  most files left beside   %d (lock file or temporary)\n", mostLeft);
    std::printf("  other files left         %d\n", stray);
    std::printf("  left after the next save %d\n", leftAfterNextSave);
}

void copies(const QString &writer, int count)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kRecordFileName);
    constexpr int kSaves = 100;
    std::vector<std::unique_ptr<QProcess>> children;
    for (int copy = 0; copy < count; ++copy) {
        children.push_back(std::make_unique<QProcess>());
        children.back()->start(writer,
                               {path, QStringLiteral("c%1-").arg(copy), QString::number(kSaves)});
    }
    int failed = 0;
    long long longest = 0;
    for (auto &child : children) {
        child->waitForFinished(-1);
        int childFailed = 0;
        long long childLongest = 0;
        std::sscanf(child->readAllStandardOutput().constData(), "failed %d longest-us %lld",
                    &childFailed, &childLongest);
        failed += childFailed;
        longest = std::max(longest, childLongest);
    }
    int missing = 0;
    TIniFile file(path);
    for (int copy = 0; copy < count; ++copy) {
        for (int i = 0; i < kSaves; ++i) {
            if (file.ReadString(QStringLiteral("c%1-%2").arg(copy).arg(i), kRecordKey, QString()) !=
                QString::number(i))
                ++missing;
        }
    }
    std::printf("copies saving at once      %d x %d saves\n", count, kSaves);
    std::printf("  saves failed             %d\n", failed);
    std::printf("  records missing          %d\n", missing - failed);
    std::printf("  longest save, lock wait included  %.1f ms\n", double(longest) / 1000);
    std::printf("  files left beside        %d\n", int(leftBeside(dir.path()).size()));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: record_stress RECORD_WRITER [KILLS] [COPIES]\n");
        return 2;
    }
    const QString writer = QString::fromLocal8Bit(argv[1]);
    kills(writer, argc > 2 ? std::atoi(argv[2]) : 1000);
    copies(writer, argc > 3 ? std::atoi(argv[3]) : 16);
    return 0;
}
