#include "IniFile.h"
#include "RecordFile.h"
#include "TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

QByteArray appendedSections(const QString &prefix, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += QStringLiteral("[%1%2]\nKIROKU=%2\n").arg(prefix).arg(i).toUtf8();
    return bytes;
}

} // namespace

class RecordProcessesTest : public QObject {
    Q_OBJECT

private slots:
    void twoCopiesSavingAtOnceKeepEveryRecord();
    void aKilledSaveLeavesTheOldOrTheNewFile();
};

void RecordProcessesTest::twoCopiesSavingAtOnceKeepEveryRecord()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kRecordFileName);
    constexpr int kSaves = 150;

    QProcess first, second;
    first.start(QStringLiteral(RECORD_WRITER),
                {path, QStringLiteral("a"), QString::number(kSaves)});
    second.start(QStringLiteral(RECORD_WRITER),
                 {path, QStringLiteral("b"), QString::number(kSaves)});
    for (QProcess *writer : {&first, &second}) {
        QVERIFY(writer->waitForFinished(120000));
        QCOMPARE(writer->exitCode(), 0);
    }

    TIniFile file(path);
    for (int i = 0; i < kSaves; ++i) {
        for (const QString &prefix : {QStringLiteral("a"), QStringLiteral("b")}) {
            QCOMPARE(file.ReadString(prefix + QString::number(i), kRecordKey, QString()),
                     QString::number(i));
        }
    }
}

void RecordProcessesTest::aKilledSaveLeavesTheOldOrTheNewFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kRecordFileName);
    // Fifty years of records, so that a save takes long enough to be killed in the middle.
    QFile seed(path);
    QVERIFY(seed.open(QIODevice::WriteOnly));
    seed.write("; fifty years\n" + appendedSections(QStringLiteral("day"), 18250));
    seed.close();

    QRandomGenerator random(20181007);
    for (int round = 0; round < 40; ++round) {
        const QByteArray before = readFile(path);
        const QString prefix = QStringLiteral("round%1-").arg(round);
        QProcess writer;
        writer.start(QStringLiteral(RECORD_WRITER), {path, prefix, QStringLiteral("100000")});
        QVERIFY(writer.waitForStarted());
        QTest::qWait(random.bounded(5, 60));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished());

        // Whole saves only: the file is the old one plus some complete sections.
        const QByteArray after = readFile(path);
        QVERIFY(after.startsWith(before));
        const int saved = after.count("KIROKU=") - before.count("KIROKU=");
        QCOMPARE(after, before + appendedSections(prefix, saved));

        // The killed copy's lock does not block the next save.
        TIniFile(path).WriteString(prefix + QString::number(saved), kRecordKey,
                                   QString::number(saved));
    }
}

QTEST_GUILESS_MAIN(RecordProcessesTest)
#include "tst_record_processes.moc"
