#include "fileaccess/FlockUntil.h"
#include "fileaccess/SaveTemporaries.h"
#include "fileaccess/TurnTakingMounts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

// The pieces of file access that stand alone; the save they make up is tested through the
// record file in tst_inifile and the tst_record suites.
class FileAccessTest : public QObject {
    Q_OBJECT

private slots:
    void aFlockIsWaitedForInTheKernelUntilItsDeadline();
    void eachSaveHasATemporaryOfItsOwnThatTheNextHolderRemoves();
    void aFolderOnALocalDiskCanTakeTurns();

private:
    int openFolder(const QString &path)
    {
        return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
};

// Two descriptions of one folder, as two copies have: the second waits for the first's lock,
// gives up at its deadline, and gets it as soon as the first lets go. A wait given up, its
// descriptor closed, holds nothing once its turn has come and gone.
void FileAccessTest::aFlockIsWaitedForInTheKernelUntilItsDeadline()
{
    QTemporaryDir dir;
    const int holder = openFolder(dir.path());
    const int waiter = openFolder(dir.path());
    const int gaveUp = openFolder(dir.path());
    QVERIFY(holder >= 0 && waiter >= 0 && gaveUp >= 0);
    const auto soon = [](int milliseconds) {
        return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    };

    QCOMPARE(FlockUntil(holder, soon(0)), Flock::Locked);
    QCOMPARE(FlockUntil(gaveUp, soon(100)), Flock::TimedOut);
    ::close(gaveUp);
    QCOMPARE(FlockUntil(waiter, soon(100)), Flock::TimedOut);
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::flock(holder, LOCK_UN);
    });
    QCOMPARE(FlockUntil(waiter, soon(60000)), Flock::Locked);
    letGo.join();
    ::close(holder);
    ::close(waiter);

    const int next = openFolder(dir.path());
    QCOMPARE(FlockUntil(next, soon(60000)), Flock::Locked);
    ::close(next);
}

// Temporaries of one name differ; the holder's removal takes them all and the name earlier
// versions used, and nothing else: not other files' temporaries, not what a link points to.
void FileAccessTest::eachSaveHasATemporaryOfItsOwnThatTheNextHolderRemoves()
{
    QTemporaryDir dir, outside;
    const QByteArray first = NewTemporaryName("setting.ini");
    const QByteArray second = NewTemporaryName("setting.ini");
    const QRegularExpression pattern(QStringLiteral("^setting\\.ini\\.[0-9a-f]{16}\\.tmp$"));
    QVERIFY(pattern.match(QString::fromLatin1(first)).hasMatch());
    QVERIFY(first != second);

    const QString target = outside.filePath(QStringLiteral("elsewhere"));
    const QStringList kept{QStringLiteral("other.ini.0123456789abcdef.tmp"),
                           QStringLiteral("setting.ini"), QStringLiteral("setting.ini.bak"),
                           QStringLiteral("setting.ini.lock")};
    for (const QString &name :
         kept + QStringList{QString::fromLatin1(first), QStringLiteral("setting.ini.tmp")}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QFile elsewhere(target);
    QVERIFY(elsewhere.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(target, dir.filePath(QString::fromLatin1(second))));

    const int folder = openFolder(dir.path());
    RemoveTemporaries(folder, "setting.ini");
    ::close(folder);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             kept);
    QVERIFY(QFile::exists(target));
}

void FileAccessTest::aFolderOnALocalDiskCanTakeTurns()
{
    QTemporaryDir dir;
    const int folder = openFolder(dir.path());
    QVERIFY(CanTakeTurns(folder));
    ::close(folder);
}

QTEST_GUILESS_MAIN(FileAccessTest)
#include "tst_fileaccess.moc"
