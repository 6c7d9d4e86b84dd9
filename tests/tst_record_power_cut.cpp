// A power cut the instant a save returns: the record folder on an ext4 image behind a loop
// device, the image copied as it stands (what the disk holds, with no sync and no unmount), and
// the copy mounted as a disk would be after the cut, its journal replayed.

#include "record/IniFile.h"
#include "record/RecordFile.h"
#include "tests/TestFiles.h"
#include "tests/WriterSections.h"
#include "testsupport/DiskImage.h"

#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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
    QVERIFY(makeExt4Image(image, QStringLiteral("32M")));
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
