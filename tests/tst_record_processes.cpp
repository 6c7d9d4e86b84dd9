#include "IniFile.h"
#include "RecordFile.h"
#include "TestFiles.h"
#include "WriterSections.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace {

// What a killed save may leave beside the record file: the lock file and the one temporary.
bool onlyWhatASaveMayLeave(const QStringList &entries)
{
    const QStringList allowed{kRecordFileName, kRecordFileName + QStringLiteral(".lock"),
                              kRecordFileName + QStringLiteral(".tmp")};
    return std::all_of(entries.begin(), entries.end(),
                       [&](const QString &entry) { return allowed.contains(entry); });
}

} // namespace

class RecordProcessesTest : public QObject {
    Q_OBJECT

private slots:
    void twoCopiesSavingAtOnceKeepEveryRecord();
    void aKilledSaveLeavesTheOldOrTheNewFile();
    void aFileSizeLimitFailsTheSave_data();
    void aFileSizeLimitFailsTheSave();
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
    seed.write("; fifty years\n" + WriterSections(QStringLiteral("day"), 18250));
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
        QVERIFY2(onlyWhatASaveMayLeave(entriesOf(dir.path())),
                 qPrintable(entriesOf(dir.path()).join(u' ')));
        const QByteArray after = readFile(path);
        QVERIFY(after.startsWith(before));
        const int saved = after.count("KIROKU=") - before.count("KIROKU=");
        QCOMPARE(after, before + WriterSections(prefix, saved));

        // The killed copy's lock does not block the next save.
        TIniFile(path).WriteString(prefix + QString::number(saved), kRecordKey,
                                   QString::number(saved));
        QCOMPARE(entriesOf(dir.path()), QStringList{kRecordFileName});
    }
}

void RecordProcessesTest::aFileSizeLimitFailsTheSave_data()
{
    QTest::addColumn<int>("spareBytes"); // what the limit allows beyond the old file's size

    QTest::newRow("cut within the new value") << 10;
    QTest::newRow("cut within the old text") << -1000;
}

// The limit cuts the copy short (SIGXFSZ ignored, as a shell's "ulimit -f" leaves it); the old
// file must stay whole and the copy must go.
void RecordProcessesTest::aFileSizeLimitFailsTheSave()
{
    QFETCH(int, spareBytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(kRecordFileName);
    const QByteArray old = "; ten years\n" + WriterSections(QStringLiteral("day"), 3650);
    writeFile(path, old);

    QProcess writer;
    const rlim_t limit = rlim_t(old.size() + spareBytes);
    writer.setChildProcessModifier([limit] {
        const rlimit fileSize{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        ::signal(SIGXFSZ, SIG_IGN);
    });
    writer.start(QStringLiteral(RECORD_WRITER), {path, QStringLiteral("new"), QStringLiteral("1")});
    QVERIFY(writer.waitForFinished());
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(writer.readAllStandardError()),
             path + QStringLiteral(" に書き込めません\n"));
    QCOMPARE(readFile(path), old);
    QCOMPARE(entriesOf(dir.path()), QStringList{kRecordFileName});
}

QTEST_GUILESS_MAIN(RecordProcessesTest)
#include "tst_record_processes.moc"
