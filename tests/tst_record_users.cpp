// Copies of the program saving one record file at once as other users, through other names, and
// beside another user who may write into the folder: real processes with real user ids.

#include "record/IniFile.h"
#include "record/RecordFile.h"
#include "tests/StoppedCopy.h"
#include "tests/StraceProbe.h"
#include "tests/TestFiles.h"
#include "tests/Users.h"
#include "tests/WriterSections.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr int kSaves = 200;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

void makeFolder(const QString &path, uid_t owner, gid_t group, mode_t mode)
{
    QVERIFY(QDir().mkpath(path));
    QCOMPARE(::chown(native(path), owner, group), 0);
    QCOMPARE(::chmod(native(path), mode), 0);
}

void makeFile(const QString &path, const QByteArray &bytes, uid_t owner, gid_t group, mode_t mode)
{
    writeFile(path, bytes);
    QCOMPARE(::chown(native(path), owner, group), 0);
    QCOMPARE(::chmod(native(path), mode), 0);
}

// Whether process has no descriptor open for writing on a file whose path ends in name.
bool holdsNoWritableDescriptorOf(const QString &process, const QString &name)
{
    const QString descriptors = QStringLiteral("/proc/%1/fd").arg(process);
    for (const QString &descriptor : QDir(descriptors).entryList(QDir::Files | QDir::System)) {
        if (!QFile::symLinkTarget(descriptors + u'/' + descriptor).endsWith(u'/' + name))
            continue;
        const QByteArray info =
            readFile(QStringLiteral("/proc/%1/fdinfo/%2").arg(process, descriptor));
        const QRegularExpression flags(QStringLiteral("flags:\\s+([0-7]+)"));
        if ((flags.match(QString::fromLatin1(info)).captured(1).toInt(nullptr, 8) & O_ACCMODE) !=
            O_RDONLY)
            return false;
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(TestUser)

class RecordUsersTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QCOMPARE(::chmod(native(m_dir->path()), 0755), 0); // for the other users
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("programs")));
        m_writer = copyForAllUsers(QStringLiteral(RECORD_WRITER),
                                   m_dir->filePath(QStringLiteral("programs")));
        m_intruder = copyForAllUsers(QStringLiteral(RECORD_ATTACKER),
                                     m_dir->filePath(QStringLiteral("programs")));
        QVERIFY(!m_writer.isEmpty() && !m_intruder.isEmpty());
    }
    void usersOfASharedFolderKeepEveryReportedSave();
    void namesOfOneFileShareOneLock();
    void anIntruderInTheFolderReachesNoOtherFile_data();
    void anIntruderInTheFolderReachesNoOtherFile();
    void aFilePlantedWhereATemporaryIsMadeAgainIsNotSaved();
    void aFileMadeAtTheTemporarysNameAfterItsCloseIsNeverTheSaves();
    void anotherUsersLockLeftInAStickyFolderIsNamed();
    void aLockIsReadableByEveryUserWhateverNarrowedItsMode_data();
    void aLockIsReadableByEveryUserWhateverNarrowedItsMode();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_writer;   // record_writer, where every user may run it
    QString m_intruder; // record_attacker, likewise
};

// The owner with umask 077, another member of the folder's group, and root with umask 077, all
// saving at once: no save reported as done is lost, and the file keeps its owner, group and mode.
void RecordUsersTest::usersOfASharedFolderKeepEveryReportedSave()
{
    if (!canActAsOtherUsers())
        QSKIP("needs root and setpriv to act as other users");
    const QString shared = m_dir->filePath(QStringLiteral("shared"));
    makeFolder(shared, kOwner.uid, kSharedGroup, 02775);
    const QString path = shared + QStringLiteral("/") + kRecordFileName;
    makeFile(path, "[start]\nKIROKU=1\n", kOwner.uid, kSharedGroup, 0660);

    const struct {
        TestUser user;
        const char *prefix;
    } savers[] = {{kOwner, "owner"}, {kMember, "member"}, {kRoot, "root"}};
    QProcess writers[3];
    for (int i = 0; i < 3; ++i) {
        startAs(writers[i], savers[i].user, m_writer,
                {path, QString::fromLatin1(savers[i].prefix), QString::number(kSaves)});
    }
    QStringList failed[3];
    for (int i = 0; i < 3; ++i) {
        QVERIFY(writers[i].waitForFinished(300000));
        // 1: some saves failed; anything else: the writer did not run.
        QCOMPARE(writers[i].exitStatus(), QProcess::NormalExit);
        QVERIFY(writers[i].exitCode() <= 1);
        failed[i] = FailedSections(writers[i].readAllStandardError());
    }

    for (int i = 0; i < 3; ++i)
        QCOMPARE(LostSaves(path, QString::fromLatin1(savers[i].prefix), kSaves, failed[i]), 0);
    // The owner and root keep the owner; the member cannot give its copy the owner's uid.
    QVERIFY2(failed[0].isEmpty(), qPrintable(failed[0].join(u' ')));
    QCOMPARE(failed[1].size(), kSaves);
    QVERIFY2(failed[2].isEmpty(), qPrintable(failed[2].join(u' ')));
    struct stat status;
    QCOMPARE(::stat(native(path), &status), 0);
    QCOMPARE(status.st_uid, kOwner.uid);
    QCOMPARE(status.st_gid, kSharedGroup);
    QCOMPARE(status.st_mode & 07777, mode_t(0660));
    QCOMPARE(entriesOf(shared), QStringList{kRecordFileName});
}

// Two symlinks in two folders and the file's own name: one lock, so no save is lost.
void RecordUsersTest::namesOfOneFileShareOneLock()
{
    const QString records = m_dir->filePath(QStringLiteral("records/records.ini"));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("records")));
    writeFile(records, "[start]\nKIROKU=1\n");
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("x")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("y")));
    const QString x = m_dir->filePath(QStringLiteral("x/setting.ini"));
    const QString y = m_dir->filePath(QStringLiteral("y/setting.ini"));
    QCOMPARE(::symlink("../records/records.ini", native(x)), 0);
    QCOMPARE(::symlink(native(records), native(y)), 0);

    const QStringList names{x, y, records};
    QProcess writers[3];
    for (int i = 0; i < 3; ++i) {
        writers[i].start(m_writer,
                         {names[i], QStringLiteral("w%1-").arg(i), QString::number(kSaves)});
    }
    for (int i = 0; i < 3; ++i) {
        QVERIFY(writers[i].waitForFinished(300000));
        const QStringList failed = FailedSections(writers[i].readAllStandardError());
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u' ')));
        QCOMPARE(LostSaves(records, QStringLiteral("w%1-").arg(i), kSaves, failed), 0);
    }
    QVERIFY(QFileInfo(x).isSymLink() && QFileInfo(y).isSymLink());
    QCOMPARE(entriesOf(m_dir->filePath(QStringLiteral("records"))),
             QStringList{QStringLiteral("records.ini")});
}

void RecordUsersTest::anIntruderInTheFolderReachesNoOtherFile_data()
{
    QTest::addColumn<TestUser>("saver");

    QTest::newRow("the folder's owner saves") << kOwner;
    QTest::newRow("root saves") << kRoot;
}

// The intruder, a member of the folder's group, plants links to the saver's private file at the
// temporary's name and swaps the record file with such a link, over and over, while the saver
// saves: the private file is neither changed nor read into the shared folder.
void RecordUsersTest::anIntruderInTheFolderReachesNoOtherFile()
{
    QFETCH(TestUser, saver);
    if (!canActAsOtherUsers())
        QSKIP("needs root and setpriv to act as other users");
    const QString privateFolder = m_dir->filePath(QStringLiteral("private"));
    makeFolder(privateFolder, saver.uid, saver.uid, 0700);
    const QString secret = privateFolder + QStringLiteral("/secret.ini");
    const QByteArray secretText = "[2018/07/10]\nKIROKU=secret\n";
    makeFile(secret, secretText, saver.uid, saver.uid, 0600);
    struct stat secretBefore;
    QCOMPARE(::stat(native(secret), &secretBefore), 0);
    const QString shared = m_dir->filePath(QStringLiteral("shared"));
    makeFolder(shared, kOwner.uid, kSharedGroup, 02775);
    const QString path = shared + QStringLiteral("/") + kRecordFileName;
    makeFile(path, "[start]\nKIROKU=1\n", kOwner.uid, kSharedGroup, 0660);

    QProcess intruder, writer;
    startAs(intruder, kIntruder, m_intruder, {shared, secret, QStringLiteral("3")});
    startAs(writer, saver, m_writer, {path, QStringLiteral("s"), QStringLiteral("100000")});
    QVERIFY(intruder.waitForFinished(60000));
    QCOMPARE(intruder.exitCode(), 0);
    ::kill(pid_t(writer.processId()), SIGTERM);
    QVERIFY(writer.waitForFinished());
    qInfo("intruder: %s; saves that failed: %lld",
          intruder.readAllStandardOutput().trimmed().constData(),
          qlonglong(FailedSections(writer.readAllStandardError()).size()));

    struct stat secretAfter;
    QCOMPARE(::stat(native(secret), &secretAfter), 0);
    QCOMPARE(readFile(secret), secretText);
    QCOMPARE(secretAfter.st_ino, secretBefore.st_ino);
    QCOMPARE(secretAfter.st_mtim.tv_sec, secretBefore.st_mtim.tv_sec);
    QCOMPARE(secretAfter.st_mtim.tv_nsec, secretBefore.st_mtim.tv_nsec);
    QCOMPARE(secretAfter.st_uid, saver.uid);
    QCOMPARE(secretAfter.st_mode & 07777, mode_t(0600));
    QCOMPARE(entriesOf(privateFolder), QStringList{QStringLiteral("secret.ini")});
    for (QDirIterator files(shared, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
         files.hasNext();) {
        const QString file = files.next();
        QVERIFY2(!readFile(file).contains("secret"), qPrintable(file));
    }
}

// Root saving the owner's file makes its temporary, finds it root's, removes it and makes it again
// for the owner. Held by strace in between, the intruder plants a regular file of theirs at that
// name and keeps it open: the save must not take that file for its own, which would make the
// record the intruder's to write into.
void RecordUsersTest::aFilePlantedWhereATemporaryIsMadeAgainIsNotSaved()
{
    if (!canActAsOtherUsers())
        QSKIP("needs root and setpriv to act as other users");
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    const QString whyNotPaused = whyStraceCannotPause(strace);
    if (!whyNotPaused.isEmpty())
        QSKIP(qPrintable(whyNotPaused));
    const QString shared = m_dir->filePath(QStringLiteral("shared"));
    makeFolder(shared, kOwner.uid, kSharedGroup, 02775);
    const QString path = shared + QStringLiteral("/") + kRecordFileName;
    const QByteArray old = "[start]\nKIROKU=1\n";
    makeFile(path, old, kOwner.uid, kSharedGroup, 0660);
    const QString log = m_dir->filePath(QStringLiteral("strace.log"));

    // The first removal is the temporary's; held long enough for a loaded, emulated machine to
    // plant the file meanwhile. Calls that make files are traced too, to see that none came
    // before the plant.
    QProcess saver;
    saver.setProcessEnvironment(tracedEnvironment());
    startAs(saver, kRoot, strace,
            {QStringLiteral("-o"), log, QStringLiteral("-e"),
             QStringLiteral("trace=unlinkat,openat"), QStringLiteral("-e"),
             QStringLiteral("inject=unlinkat:delay_exit=8000000:when=1"), m_writer, path,
             QStringLiteral("s"), QStringLiteral("1")});
    const QRegularExpression removed(
        QStringLiteral("^unlinkat\\(\\d+, \"(%1\\.[0-9a-f]{16}\\.tmp)\"")
            .arg(QRegularExpression::escape(kRecordFileName)),
        QRegularExpression::MultilineOption);
    QString temporary;
    QVERIFY(QTest::qWaitFor(
        [&] {
            temporary = removed.match(QString::fromUtf8(readFile(log))).captured(1);
            return !temporary.isEmpty();
        },
        60000));

    QProcess intruder;
    startAs(intruder, kIntruder, QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("exec 3<>\"$1\" && echo planted && read go && echo intruder >&3"),
             QStringLiteral("sh"), shared + u'/' + temporary});
    QVERIFY(QTest::qWaitFor([&] { return intruder.readAllStandardOutput().contains("planted"); },
                            60000));
    QVERIFY2(readFile(log).count(temporary.toUtf8()) == 2, "the hold ran out before the plant");
    struct stat planted;
    QCOMPARE(::stat(native(shared + u'/' + temporary), &planted), 0);
    QVERIFY(saver.waitForFinished(120000));
    intruder.closeWriteChannel();
    QVERIFY(intruder.waitForFinished(60000));

    struct stat record;
    QCOMPARE(::stat(native(path), &record), 0);
    QVERIFY(record.st_ino != planted.st_ino);
    QCOMPARE(record.st_uid, kOwner.uid);
    QCOMPARE(readFile(path), old);
    QCOMPARE(saver.exitCode(), 1);
}

// The owner's save is held by strace just after it closed its temporary, before it looks at that
// name once more. The intruder removes the temporary and makes a file of the same size there,
// which a file system may give the freed number (ext4 does): taken for the save's own, it would be
// renamed over the record and the save reported done.
void RecordUsersTest::aFileMadeAtTheTemporarysNameAfterItsCloseIsNeverTheSaves()
{
    if (!canActAsOtherUsers())
        QSKIP("needs root and setpriv to act as other users");
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    const QString whyNotPaused = whyStraceCannotPause(strace);
    if (!whyNotPaused.isEmpty())
        QSKIP(qPrintable(whyNotPaused));
    const QString shared = m_dir->filePath(QStringLiteral("shared"));
    makeFolder(shared, kOwner.uid, kSharedGroup, 02775);
    const QString path = shared + QStringLiteral("/") + kRecordFileName;
    makeFile(path, "[start]\nKIROKU=1\n", kOwner.uid, kSharedGroup, 0660);
    const QString log = m_dir->filePath(QStringLiteral("strace.log"));
    makeFile(log, QByteArray(), kOwner.uid, kOwner.uid, 0644); // strace runs as the owner

    // Only calls on the folder's names are traced: the third look at one is the temporary's after
    // its close (the record's name twice before), held long enough for a loaded, emulated machine
    // to plant the file meanwhile: 8 s once ran out on a loaded two-core machine.
    QProcess saver;
    saver.setProcessEnvironment(tracedEnvironment());
    startAs(saver, kOwner, strace,
            {QStringLiteral("-o"), log, QStringLiteral("-P"), shared, QStringLiteral("-e"),
             QStringLiteral("trace=openat,newfstatat"), QStringLiteral("-e"),
             QStringLiteral("inject=newfstatat:delay_enter=20000000:when=3"), m_writer, path,
             QStringLiteral("s"), QStringLiteral("1")});
    QVERIFY(saver.waitForStarted());
    const QRegularExpression made(
        QStringLiteral("^openat\\(\\d+, \"(%1\\.[0-9a-f]{16}\\.tmp)\", O_WRONLY\\|O_CREAT")
            .arg(QRegularExpression::escape(kRecordFileName)),
        QRegularExpression::MultilineOption);
    QString temporary;
    QString writer;
    QVERIFY(QTest::qWaitFor(
        [&] {
            temporary = made.match(QString::fromUtf8(readFile(log))).captured(1);
            writer = QString::fromLatin1(
                readFile(QStringLiteral("/proc/%1/task/%1/children").arg(saver.processId()))
                    .trimmed());
            return !temporary.isEmpty() && !writer.isEmpty();
        },
        60000));
    QVERIFY(QTest::qWaitFor([&] { return holdsNoWritableDescriptorOf(writer, temporary); }, 60000));

    // A new file takes the lowest free number: the intruder keeps aside each file that got a
    // lower one, until the number is the temporary's or beyond it.
    const QString planted = shared + u'/' + temporary;
    struct stat closed;
    QCOMPARE(::stat(native(planted), &closed), 0);
    QProcess intruder;
    startAs(intruder, kIntruder, QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("rm \"$1\" && for aside in $(seq 1000); do"
                            " head -c \"$2\" /dev/zero | tr '\\0' x >\"$1\" &&"
                            " [ \"$(stat -c %i \"$1\")\" -lt \"$3\" ] || exit 0;"
                            " mv \"$1\" \"$1.$aside\"; done"),
             QStringLiteral("sh"), planted, QString::number(closed.st_size),
             QString::number(closed.st_ino)});
    QVERIFY(intruder.waitForFinished(60000));
    QCOMPARE(intruder.exitCode(), 0);
    QVERIFY2(!readFile(log).contains(temporary.toUtf8() + "\", {"),
             "the hold ran out before the plant");
    struct stat plant;
    QCOMPARE(::stat(native(planted), &plant), 0);
    QVERIFY(saver.waitForFinished(120000));

    struct stat record;
    QCOMPARE(::stat(native(path), &record), 0);
    QVERIFY(record.st_ino != plant.st_ino);
    QCOMPARE(record.st_uid, kOwner.uid);
    QVERIFY(!readFile(path).contains("xxx"));
}

// In a sticky folder that both may write (as /tmp is), another user's copy was killed while it
// held the lock: only that user may remove the lock file. The owner's save says at once whose
// lock it is, and leaves it.
void RecordUsersTest::anotherUsersLockLeftInAStickyFolderIsNamed()
{
    if (!canActAsOtherUsers())
        QSKIP("needs root and setpriv to act as other users");
    const QString sticky = m_dir->filePath(QStringLiteral("sticky"));
    makeFolder(sticky, 0, 0, 01777);
    const QString path = sticky + QStringLiteral("/") + kRecordFileName;
    makeFile(path, "[start]\nKIROKU=1\n", kOwner.uid, kSharedGroup, 0666);
    StoppedCopy member;
    startAs(member.process(), kMember, m_writer, StoppedCopy::arguments(path));
    QVERIFY(!member.stopOnceLocked(path).isEmpty());
    member.kill();
    const QString lock = path + QStringLiteral(".lock");
    const QByteArray line = readFile(lock);

    QProcess owner;
    QElapsedTimer took;
    took.start();
    startAs(owner, kOwner, m_writer, {path, QStringLiteral("s"), QStringLiteral("1")});
    QVERIFY(owner.waitForFinished(60000));
    qInfo("failed after %lld ms", took.elapsed());
    QCOMPARE(owner.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(owner.readAllStandardError()),
             QStringLiteral("s0: %1 に書き込めません (ユーザー %2 のポルメリが残したロックファイル "
                            "(setting.ini.lock) を消せません。%2 が保存し直すか、フォルダーの持ち主"
                            "が消してください。)\n")
                 .arg(path)
                 .arg(kMember.uid));
    QCOMPARE(readFile(lock), line);
}

void RecordUsersTest::aLockIsReadableByEveryUserWhateverNarrowedItsMode_data()
{
    QTest::addColumn<QByteArray>("umask");
    QTest::addColumn<QString>("defaultAcl"); // what setfacl -d -m gives the folder

    QTest::newRow("a umask that takes read bits away") << QByteArray("077") << QString();
    QTest::newRow("a folder's default ACL that gives others nothing")
        << QByteArray("022") << QStringLiteral("u::rwx,g::---,o::---");
}

// Another user's copy tells a live holder from a gone one only by reading its line: the lock file
// is readable for all, whatever this copy's umask or the folder's default ACL would make it.
void RecordUsersTest::aLockIsReadableByEveryUserWhateverNarrowedItsMode()
{
    if (!canActAsOtherUsers())
        QSKIP("needs root and setpriv to act as other users");
    QFETCH(QByteArray, umask);
    QFETCH(QString, defaultAcl);
    const QString shared = m_dir->filePath(QStringLiteral("shared"));
    makeFolder(shared, kOwner.uid, kSharedGroup, 02775);
    if (!defaultAcl.isEmpty()) {
        QProcess setfacl;
        setfacl.start(QStringLiteral("setfacl"),
                      {QStringLiteral("-d"), QStringLiteral("-m"), defaultAcl, shared});
        if (!setfacl.waitForFinished() || setfacl.exitCode() != 0)
            QSKIP("no setfacl, or this file system keeps no ACLs");
    }
    const QString path = shared + QStringLiteral("/") + kRecordFileName;
    makeFile(path, "[start]\nKIROKU=1\n", kOwner.uid, kSharedGroup, 0660);
    StoppedCopy owner;
    TestUser user = kOwner;
    user.umask = umask.constData();
    startAs(owner.process(), user, m_writer, StoppedCopy::arguments(path));
    QVERIFY(!owner.stopOnceLocked(path).isEmpty());

    struct stat lock;
    QCOMPARE(::stat(native(path + QStringLiteral(".lock")), &lock), 0);
    QCOMPARE(lock.st_mode & 0777, mode_t(0644));
}

QTEST_GUILESS_MAIN(RecordUsersTest)
#include "tst_record_users.moc"
