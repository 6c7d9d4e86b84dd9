#include "fileaccess/LockFile.h"
#include "record/IniFile.h"
#include "record/RecordFile.h"
#include "tests/StoppedCopy.h"
#include "tests/StraceProbe.h"
#include "tests/TestFiles.h"
#include "tests/WriterSections.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <optional>

namespace {

// What a killed save may leave beside the record file: its temporary and its lock file.
bool onlyWhatASaveMayLeave(const QStringList &entries)
{
    const QRegularExpression allowed(QStringLiteral("%1(\\.[0-9a-f]{16}\\.tmp|\\.lock)?")
                                         .arg(QRegularExpression::escape(kRecordFileName)));
    return std::all_of(entries.begin(), entries.end(), [&](const QString &entry) {
        return allowed
                   .match(entry, 0, QRegularExpression::NormalMatch,
                          QRegularExpression::AnchorAtOffsetMatchOption)
                   .capturedLength() == entry.size();
    });
}

// Starts record_writer with arguments under strace with options, its log at log.
void startTraced(QProcess &writer, const QString &strace, const QStringList &options,
                 const QString &log, const QStringList &arguments)
{
    writer.setProcessEnvironment(tracedEnvironment());
    writer.start(strace, QStringList{QStringLiteral("-o"), log} + options +
                             QStringList{QStringLiteral(RECORD_WRITER)} + arguments);
}

// Where a section's header stands in text, -1 when it is missing.
qsizetype headerAt(const QByteArray &text, const QString &section)
{
    return text.indexOf(QStringLiteral("[%1]\n").arg(section).toUtf8());
}

} // namespace

class RecordProcessesTest : public QObject {
    Q_OBJECT

private slots:
    void twoCopiesSavingAtOnceKeepEveryRecord_data();
    void twoCopiesSavingAtOnceKeepEveryRecord();
    void aKilledSaveLeavesTheOldOrTheNewFile();
    void aLockFileLeftBehindIsTakenOver_data();
    void aLockFileLeftBehindIsTakenOver();
    void aHolderStoppedPastTheTakeoverReplacesNoSave();
    void aFileSizeLimitFailsTheSave_data();
    void aFileSizeLimitFailsTheSave();
    void aBusyRenameOrRemovalIsTriedAgain_data();
    void aBusyRenameOrRemovalIsTriedAgain();
    void aFileMadeAtTheNameBeforeAFirstSaveTakesItIsKept();
    void theNewFileReachesTheDiskBeforeItsNameAndTheFolderAfter_data();
    void theNewFileReachesTheDiskBeforeItsNameAndTheFolderAfter();
};

void RecordProcessesTest::twoCopiesSavingAtOnceKeepEveryRecord_data()
{
    QTest::addColumn<QString>("pausedCall");
    QTest::addColumn<int>("firstSaves");
    QTest::addColumn<int>("secondSaves");

    QTest::newRow("neither paused") << QString() << 150 << 150;
    // strace holds the first copy for 10 ms after each such call, longer than a whole save of
    // the other, which goes on saving meanwhile: nothing may be lost, and the paused copy's
    // saves may not fail for what the other did.
    // The calls by strace's names for every architecture: a look at a name is newfstatat on
    // 64-bit machines and statx on 32-bit ones, and riscv64 renames with renameat2 alone.
    QTest::newRow("paused after each look at a name") << QStringLiteral("%%stat") << 10 << 2000;
    QTest::newRow("paused after taking a lock") << QStringLiteral("flock") << 10 << 2000;
    QTest::newRow("paused after the rename") << QStringLiteral("/^renameat2?$") << 10 << 2000;
}

void RecordProcessesTest::twoCopiesSavingAtOnceKeepEveryRecord()
{
    QFETCH(QString, pausedCall);
    QFETCH(int, firstSaves);
    QFETCH(int, secondSaves);
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    const QString whyNotPaused = pausedCall.isEmpty() ? QString() : whyStraceCannotPause(strace);
    if (!whyNotPaused.isEmpty())
        QSKIP(qPrintable(whyNotPaused));
    QTemporaryDir dir;
    const QString path = dir.filePath(kRecordFileName);

    QProcess first, second;
    const QStringList firstArguments{path, QStringLiteral("a"), QString::number(firstSaves)};
    if (pausedCall.isEmpty()) {
        first.start(QStringLiteral(RECORD_WRITER), firstArguments);
    } else {
        startTraced(first, strace,
                    {QStringLiteral("-e"), QStringLiteral("trace=") + pausedCall,
                     QStringLiteral("-e"),
                     QStringLiteral("inject=%1:delay_exit=10000").arg(pausedCall)},
                    QStringLiteral("/dev/null"), firstArguments);
    }
    second.start(QStringLiteral(RECORD_WRITER),
                 {path, QStringLiteral("b"), QString::number(secondSaves)});
    for (QProcess *writer : {&first, &second}) {
        QVERIFY(writer->waitForFinished(120000));
        QVERIFY2(writer->exitCode() == 0, writer->readAllStandardError().left(500).constData());
    }

    TIniFile file(path);
    for (const auto &[prefix, saves] : {std::pair(QStringLiteral("a"), firstSaves),
                                        std::pair(QStringLiteral("b"), secondSaves)}) {
        for (int i = 0; i < saves; ++i) {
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

void RecordProcessesTest::aLockFileLeftBehindIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("host"); // put in the lock file's line in place of this one's

    QTest::newRow("by a killed copy of this machine") << QByteArray();
    // Nothing tells from here whether that copy is gone: the lock is taken once it has stayed
    // the same for a while.
    QTest::newRow("by a copy on another machine") << QByteArray("elsewhere");
}

void RecordProcessesTest::aLockFileLeftBehindIsTakenOver()
{
    QFETCH(QByteArray, host);
    QTemporaryDir dir;
    const QString path = dir.filePath(kRecordFileName);
    const QString lockPath = path + QStringLiteral(".lock");
    writeFile(path, WriterSections(QStringLiteral("day"), 3650));

    // Stopped while it holds the lock, then killed.
    StoppedCopy copy;
    const QByteArray line = copy.stopWhileLocked(QStringLiteral(RECORD_WRITER), path);
    QVERIFY(!line.isEmpty());
    copy.kill();
    if (!host.isEmpty())
        writeFile(lockPath, host + line.mid(line.indexOf(' ')));
    const QByteArray before = readFile(path);

    TIniFile(path).WriteString(QStringLiteral("after"), kRecordKey, QStringLiteral("1"));
    QCOMPARE(readFile(path), before + "[after]\nKIROKU=1\n");
    QCOMPARE(entriesOf(dir.path()), QStringList{kRecordFileName});
}

// A copy on another machine (its own host name; a process namespace would need its own /proc,
// which a chroot without a mount at its root cannot have) is stopped after its last
// look at its lock, before its rename, for longer than its lock is trusted; this copy takes the
// lock over meanwhile and saves on. Resumed, the stopped copy's rename must not put its file, or
// another's, over a save reported as done; it waits for its turn anew and saves after them.
void RecordProcessesTest::aHolderStoppedPastTheTakeoverReplacesNoSave()
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (!runningAsRoot() || unshare.isEmpty())
        QSKIP("needs root and unshare to stop a copy of another host");
    const QString whyNotStopped = whyStraceCannotPause(strace);
    if (!whyNotStopped.isEmpty())
        QSKIP(qPrintable(whyNotStopped));
    constexpr int kRounds = 3;
    QTemporaryDir dir;
    const QString path = dir.filePath(kRecordFileName);
    writeFile(path, WriterSections(QStringLiteral("day"), 400));

    QStringList done; // this copy's saves reported as done
    for (int round = 0; round < kRounds; ++round) {
        const QString stoppedSection = QStringLiteral("stopped%1-0").arg(round);
        // This copy takes the lock over some kStaleAfter after it first sees it, its wait behind
        // the folder's flock() (a second) included; the stopped copy resumes well after that, a
        // little later each round, so that it meets this copy at other steps of its saves. Well
        // after: eight seconds, as every hold this suite acts in; on two cores shared with an
        // emulated build, three were once too few.
        const auto stoppedFor =
            LockFile::kStaleAfter + std::chrono::milliseconds(8000 + 500 * round);
        QProcess stopped;
        stopped.setProcessEnvironment(tracedEnvironment());
        stopped.start(unshare, {QStringLiteral("--uts"), QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("hostname elsewhere && exec \"$@\""),
                                QStringLiteral("sh"), strace, QStringLiteral("-o"),
                                QStringLiteral("/dev/null"), QStringLiteral("-e"),
                                QStringLiteral("trace=/^renameat2?$"), QStringLiteral("-e"),
                                QStringLiteral("inject=/^renameat2?$:delay_enter=%1:when=1")
                                    .arg(std::chrono::microseconds(stoppedFor).count()),
                                QStringLiteral(RECORD_WRITER), path,
                                QStringLiteral("stopped%1-").arg(round), QStringLiteral("1")});
        QVERIFY(QTest::qWaitFor(
            [&] { return readFile(path + QStringLiteral(".lock")).startsWith("elsewhere "); },
            30000));

        // Saving on until the stopped copy has resumed and saved, and a moment longer.
        std::optional<std::chrono::steady_clock::time_point> end;
        for (int i = 0; !end || std::chrono::steady_clock::now() < *end; ++i) {
            const QString section = QStringLiteral("here%1-%2").arg(round).arg(i);
            try {
                TIniFile(path).WriteString(section, kRecordKey, QString::number(i));
                done << section;
            } catch (const EIniFileException &) {
            }
            // Time for the stopped copy's turn once it waits for one again.
            QTest::qSleep(5);
            if (!end && stopped.waitForFinished(0))
                end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            QVERIFY2(i < 100000, "the stopped copy never ended");
        }
        QCOMPARE(stopped.exitStatus(), QProcess::NormalExit);
        QVERIFY2(stopped.exitCode() == 0, stopped.readAllStandardError().constData());

        // It saved after this copy took the lock over, not before.
        const QByteArray text = readFile(path);
        QVERIFY(headerAt(text, QStringLiteral("here%1-0").arg(round)) >= 0);
        QVERIFY(headerAt(text, stoppedSection) >
                headerAt(text, QStringLiteral("here%1-0").arg(round)));
    }

    qInfo("saves reported as done meanwhile: %lld", qlonglong(done.size()));
    const QByteArray text = readFile(path);
    QCOMPARE(LostSaves(path, QStringLiteral("day"), 400, {}), 0);
    QStringList lost;
    for (const QString &section : done) {
        if (headerAt(text, section) < 0)
            lost << section;
    }
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u' ')));
    QCOMPARE(entriesOf(dir.path()), QStringList{kRecordFileName});
}

void RecordProcessesTest::aFileSizeLimitFailsTheSave_data()
{
    QTest::addColumn<int>("spareBlocks"); // what "ulimit -f" allows beyond the old file's size

    QTest::newRow("cut within the new value") << 1;
    QTest::newRow("cut within the old text") << -2;
}

// Under a shell's "ulimit -f", which leaves SIGXFSZ to kill the program: the save must fail
// with its message, the old file stay whole and the copy go.
void RecordProcessesTest::aFileSizeLimitFailsTheSave()
{
    QFETCH(int, spareBlocks);
    QTemporaryDir dir;
    const QString path = dir.filePath(kRecordFileName);
    // The shell counts the limit in blocks of 1024 bytes; the old file ends 5 bytes short of
    // one, so that the new record crosses it.
    QByteArray old = "; ten years\n" + WriterSections(QStringLiteral("day"), 3650);
    const qsizetype blocks = old.size() / 1024 + 2;
    old.prepend(QByteArray(blocks * 1024 - 5 - old.size() - 1, ';') + '\n');
    writeFile(path, old);

    QProcess shell;
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"),
                 // The copy's messages on standard output, apart from the shell's own (a
                 // locale it cannot find, say).
                 QStringLiteral("ulimit -f \"$1\" && exec \"$2\" \"$3\" new 1 2>&1 >/dev/null"),
                 QStringLiteral("bash"), QString::number(blocks - 1 + spareBlocks),
                 QStringLiteral(RECORD_WRITER), path});
    QVERIFY(shell.waitForFinished());
    QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
    QCOMPARE(shell.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()),
             QStringLiteral("new0: ") + path +
                 QStringLiteral(" に書き込めません (ファイルが大きすぎます。)\n"));
    QCOMPARE(readFile(path), old);
    QCOMPARE(entriesOf(dir.path()), QStringList{kRecordFileName});
}

void RecordProcessesTest::aBusyRenameOrRemovalIsTriedAgain_data()
{
    QTest::addColumn<bool>("firstFile");
    QTest::addColumn<bool>("leftByAKilledCopy"); // its lock file and a temporary
    QTest::addColumn<QString>("call");           // as strace names it
    QTest::addColumn<int>("when");               // which of those calls is refused
    QTest::addColumn<QString>("refused");        // what the refused call's log line holds

    const QString rename = QStringLiteral("/^renameat2?$");
    QTest::newRow("the rename over the file")
        << false << false << rename << 1 << ", \"setting.ini\"";
    QTest::newRow("the rename of a first file")
        << true << false << rename << 1 << "\"setting.ini\", RENAME_NOREPLACE";
    QTest::newRow("the lock file's removal")
        << false << false << QStringLiteral("unlinkat") << 1 << "\"setting.ini.lock\"";
    // The first removal takes the left lock file over, the second a temporary.
    QTest::newRow("a killed save's temporary's removal")
        << false << true << QStringLiteral("unlinkat") << 2 << ".tmp\"";
}

// SMB through smbnetfs answers EBUSY for a moment after a close. Refused so once, the call is
// tried again and the save is done, leaving nothing beside the file.
void RecordProcessesTest::aBusyRenameOrRemovalIsTriedAgain()
{
    QFETCH(bool, firstFile);
    QFETCH(bool, leftByAKilledCopy);
    QFETCH(QString, call);
    QFETCH(int, when);
    QFETCH(QString, refused);
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    const QString whyNotTraced = whyStraceCannotPause(strace);
    if (!whyNotTraced.isEmpty())
        QSKIP(qPrintable(whyNotTraced));
    QTemporaryDir dir;
    const QString path = dir.filePath(kRecordFileName);
    const QByteArray old = firstFile ? QByteArray() : WriterSections(QStringLiteral("day"), 10);
    if (!firstFile)
        writeFile(path, old);
    if (leftByAKilledCopy) {
        StoppedCopy copy;
        QVERIFY(!copy.stopWhileLocked(QStringLiteral(RECORD_WRITER), path).isEmpty());
        copy.kill();
        writeFile(path + QStringLiteral(".0123456789abcdef.tmp"), old + "[lost]\nKIROKU=1\n");
    }
    const QByteArray before = readFile(path);

    QProcess writer;
    const QString log = dir.filePath(QStringLiteral("strace.log"));
    startTraced(writer, strace,
                {QStringLiteral("-y"), QStringLiteral("-e"), QStringLiteral("trace=") + call,
                 QStringLiteral("-e"),
                 QStringLiteral("inject=%1:error=EBUSY:when=%2").arg(call).arg(when)},
                log, {path, QStringLiteral("new"), QStringLiteral("1")});
    QVERIFY(writer.waitForFinished(120000));
    QVERIFY2(writer.exitCode() == 0, writer.readAllStandardError().constData());

    QList<QByteArray> injected = readFile(log).split('\n');
    injected.removeIf([](const QByteArray &line) { return !line.contains("(INJECTED)"); });
    QCOMPARE(injected.size(), 1);
    QVERIFY2(injected.first().contains(refused.toUtf8()), injected.first().constData());
    QVERIFY(QFile::remove(log));
    QCOMPARE(readFile(path), before + "[new0]\nKIROKU=0\n");
    QCOMPARE(entriesOf(dir.path()), QStringList{kRecordFileName});
}

// Another program makes the file while a first save waits at its rename: the save does not
// replace it, but saves again into what is there.
void RecordProcessesTest::aFileMadeAtTheNameBeforeAFirstSaveTakesItIsKept()
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    const QString whyNotPaused = whyStraceCannotPause(strace);
    if (!whyNotPaused.isEmpty())
        QSKIP(qPrintable(whyNotPaused));
    QTemporaryDir dir;
    const QString path = dir.filePath(kRecordFileName);
    const QString log = dir.filePath(QStringLiteral("strace.log"));
    const QString rename = QStringLiteral("/^renameat2?$");

    // Held long enough for a loaded, emulated machine to make the file meanwhile.
    QProcess writer;
    startTraced(writer, strace,
                {QStringLiteral("-e"), QStringLiteral("trace=") + rename, QStringLiteral("-e"),
                 QStringLiteral("inject=%1:delay_enter=8000000:when=1").arg(rename)},
                log, {path, QStringLiteral("new"), QStringLiteral("1")});
    QVERIFY(QTest::qWaitFor([&] { return readFile(log).contains("\"setting.ini\""); }, 60000));
    QVERIFY(!QFile::exists(path));
    const QByteArray other = "; made by hand\n[2018/07/10]\nKIROKU=60.5\n";
    writeFile(path, other);
    QVERIFY(writer.waitForFinished(120000));
    QVERIFY2(writer.exitCode() == 0, writer.readAllStandardError().constData());

    QVERIFY(QFile::remove(log));
    QCOMPARE(readFile(path), other + "[new0]\nKIROKU=0\n");
    QCOMPARE(entriesOf(dir.path()), QStringList{kRecordFileName});
}

void RecordProcessesTest::theNewFileReachesTheDiskBeforeItsNameAndTheFolderAfter_data()
{
    QTest::addColumn<bool>("firstFile");

    QTest::newRow("a file replaced") << false;
    QTest::newRow("a first file") << true;
}

// As strace sees a save's calls: the temporary synced, renamed to the name, then the folder
// synced, so that a power cut leaves the old file or the new one whole. The power-cut suite,
// which needs root, cuts for real.
void RecordProcessesTest::theNewFileReachesTheDiskBeforeItsNameAndTheFolderAfter()
{
    QFETCH(bool, firstFile);
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    const QString whyNotTraced = whyStraceCannotPause(strace);
    if (!whyNotTraced.isEmpty())
        QSKIP(qPrintable(whyNotTraced));
    QTemporaryDir dir;
    const QString path = dir.filePath(kRecordFileName);
    if (!firstFile)
        writeFile(path, WriterSections(QStringLiteral("day"), 10));
    const QString log = dir.path() + QStringLiteral(".strace.log");
    const auto removeLog = qScopeGuard([&] { QFile::remove(log); });

    QProcess writer;
    startTraced(writer, strace,
                {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-e"),
                 // Every call that syncs or names a file; the ones an architecture lacks
                 // ("?") left out there.
                 QStringLiteral("trace=fsync,fdatasync,?sync_file_range,syncfs,sync,?rename,"
                                "?renameat,renameat2,?link,linkat")},
                log, {path, QStringLiteral("new"), QStringLiteral("1")});
    QVERIFY(writer.waitForFinished(120000));
    QVERIFY2(writer.exitCode() == 0, writer.readAllStandardError().constData());

    // One line a call, the thread's number before it.
    QStringList calls;
    const QRegularExpression callLine(QStringLiteral("^\\d+ +(\\w+)\\((.*)$"));
    for (const QString &line : QString::fromUtf8(readFile(log)).split(u'\n')) {
        const QRegularExpressionMatch call = callLine.match(line);
        if (call.hasMatch())
            calls << call.captured(1) + u' ' + call.captured(2);
    }
    const QString folder = QRegularExpression::escape(dir.path());
    const QString temporary =
        QRegularExpression::escape(kRecordFileName) + QStringLiteral("\\.[0-9a-f]{16}\\.tmp");
    const QList<QRegularExpression> expected{
        QRegularExpression(
            QStringLiteral("^f(data)?sync \\d+<%1/%2>\\) += 0$").arg(folder, temporary)),
        QRegularExpression(
            QStringLiteral("^renameat2? \\d+<%1>, \"%2\", \\d+<%1>, \"%3\".*\\) += 0$")
                .arg(folder, temporary, QRegularExpression::escape(kRecordFileName))),
        QRegularExpression(QStringLiteral("^f(data)?sync \\d+<%1>\\) += 0$").arg(folder)),
    };
    bool inOrder = calls.size() == expected.size();
    for (qsizetype i = 0; inOrder && i < calls.size(); ++i)
        inOrder = expected.at(i).match(calls.at(i)).hasMatch();
    QVERIFY2(inOrder, qPrintable(calls.join(u'\n')));
}

QTEST_GUILESS_MAIN(RecordProcessesTest)
#include "tst_record_processes.moc"
