// record_stress RECORD_WRITER [KILLS] [COPIES] [CUTS] [SAVES]: what killed saves, copies saving at
// once, power cuts, other users and other names do to the record file, as figures. Not a test:
// "make stress" runs it.
//
// Kills: a copy saving into fifty years of records is killed at a random moment, KILLS times;
// after each kill the file must be the old one plus whole saves, and the folder may hold only
// the record file and the one temporary. Copies: COPIES copies save 100 records each at the same
// time; every record must be there afterwards. Power cuts (root): the record file on an ext4
// image, the image copied the instant each of CUTS saves returns and the copy mounted; the new
// record must be in it. Users (root): the owner (umask 077), another member of the folder's
// group and root (umask 077) each save SAVES records at once into a shared folder. Names: three
// copies save SAVES records each at once through two symlinks and the file's own name. Two ways
// (root): two copies save SAVES records each at once into 400 days of records, through a bindfs
// view and the folder behind it, two sshfs mounts of one folder, GNOME's Samba and sftp mounts
// beside the server's folder, and rclone mounts (no cache, caching writes) in pairs and mounting
// the folder beside it, where every save through rclone is refused, and through sftp beside the
// server's folder, which the program cannot see (at most 300 saves each through GNOME's mounts and
// rclone). One rclone mount (root): one copy saves SAVES records, at most 300, through an rclone
// mount that is the folder's only view, without and with its cache.

#include "record/IniFile.h"
#include "record/RecordFile.h"
#include "tests/Users.h"
#include "tests/WriterSections.h"
#include "testsupport/DiskImage.h"
#include "testsupport/Shares.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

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

// What a record_writer says on its standard output once it is done.
struct WriterSummary {
    int failed = 0;
    long long longestUs = 0;
};

WriterSummary summaryOf(QProcess &writer)
{
    writer.waitForFinished(-1);
    WriterSummary summary;
    std::sscanf(writer.readAllStandardOutput().constData(), "failed %d longest-us %lld",
                &summary.failed, &summary.longestUs);
    return summary;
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
            const bool temporary = entry.startsWith(kRecordFileName + QStringLiteral(".")) &&
                                   entry.endsWith(QStringLiteral(".tmp"));
            if (!temporary && entry != kRecordFileName + QStringLiteral(".lock"))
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
    std::printf("  most files left beside   %d (the temporary)\n", mostLeft);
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
        const WriterSummary summary = summaryOf(*child);
        failed += summary.failed;
        longest = std::max(longest, summary.longestUs);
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

void powerCuts(int cuts)
{
    if (::geteuid() != 0) {
        std::printf("power cuts                 skipped: needs root\n");
        return;
    }
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("disk.img"));
    const QString copy = dir.filePath(QStringLiteral("after-the-cut.img"));
    if (!makeExt4Image(image, QStringLiteral("64M")))
        std::exit(1);
    const MountedImage disk(image, dir.filePath(QStringLiteral("disk")), false);
    if (!disk.isMounted()) {
        std::printf("power cuts                 skipped: no loop device or no ext4\n");
        return;
    }
    const QString path = dir.filePath(QStringLiteral("disk/") + kRecordFileName);
    QFile seed(path);
    if (!seed.open(QIODevice::WriteOnly) ||
        seed.write(WriterSections(QStringLiteral("day"), 3650)) < 0)
        std::exit(1);
    seed.close();
    run(QStringLiteral("sync"), {path});

    int kept = 0, whole = 0;
    for (int cut = 0; cut < cuts; ++cut) {
        const QString section = QStringLiteral("cut%1").arg(cut);
        TIniFile(path).WriteString(section, kRecordKey, QString::number(cut));
        QFile::remove(copy);
        QFile::copy(image, copy);
        const MountedImage afterTheCut(copy, dir.filePath(QStringLiteral("after")), true);
        const QByteArray survived =
            contents(dir.filePath(QStringLiteral("after/") + kRecordFileName));
        kept += survived.contains("[" + section.toUtf8() + "]\nKIROKU=" + QByteArray::number(cut));
        whole += survived.startsWith(WriterSections(QStringLiteral("day"), 3650)) &&
                 survived.count("KIROKU=") == 3650 + cut + 1;
    }
    std::printf("power cuts right after a save  %d\n", cuts);
    std::printf("  new record kept          %d\n", kept);
    std::printf("  file whole               %d\n", whole);
}

struct Saver {
    const char *name; // the prefix of its sections
    TestUser user;
    QString path;
};

// The savers save SAVES records each, all at once, into one file; no save reported as done may
// be lost.
void saveAtOnce(const QString &writer, const char *title, const std::vector<Saver> &savers,
                const QString &file, int saves)
{
    std::vector<std::unique_ptr<QProcess>> children;
    for (const Saver &saver : savers) {
        children.push_back(std::make_unique<QProcess>());
        startAs(*children.back(), saver.user, writer,
                {saver.path, QString::fromLatin1(saver.name), QString::number(saves)});
    }
    std::vector<QList<QByteArray>> failures;
    std::vector<long long> longest;
    for (auto &child : children) {
        longest.push_back(summaryOf(*child).longestUs);
        failures.push_back(child->readAllStandardError().split('\n'));
    }
    std::printf("%s  %d x %d saves\n", title, int(savers.size()), saves);
    TIniFile records(file);
    for (std::size_t i = 0; i < savers.size(); ++i) {
        int failed = 0, lost = 0, landed = 0;
        for (int save = 0; save < saves; ++save) {
            const QByteArray section = savers[i].name + QByteArray::number(save);
            const bool reported =
                std::any_of(failures[i].begin(), failures[i].end(),
                            [&](const QByteArray &line) { return line.startsWith(section + ':'); });
            const bool inFile = records.ReadString(QString::fromLatin1(section), kRecordKey,
                                                   QString()) == QString::number(save);
            failed += reported;
            lost += !reported && !inFile;
            landed += reported && inFile;
        }
        std::printf("  %-8s failed %4d (%d of them saved all the same), reported saves lost %d, "
                    "longest save %.1f ms\n",
                    savers[i].name, failed, landed, lost, double(longest[i]) / 1000);
        // The first failure's cause, after the path and the fixed message.
        const auto first = std::find_if(failures[i].begin(), failures[i].end(),
                                        [](const QByteArray &line) { return !line.isEmpty(); });
        if (first != failures[i].end())
            std::printf("           the first failure: %s\n",
                        first->mid(first->indexOf(" (", first->indexOf(": "))).constData());
    }
}

void users(const QString &writer, int saves)
{
    if (!canActAsOtherUsers()) {
        std::printf("users of a shared folder   skipped: needs root and setpriv\n");
        return;
    }
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    const QString path = shared + QStringLiteral("/") + kRecordFileName;
    QFile seed(path);
    if (::chmod(QFile::encodeName(dir.path()), 0755) != 0 || !QDir().mkdir(shared) ||
        !seed.open(QIODevice::WriteOnly) || seed.write("[start]\nKIROKU=1\n") < 0)
        std::exit(1);
    seed.close();
    for (const auto &[name, mode] : {std::pair{shared, 02775}, std::pair{path, 0660}}) {
        if (::chown(QFile::encodeName(name), kOwner.uid, kSharedGroup) != 0 ||
            ::chmod(QFile::encodeName(name), mode_t(mode)) != 0)
            std::exit(1);
    }
    const QString reachable = copyForAllUsers(writer, dir.path());
    if (reachable.isEmpty())
        std::exit(1);
    saveAtOnce(reachable, "users of a shared folder (2775, file 0660)",
               {{"owner", kOwner, path}, {"member", kMember, path}, {"root", kRoot, path}}, path,
               saves);
    struct stat status {};
    ::stat(QFile::encodeName(path), &status);
    std::printf("  file afterwards: owner %u, group %u, mode %04o; %d files beside it\n",
                unsigned(status.st_uid), unsigned(status.st_gid), unsigned(status.st_mode & 07777),
                int(leftBeside(shared).size()));
}

void names(const QString &writer, int saves)
{
    QTemporaryDir dir;
    const QString records = dir.filePath(QStringLiteral("records/records.ini"));
    const QString x = dir.filePath(QStringLiteral("x/setting.ini"));
    const QString y = dir.filePath(QStringLiteral("y/setting.ini"));
    QFile seed(records);
    if (!QDir(dir.path()).mkpath(QStringLiteral("records")) ||
        !QDir(dir.path()).mkpath(QStringLiteral("x")) ||
        !QDir(dir.path()).mkpath(QStringLiteral("y")) || !seed.open(QIODevice::WriteOnly) ||
        seed.write("[start]\nKIROKU=1\n") < 0 ||
        ::symlink("../records/records.ini", QFile::encodeName(x)) != 0 ||
        ::symlink(QFile::encodeName(records), QFile::encodeName(y)) != 0)
        std::exit(1);
    seed.close();
    const TestUser me{::geteuid(), "022"};
    saveAtOnce(writer, "names of one file (two symlinks and its own)",
               {{"x", me, x}, {"y", me, y}, {"file", me, records}}, records, saves);
}

void twoWays(const QString &writer, int saves)
{
    constexpr int kOldDays = 400;
    // GNOME's mounts take some 25 ms a save, and rclone as many, or is refused at once.
    constexpr int kMostThroughGvfsOrRclone = 300;
    using Kind = TwoWaysToAFolder::Kind;
    for (const auto &[kind, title] :
         {std::pair{Kind::BindfsView, "one file two ways: a bindfs view and the folder behind it"},
          std::pair{Kind::TwoSshfsMounts, "one file two ways: two sshfs mounts of one folder"},
          std::pair{Kind::GvfsSambaBesideServer,
                    "one file two ways: gvfs smb and the server's folder"},
          std::pair{Kind::GvfsSftpBesideServer,
                    "one file two ways: gvfs sftp and the server's folder"},
          std::pair{Kind::SmbnetfsBesideServer,
                    "one file two ways: smbnetfs and the server's folder"},
          std::pair{Kind::TwoRcloneMounts, "one file two ways: two rclone mounts, no cache"},
          std::pair{Kind::TwoRcloneMountsCachingWrites,
                    "one file two ways: two rclone mounts caching writes"},
          std::pair{Kind::RcloneBesideServer,
                    "one file two ways: rclone mounting the folder here, no cache, and the folder"},
          std::pair{
              Kind::RcloneCachingWritesBesideServer,
              "one file two ways: rclone mounting the folder here caching writes, and the folder"},
          std::pair{Kind::RcloneOverSftpBesideServer,
                    "one file two ways: rclone through sftp, no cache, and the server's "
                    "folder (not seen)"}}) {
        const QString why = TwoWaysToAFolder::whyNot(kind);
        if (!why.isEmpty()) {
            std::printf("%s  skipped: %s\n", title, qPrintable(why));
            continue;
        }
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("folder"));
        const QString path = folder + QStringLiteral("/") + kRecordFileName;
        QFile seed(path);
        if (!QDir().mkpath(folder) || !seed.open(QIODevice::WriteOnly) ||
            seed.write(WriterSections(QStringLiteral("day"), kOldDays)) < 0)
            std::exit(1);
        seed.close();
        const TwoWaysToAFolder ways(kind, folder, dir.path());
        if (!ways.error().isEmpty()) {
            std::printf("%s  failed: %s\n", title, qPrintable(ways.error()));
            continue;
        }
        saveAtOnce(writer, title,
                   {{"a", kRoot, ways.way(0) + QStringLiteral("/") + kRecordFileName},
                    {"b", kRoot, ways.way(1) + QStringLiteral("/") + kRecordFileName}},
                   path,
                   kind == Kind::BindfsView || kind == Kind::TwoSshfsMounts
                       ? saves
                       : std::min(saves, kMostThroughGvfsOrRclone));
        TIniFile records(path);
        int lostDays = 0;
        for (int day = 0; day < kOldDays; ++day) {
            lostDays += records.ReadString(QStringLiteral("day%1").arg(day), kRecordKey,
                                           QString()) != QString::number(day);
        }
        std::printf("  old days lost %d of %d; %d files beside the file\n", lostDays, kOldDays,
                    int(leftBeside(folder).size()));
    }
}

void oneRcloneMount(const QString &writer, int saves)
{
    constexpr int kMostThroughRclone = 300;
    if (const QString why = whyNoFuseMounts(
            {QStringLiteral("sshd"), QStringLiteral("ssh-keygen"), QStringLiteral("rclone")});
        !why.isEmpty()) {
        std::printf("one rclone mount, the folder's only view  skipped: %s\n", qPrintable(why));
        return;
    }
    for (const auto &[cacheMode, title] :
         {std::pair{"off", "one rclone mount, the folder's only view, no cache"},
          std::pair{"writes", "one rclone mount, the folder's only view, caching writes"}}) {
        QTemporaryDir dir;
        const QString shared = dir.filePath(QStringLiteral("shared"));
        const QString cloud = dir.filePath(QStringLiteral("cloud"));
        SshServer server(dir.filePath(QStringLiteral("ssh")));
        if (!QDir().mkpath(shared) || !server.isRunning()) {
            std::printf("%s  failed: %s\n", title, qPrintable(server.error()));
            continue;
        }
        const FuseMount mount(cloud, QStringLiteral("rclone"),
                              server.rcloneArguments(shared, cloud, QString::fromLatin1(cacheMode)),
                              Driver::ForegroundUntold);
        const QString path = cloud + QStringLiteral("/") + kRecordFileName;
        QFile seed(path);
        if (!mount.isMounted() || !seed.open(QIODevice::WriteOnly) ||
            seed.write("[start]\nKIROKU=1\n") < 0 || !seed.flush()) {
            std::printf("%s  failed: %s\n", title, qPrintable(mount.error()));
            continue;
        }
        seed.close();
        saveAtOnce(writer, title, {{"a", kRoot, path}}, path, std::min(saves, kMostThroughRclone));
        std::printf("  %d files beside the file\n", int(leftBeside(cloud).size()));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: record_stress RECORD_WRITER [KILLS] [COPIES] [CUTS] [SAVES]\n");
        return 2;
    }
    const QString writer = QString::fromLocal8Bit(argv[1]);
    const auto count = [&](int index, int otherwise) {
        return argc > index ? std::atoi(argv[index]) : otherwise;
    };
    kills(writer, count(2, 1000));
    copies(writer, count(3, 16));
    powerCuts(count(4, 100));
    users(writer, count(5, 1000));
    names(writer, count(5, 1000));
    twoWays(writer, count(5, 1000));
    oneRcloneMount(writer, count(5, 1000));
    return 0;
}
