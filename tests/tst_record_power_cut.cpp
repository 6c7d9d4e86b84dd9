// A power cut the instant a save returns: the record folder on an ext4 image behind a loop
// device, the image copied as it stands (what the disk holds, with no sync and no unmount), and
// the copy mounted as a disk would be after the cut, its journal replayed.

#include "IniFile.h"
#include "RecordFile.h"
#include "TestFiles.h"
#include "WriterSections.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s %s: %s", qPrintable(program), qPrintable(arguments.join(u' ')),
                 process.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput().trimmed();
    return true;
}

// Attaches image to a loop device of its own and mounts it at folder; detached when it goes.
class MountedImage {
public:
    MountedImage(const QString &image, const QString &folder, bool readOnly)
        : m_folder(folder)
    {
        QByteArray device;
        if (!QDir().mkpath(folder) ||
            !run(QStringLiteral("losetup"),
                 {QStringLiteral("--find"), QStringLiteral("--show"), image}, &device))
            return;
        m_device = QString::fromUtf8(device);
        m_mounted = run(QStringLiteral("mount"),
                        {QStringLiteral("-t"), QStringLiteral("ext4"), QStringLiteral("-o"),
                         readOnly ? QStringLiteral("ro") : QStringLiteral("rw"), m_device, folder});
    }
    ~MountedImage()
    {
        if (m_mounted)
            run(QStringLiteral("umount"), {m_folder});
        if (!m_device.isEmpty())
            run(QStringLiteral("losetup"), {QStringLiteral("--detach"), m_device});
    }
    MountedImage(const MountedImage &) = delete;
    MountedImage &operator=(const MountedImage &) = delete;

    bool isMounted() const { return m_mounted; }

private:
    QString m_folder;
    QString m_device;
    bool m_mounted = false;
};

} // namespace

class RecordPowerCutTest : public QObject {
    Q_OBJECT

private slots:
    void aSaveThatReturnedSurvivesAPowerCut();
};

void RecordPowerCutTest::aSaveThatReturnedSurvivesAPowerCut()
{
    if (!runningAsRoot())
        QSKIP("needs root to attach and mount a disk image");
    if (QStandardPaths::findExecutable(QStringLiteral("mkfs.ext4")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("losetup")).isEmpty())
        QSKIP("needs mkfs.ext4 and losetup (e2fsprogs, mount)");
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("disk.img"));
    const QString copy = dir.filePath(QStringLiteral("after-the-cut.img"));
    QVERIFY(run(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("32M"), image}));
    QVERIFY(run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image}));
    const MountedImage disk(image, dir.filePath(QStringLiteral("disk")), false);
    if (!disk.isMounted())
        QSKIP("this machine gives no loop device or does not mount ext4");
    const QString path = dir.filePath(QStringLiteral("disk/") + kRecordFileName);
    writeFile(path, "; ten years\n" + WriterSections(QStringLiteral("day"), 3650));
    QVERIFY(run(QStringLiteral("sync"), {path}));

    constexpr int kCuts = 8;
    for (int cut = 0; cut < kCuts; ++cut) {
        const QString section = QStringLiteral("cut%1").arg(cut);
        TIniFile(path).WriteString(section, kRecordKey, QString::number(cut));
        QFile::remove(copy);
        QVERIFY(QFile::copy(image, copy));

        const MountedImage afterTheCut(copy, dir.filePath(QStringLiteral("after")), true);
        QVERIFY(afterTheCut.isMounted());
        TIniFile survived(dir.filePath(QStringLiteral("after/") + kRecordFileName));
        QCOMPARE(survived.ReadString(section, kRecordKey, QString()), QString::number(cut));
        QCOMPARE(survived.ReadString(QStringLiteral("day3649"), kRecordKey, QString()), "3649");
    }
}

QTEST_GUILESS_MAIN(RecordPowerCutTest)
#include "tst_record_power_cut.moc"
