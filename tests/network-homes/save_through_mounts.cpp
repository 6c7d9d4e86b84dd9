// save_through_mounts WRITER SERVER_FILE OLD_DAYS SAVES UID:PATH [UID:PATH]: one record_writer a
// PATH, all at once, each saving SAVES records as that user (umask 077), copy a through the
// first PATH, b through the second. The file already holds OLD_DAYS days as record_writer saves
// them (day0 ..) and is read back afterwards at SERVER_FILE, in the server's own folder. Prints
// what each copy lost and what the folder holds; exits 1 when a save reported done or an old day is
// lost, a save reported failed is in the file, or anything is left beside the file. With one copy
// and nothing failed, the file's bytes must be the old days and that copy's records in order.

#include "record/RecordFile.h"
#include "tests/Users.h"
#include "tests/WriterSections.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct Way {
    TestUser user;
    QString path;
};

Way wayOf(const QString &argument)
{
    const uid_t uid = argument.section(u':', 0, 0).toUInt();
    return {{uid, "077"}, argument.section(u':', 1)};
}

QStringList leftBeside(const QString &file)
{
    QStringList entries = QFileInfo(file).dir().entryList(QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot);
    entries.removeAll(QFileInfo(file).fileName());
    return entries;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr,
                     "usage: save_through_mounts WRITER SERVER_FILE OLD_DAYS SAVES UID:PATH "
                     "[UID:PATH]\n");
        return 2;
    }
    const QString serverFile = QString::fromLocal8Bit(argv[2]);
    const int oldDays = std::atoi(argv[3]);
    const int saves = std::atoi(argv[4]);
    std::vector<Way> ways;
    for (int i = 5; i < argc; ++i)
        ways.push_back(wayOf(QString::fromLocal8Bit(argv[i])));

    const QByteArray old = WriterSections(QStringLiteral("day"), oldDays);
    if (contents(serverFile) != old) {
        std::fprintf(stderr, "save_through_mounts: %s does not hold the %d old days\n", argv[2],
                     oldDays);
        return 2;
    }
    QTemporaryDir scratch;
    const QString writer = copyForAllUsers(QString::fromLocal8Bit(argv[1]), scratch.path());
    if (writer.isEmpty() ||
        !QFile::setPermissions(scratch.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ExeOther))
        return 2;

    std::vector<std::unique_ptr<QProcess>> copies;
    for (std::size_t i = 0; i < ways.size(); ++i) {
        copies.push_back(std::make_unique<QProcess>());
        startAs(*copies.back(), ways[i].user, writer,
                {ways[i].path, QString(QChar(u'a' + int(i))), QString::number(saves)});
    }
    bool sound = true;
    int failedInAll = 0;
    for (std::size_t i = 0; i < ways.size(); ++i) {
        QProcess &copy = *copies[i];
        copy.waitForFinished(-1);
        const QString prefix(QChar(u'a' + int(i)));
        const QByteArray errors = copy.readAllStandardError();
        const QStringList failed = FailedSections(errors);
        const int lost = LostSaves(serverFile, prefix, saves, failed);
        const QStringList landed = LandedSaves(serverFile, failed);
        std::printf("copy %s (%s): %d of %d failed, %d of those in the file all the same; "
                    "%d reported done lost%s\n",
                    qPrintable(prefix), qPrintable(ways[i].path), int(failed.size()), saves,
                    int(landed.size()), lost,
                    copy.exitStatus() == QProcess::NormalExit ? "" : " (the copy crashed)");
        if (!errors.isEmpty())
            std::printf("  its first failure: %s\n", errors.left(errors.indexOf('\n')).constData());
        sound = sound && lost == 0 && landed.isEmpty() && copy.exitStatus() == QProcess::NormalExit;
        failedInAll += int(failed.size());
    }
    int oldLost = 0;
    {
        TIniFile file(serverFile);
        for (int day = 0; day < oldDays; ++day)
            oldLost += file.ReadString(QStringLiteral("day%1").arg(day), kRecordKey, QString()) !=
                       QString::number(day);
    }
    const QStringList beside = leftBeside(serverFile);
    std::printf("old days lost %d of %d; beside the file: %s\n", oldLost, oldDays,
                beside.isEmpty() ? "nothing" : qPrintable(beside.join(u' ')));
    sound = sound && oldLost == 0 && beside.isEmpty();
    if (ways.size() == 1 && failedInAll == 0) {
        const bool bytes = contents(serverFile) == old + WriterSections(QStringLiteral("a"), saves);
        std::printf("bytes: %s\n", bytes ? "the old days, then the saves in order"
                                         : "NOT the old days and the saves in order");
        sound = sound && bytes;
    }
    return sound ? 0 : 1;
}
