/*
 * Drives the window through its fields and buttons and compares what comes of it: the record file
 * byte for byte, the result labels, the history page, and the messages and errors. Before each
 * test init() makes an empty folder, a fresh fake environment that supplies the clock, the folder
 * and the regional settings, and a window built on them. Refused input ends up in the
 * environment's messages, while failed reads and writes end up in the application's errors and
 * causes. The failures are real ones, made with file modes, links, mounts, a FIFO and a stopped
 * second process, and some need root. Tests that change environment variables put them back, since
 * these belong to the whole process.
 */
#include "app/SystemEnvironment.h"
#include "app/Unit6.h"
#include "dates/DateKey.h"
#include "tests/FakeEnvironment.h"
#include "tests/RecordingApplication.h"
#include "tests/StoppedCopy.h"
#include "tests/TestFiles.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the labels show for 60.5 kg and 1.65 m, however the weight was typed. The last line follows
// from the height alone.
const QStringList kTypicalLines{"あなたの体重 60.50 kg", "あなたの身長 1.65 m",
                                "あなたの標準体重 59.89 kg"};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    // Counts what is delivered to this one widget; paint events of its children do not pass
    // through this filter.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // False lets the event go on to the widget. True would swallow it, and the window would
        // stop painting while being counted.
        return false;
    }
};

} // namespace

class DailyRecordTest : public QObject {
    Q_OBJECT

public:
    explicit DailyRecordTest(RecordingApplication &application)
        : m_application(application)
    {}

private slots:
    void init();
    // The window goes before the next init() replaces the folder and the environment that it works
    // with.
    void cleanup() { m_form.reset(); }

    void savingStoresTheTextAsTyped_data();
    void savingStoresTheTextAsTyped();
    void theLastSaveOfTheDayWins();
    void savesAroundMidnightGoToTwoDays();
    void refusedInputIsAnsweredAndNothingChanges();
    void failedWriteIsShownAfterTheLabels();
    void aFailedSaveSaysWhy_data();
    void aFailedSaveSaysWhy();
    void theWindowStaysAliveWhileASaveWaits();
    void monthFirstLocaleSavesAndLists();
    void unknownDocumentsFolderUsesTheHomeFolder();
    void historyShowsTheFileAtTheClick();
    void historyAtMidnightIncludesToday();
    void historyOfAFileThatCannotBeReadIsAnError_data();
    void historyOfAFileThatCannotBeReadIsAnError();
    void documentsFolderFollowsUserDirs_data();
    void documentsFolderFollowsUserDirs();
    void aDocumentsFolderOutOfReachIsNamed();
    void theSystemsDateKeysFollowItsCategories_data();
    void theSystemsDateKeysFollowItsCategories();
    void aConflictCopyIsToldOfOnce_data();
    void aConflictCopyIsToldOfOnce();

private:
    void save(const QString &weight, const QString &height = QStringLiteral("1.65"));
    QStringList resultLines() const;
    // Holds as long as the environment's folder is the temporary folder itself. Tests that move
    // the folder elsewhere build their own path.
    QString recordFile() const { return m_dir->filePath(QStringLiteral("setting.ini")); }

    RecordingApplication &m_application;
    // Held by pointer so that init() can replace it; the old folder is deleted with everything in
    // it, and no test finds another's record file.
    std::unique_ptr<QTemporaryDir> m_dir;
    FakeEnvironment m_environment;
    std::unique_ptr<TForm6> m_form;
};

void DailyRecordTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Assigned in place, which resets the clock, the settings and the messages that an earlier
    // test changed. The folder has to be set after this, and the window made after both.
    m_environment = FakeEnvironment();
    m_environment.folder = m_dir->path();
    // The application object lives for the whole run, so errors recorded by an earlier test would
    // otherwise be counted in this one.
    m_application.errors.clear();
    m_application.causes.clear();
    m_form = std::make_unique<TForm6>(m_environment);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void DailyRecordTest::save(const QString &weight, const QString &height)
{
    m_form->edtWeigth->setText(weight);
    m_form->edtHeigth->setText(height);
    // Through the event loop, as a user's click, so that an error reaches the error box.
    QTest::mouseClick(m_form->btnKeep, Qt::LeftButton);
}

QStringList DailyRecordTest::resultLines() const
{
    QStringList lines;
    for (const QLabel *label : {m_form->lblWeigth, m_form->lblHeigth, m_form->lblBMI}) {
        // isHidden() asks about the label's own state, while isVisible() would also be false
        // whenever another page is in front.
        if (!label->isHidden())
            lines.append(label->text());
    }
    return lines;
}

void DailyRecordTest::savingStoresTheTextAsTyped_data()
{
    QTest::addColumn<QString>("weight");

    QTest::newRow("as the hint shows") << "60.5";
    QTest::newRow("trailing zero") << "60.50";
    // 6.05 times ten is 60.5, so the labels are the same as for the plain number, but the file
    // must keep the text "6.05e1".
    QTest::newRow("exponent") << "6.05e1";
    QTest::newRow("blanks around") << " 60.5 ";
}

void DailyRecordTest::savingStoresTheTextAsTyped()
{
    QFETCH(QString, weight);
    save(weight);

    QCOMPARE(resultLines(), kTypicalLines);
    QVERIFY(!m_form->lblSetumei->isHidden());
    QCOMPARE(m_form->lblSetumei->text(),
             QStringLiteral("※標準体重はあなたの身長に適した体重のことです。"));
    QVERIFY(m_environment.messages.isEmpty());
    QVERIFY(m_application.errors.isEmpty());
    // The file takes the typed text, not the number read from it: with blanks around, the line is
    // "KIROKU= 60.5 ", blanks included.
    QCOMPARE(readFile(recordFile()), "[2018/07/10]\nKIROKU=" + weight.toUtf8() + "\n");
    QCOMPARE(m_form->edtWeigth->text(), weight);
}

void DailyRecordTest::theLastSaveOfTheDayWins()
{
    save(QStringLiteral("60.5"));
    // An hour on is still the same day for the fake clock, so the second save replaces the value
    // under the same heading instead of adding one.
    m_environment.localNow = m_environment.localNow.addSecs(3600);
    save(QStringLiteral("61"));
    QCOMPARE(readFile(recordFile()), QByteArray("[2018/07/10]\nKIROKU=61\n"));

    m_form->Button1->click();
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("2018/07/10\n体重      61kg"));
}

void DailyRecordTest::savesAroundMidnightGoToTwoDays()
{
    // Two saves two seconds apart, with one window open throughout: the day is taken from the
    // clock at each save, not when the window opens.
    m_environment.localNow = QDateTime(QDate(2018, 7, 10), QTime(23, 59, 59));
    save(QStringLiteral("60.5"));
    m_environment.localNow = QDateTime(QDate(2018, 7, 11), QTime(0, 0, 1));
    save(QStringLiteral("60.4"));
    QCOMPARE(readFile(recordFile()),
             QByteArray("[2018/07/10]\nKIROKU=60.5\n[2018/07/11]\nKIROKU=60.4\n"));
}

void DailyRecordTest::refusedInputIsAnsweredAndNothingChanges()
{
    save(QStringLiteral("300"));
    QCOMPARE(m_environment.messages, QStringList{"体重が上限値を超えています"});
    QVERIFY(resultLines().isEmpty());
    QVERIFY(m_form->lblSetumei->isHidden());
    // A refused first save must not even leave an empty file behind.
    QVERIFY(!QFile::exists(recordFile()));

    // After a passing save, a refused one leaves the earlier lines and the file as they were.
    save(QStringLiteral("60.5"));
    const QByteArray saved = readFile(recordFile());
    // A height typed in centimetres, far above the limit in metres. The weight is valid, so the
    // refusal comes from the height alone.
    save(QStringLiteral("60.5"), QStringLiteral("165"));
    QCOMPARE(m_environment.messages.last(), QStringLiteral("身長が上限値を超えています"));
    QCOMPARE(resultLines(), kTypicalLines);
    QCOMPARE(readFile(recordFile()), saved);
    // The wrong text stays in the field, so that it can be mended instead of typed again.
    QCOMPARE(m_form->edtHeigth->text(), QStringLiteral("165"));
}

void DailyRecordTest::failedWriteIsShownAfterTheLabels()
{
    // Line ends of the other kind, so that a rewrite that merely tidied them would show in the
    // comparison below.
    const QByteArray old = "[2018/07/09]\r\nKIROKU=60\r\n";
    writeFile(recordFile(), old);
    QVERIFY(QFile::setPermissions(recordFile(), QFile::ReadOwner | QFile::ReadUser));

    save(QStringLiteral("60.5"));
    QCOMPARE(m_application.errors, QStringList{recordFile() + " に書き込めません"});
    // The labels are filled in although the write failed: the figures are worked out from the
    // input and do not depend on the file.
    QCOMPARE(resultLines(), kTypicalLines);
    QCOMPARE(readFile(recordFile()), old);
    QVERIFY(m_environment.messages.isEmpty());
}

void DailyRecordTest::aFailedSaveSaysWhy_data()
{
    QTest::addColumn<QString>("state"); // what the record file or its folder is made to be
    QTest::addColumn<QString>("cause");

    QTest::newRow("a read-only file") << "read-only"
                                      << "ファイルが読み取り専用です。";
    QTest::newRow("a full disk") << "full"
                                 << "ディスクがいっぱいです。";
    QTest::newRow("another copy saving it")
        << "busy"
        << "ほかのポルメリがこのファイルを保存しています。しばらくしてからもう一度保存してください。";
    QTest::newRow("a file over the size limit") << "huge"
                                                << "ファイルが大きすぎます。";
    QTest::newRow("a folder out of reach")
        << "unreachable"
        << "フォルダーに届きません。ディスクやネットワークのつながりを確かめてください。";
    QTest::newRow("a folder in the file's place") << "folder"
                                                  << "通常のファイルではありません。";
}

// The box keeps its fixed message and adds what the system said went wrong; the file stays as it
// was.
void DailyRecordTest::aFailedSaveSaysWhy()
{
    QFETCH(QString, state);
    QFETCH(QString, cause);
    // A folder inside the temporary one, because the cases need to make it a mount point or a link
    // that leads nowhere.
    const QString folder = m_dir->filePath(QStringLiteral("Documents"));
    m_environment.folder = folder;
    const QString path = folder + QStringLiteral("/setting.ini");
    const QByteArray old = "[2018/07/09]\nKIROKU=60\n";
    StoppedCopy copy;
    // Runs on every way out, a failed check or a skip included. The copy is killed before the
    // unmount, and the mount is gone before the temporary folder is deleted. For the states
    // without a mount, umount() merely fails and its result is not looked at.
    const auto unmount = qScopeGuard([&] {
        copy.kill();
        ::umount(QFile::encodeName(folder));
    });
    if (state == u"unreachable") {
        QCOMPARE(::symlink("/media/unmounted/Documents", QFile::encodeName(folder)), 0);
    } else {
        QVERIFY(QDir().mkdir(folder));
        if (state == u"full") {
            if (!runningAsRoot())
                QSKIP("needs root to mount a small file system");
            QCOMPARE(::mount("tmpfs", QFile::encodeName(folder), "tmpfs", 0, "size=16k"), 0);
        }
        if (state == u"folder")
            QVERIFY(QDir().mkdir(path));
        else
            writeFile(path, state == u"full" ? QByteArray(12000, ';') + '\n' + old : old);
    }
    if (state == u"read-only")
        QCOMPARE(::chmod(QFile::encodeName(path), 0444), 0);
    // 65 shifted by 20 bits is 65 MiB. truncate() lengthens the file without filling it, so the
    // test needs no such space on the disk.
    if (state == u"huge")
        QCOMPARE(::truncate(QFile::encodeName(path), qint64(65) << 20), 0);
    if (state == u"busy") {
        // A real copy, stopped while it holds the lock.
        QVERIFY(!copy.stopWhileLocked(QStringLiteral(RECORD_WRITER), path).isEmpty());
    }
    // Left empty where there is no content to compare: a folder, a path out of reach, or the huge
    // file, which is not worth reading. The check at the end is then passed over.
    const QByteArray before =
        QFileInfo(path).isFile() && state != u"huge" ? readFile(path) : QByteArray();

    save(QStringLiteral("60.5"));
    QCOMPARE(m_application.errors, QStringList{path + " に書き込めません"});
    QCOMPARE(m_application.causes, QStringList{cause});
    if (!before.isEmpty())
        QCOMPARE(readFile(path), before);
}

// A real copy, stopped while it holds the lock, keeps the save waiting. Meanwhile the window
// repaints, a wait cursor and the note show, and a click on another button does nothing; once the
// copy is gone (killed: its lock is taken over at once) the save is done.
void DailyRecordTest::theWindowStaysAliveWhileASaveWaits()
{
    writeFile(recordFile(), "[2018/07/09]\nKIROKU=60\n");
    StoppedCopy copy;
    QVERIFY(!copy.stopWhileLocked(QStringLiteral(RECORD_WRITER), recordFile()).isEmpty());
    PaintCounter painted(m_form.get());
    QString note;
    bool waitCursor = false;
    // Both start equal, so if the timers never fire, the check that more paints were seen than
    // asked for fails instead of passing by chance.
    int paintsAsked = -1, paintsSeen = -1;
    // Set before save(), which does not return while the copy holds the lock. The lambda runs in
    // the event loop that the window keeps going during the wait, two seconds in.
    QTimer::singleShot(2000, this, [&] {
        if (const QWidget *modal = QApplication::activeModalWidget())
            note = modal->findChild<QLabel *>()->text();
        waitCursor = QApplication::overrideCursor() &&
                     QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        QTest::mouseClick(m_form->Button1, Qt::LeftButton); // to the data page, were it let through
        // Counted after the click and before update(), so that a rise within the next half second
        // comes from a window that still handles its events.
        paintsAsked = painted.count;
        m_form->update();
        QTimer::singleShot(500, this, [&] {
            paintsSeen = painted.count;
            // This ends the wait. It comes last, since once the lock is free the note and the
            // cursor go away.
            copy.kill();
        });
    });

    save(QStringLiteral("60.5"));
    QCOMPARE(note, QStringLiteral("保存しています。ほかのポルメリが同じファイルを保存しているあいだ"
                                  "は、その保存が終わるまで待ちます。"));
    QVERIFY(waitCursor);
    QVERIFY(paintsSeen > paintsAsked);
    // The click on the history button during the wait was neither carried out nor kept for later,
    // or the data page would be in front now.
    QCOMPARE(m_form->TabControl1->currentWidget(), m_form->tabMain);
    QVERIFY(m_application.errors.isEmpty());
    QVERIFY(readFile(recordFile()).endsWith("[2018/07/10]\nKIROKU=60.5\n"));
    QCOMPARE(resultLines(), kTypicalLines);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!QApplication::activeModalWidget());
}

void DailyRecordTest::monthFirstLocaleSavesAndLists()
{
    m_environment.settings =
        RegionalSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    save(QStringLiteral("60.5"));
    // The heading in the file is written in the region's own date form, and the history must find
    // it again under that same form.
    QCOMPARE(readFile(recordFile()), QByteArray("[7/10/18]\nKIROKU=60.5\n"));
    m_form->Button1->click();
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("7/10/18\n体重      60.5kg"));
    QVERIFY(m_application.errors.isEmpty());
}

void DailyRecordTest::unknownDocumentsFolderUsesTheHomeFolder()
{
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", m_dir->path().toUtf8());
    // An empty folder stands for one that is not known. HOME points at the temporary folder, so
    // the fallback writes there and recordFile() still names the right file.
    m_environment.folder.clear();
    save(QStringLiteral("60.5"));
    m_form->Button1->click();
    // Put back before the comparisons, since a failing one returns at once and would leave HOME
    // changed for the tests that follow.
    qputenv("HOME", home);

    QCOMPARE(readFile(recordFile()), QByteArray("[2018/07/10]\nKIROKU=60.5\n"));
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("2018/07/10\n体重      60.5kg"));
}

void DailyRecordTest::historyShowsTheFileAtTheClick()
{
    m_form->Button1->click();
    QCOMPARE(m_form->TabControl1->currentWidget(), m_form->tabKekka);
    QCOMPARE(m_form->Memo1->toPlainText(), QString()); // no record file yet

    // The days are out of order and the last one lies after the fake clock's 10 July 2018. The
    // history must sort them by date and leave out the 11th.
    writeFile(recordFile(), "[2018/07/01]\nKIROKU=60.5\n[2018/07/10]\nKIROKU=60\n"
                            "[2018/07/03]\nKIROKU=61\n[2018/07/11]\nKIROKU=59\n");
    const QString expected = QStringLiteral("2018/07/01\n体重      60.5kg\n"
                                            "2018/07/03\n体重      61kg\n"
                                            "2018/07/10\n体重      60kg");
    m_form->Button2->click();
    m_form->Button1->click();
    QCOMPARE(m_form->Memo1->toPlainText(), expected);

    // Text typed into the memo does not last: the next click fills it from the file again.
    m_form->Memo1->appendPlainText(QStringLiteral("メモ"));
    m_form->Button2->click();
    m_form->Button1->click();
    QCOMPARE(m_form->Memo1->toPlainText(), expected);
}

void DailyRecordTest::historyAtMidnightIncludesToday()
{
    writeFile(recordFile(), "[2017/07/09]\nKIROKU=69\n[2017/07/10]\nKIROKU=70\n"
                            "[2018/07/10]\nKIROKU=60\n");
    // The first moment of the day, where an error of one in the range would show. Of the three
    // records, 10 July 2017 is still in and 9 July 2017 is out, so the range goes back one year
    // and includes both its ends.
    m_environment.localNow = QDateTime(QDate(2018, 7, 10), QTime(0, 0, 0));
    m_form->Button1->click();
    QCOMPARE(m_form->Memo1->toPlainText(),
             QStringLiteral("2017/07/10\n体重      70kg\n2018/07/10\n体重      60kg"));
}

void DailyRecordTest::historyOfAFileThatCannotBeReadIsAnError_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");

    QTest::newRow("no read permission") << "no read permission"
                                        << "アクセスが許可されていません。";
    QTest::newRow("FIFO") << "FIFO"
                          << "通常のファイルではありません。";
    QTest::newRow("folder") << "folder"
                            << "通常のファイルではありません。";
}

// Not an empty history: that would say there are no records.
void DailyRecordTest::historyOfAFileThatCannotBeReadIsAnError()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    const QByteArray file = QFile::encodeName(recordFile());
    // A temporary folder is open to its owner alone. It is handed to the ordinary user, or that
    // user would fail at the folder before reaching the file.
    QCOMPARE(
        ::chown(QFile::encodeName(m_dir->path()), AsOrdinaryUser::uid(), AsOrdinaryUser::gid()), 0);
    if (kind == QStringLiteral("no read permission")) {
        writeFile(recordFile(), "[2018/07/10]\nKIROKU=60\n");
        // No read permission for anyone. Root could read the file all the same, which is why the
        // click below is made as an ordinary user.
        QCOMPARE(::chmod(file, 0200), 0);
    } else if (kind == QStringLiteral("FIFO")) {
        // Opening a FIFO for reading normally waits until someone opens it for writing, and here
        // nobody does. The kind of file must be noticed without such a wait, or the window would
        // hang.
        QCOMPARE(::mkfifo(file, 0644), 0);
    } else {
        QVERIFY(QDir().mkdir(recordFile()));
    }
    // Put there so that the last check proves the memo is emptied on an error and does not keep
    // what it showed before.
    m_form->Memo1->setPlainText(QStringLiteral("メモ"));

    {
        // The change of user lasts for this block, so the checks and the clearing up run as the
        // user who started the test.
        AsOrdinaryUser user;
        m_form->Button1->click();
    }
    QCOMPARE(m_application.errors, QStringList{recordFile() + " を読み込めません"});
    QCOMPARE(m_application.causes, QStringList{cause});
    QCOMPARE(m_form->TabControl1->currentWidget(), m_form->tabKekka);
    QCOMPARE(m_form->Memo1->toPlainText(), QString());
}

void DailyRecordTest::documentsFolderFollowsUserDirs_data()
{
    QTest::addColumn<QByteArray>("userDirs"); // the setting's line; empty: no setting
    QTest::addColumn<QString>(
        "present"); // made in the home folder: "name/" a folder, "name@" a dangling link
    QTest::addColumn<QString>("folder"); // in the home folder; "-" for none

    const QByteArray moved = "XDG_DOCUMENTS_DIR=\"$HOME/書類\"";
    QTest::newRow("set up and there") << moved << "書類/"
                                      << "書類";
    // A folder that is set up counts even if it does not exist: the setting is followed and not
    // replaced by a guess.
    QTest::newRow("set up and missing") << moved << ""
                                        << "書類";
    QTest::newRow("set up as the home folder") << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME\"") << ""
                                               << "";
    QTest::newRow("not set up, Documents there") << QByteArray() << "Documents/"
                                                 << "Documents";
    // A link that leads nowhere still counts as Documents being there, unlike the next row, where
    // nothing has that name.
    QTest::newRow("not set up, Documents a link that leads nowhere") << QByteArray() << "Documents@"
                                                                     << "Documents";
    QTest::newRow("not set up, no Documents") << QByteArray() << ""
                                              << "-";
}

void DailyRecordTest::documentsFolderFollowsUserDirs()
{
    QFETCH(QByteArray, userDirs);
    QFETCH(QString, present);
    QFETCH(QString, folder);
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    // Made before the variables are changed, so that each way out of the test, a failed QVERIFY
    // included, restores them.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", config);
    });
    qputenv("HOME", m_dir->path().toUtf8());
    // Points the search for settings into the temporary folder, so that the tester's own
    // user-dirs.dirs has no say in the result.
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toUtf8());
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("config")));
    if (!userDirs.isEmpty())
        writeFile(m_dir->filePath(QStringLiteral("config/user-dirs.dirs")), userDirs + '\n');
    if (present.endsWith(u'/'))
        QVERIFY(QDir(m_dir->path()).mkdir(present.chopped(1)));
    if (present.endsWith(u'@'))
        QCOMPARE(::symlink("/media/unmounted/Documents",
                           QFile::encodeName(m_dir->filePath(present.chopped(1)))),
                 0);

    // Three cases: "-" expects no folder at all, an empty name expects the home folder itself, and
    // any other name a folder inside it.
    const QString expected = folder == u"-"     ? QString()
                             : folder.isEmpty() ? m_dir->path()
                                                : m_dir->filePath(folder);
    QCOMPARE(SystemEnvironment().documentsFolder(), expected);
}

// The records stay in one file: with the documents folder out of reach nothing is written
// elsewhere, and the history says it cannot read.
void DailyRecordTest::aDocumentsFolderOutOfReachIsNamed()
{
    const QString documents = m_dir->filePath(QStringLiteral("Documents"));
    QCOMPARE(::symlink("/media/unmounted/Documents", QFile::encodeName(documents)), 0);
    m_environment.folder = documents;
    const QString path = documents + QStringLiteral("/setting.ini");

    save(QStringLiteral("60.5"));
    m_form->Button1->click();

    // One error for each step in the order taken, the save first and the history second, both
    // naming the path that was set up.
    QCOMPARE(m_application.errors,
             (QStringList{path + " に書き込めません", path + " を読み込めません"}));
    // The link is still the one entry in the folder: no setting.ini was written beside it as a way
    // out.
    QCOMPARE(entriesOf(m_dir->path()), QStringList{QStringLiteral("Documents")});
}

void DailyRecordTest::theSystemsDateKeysFollowItsCategories_data()
{
    QTest::addColumn<QString>("environment"); // the locale variables that are set
    QTest::addColumn<QString>("key");

    // Serbian writes "10. 7. 2018." on later Qt, and Azerbaijani in Iran Persian digits.
    QTest::newRow("LANG") << "LANG=sr_RS.UTF-8"
                          << "10.7.18.";
    QTest::newRow("LANG, digits") << "LANG=az_IR.UTF-8"
                                  << "2018-07-10";
    QTest::newRow("LC_TIME over LANG") << "LC_TIME=sr_RS.UTF-8 LANG=en_US.UTF-8"
                                       << "10.7.18.";
    // The date is 7/10/18 in the American pattern that LANG gives, written with the Arabic digits
    // that LC_NUMERIC gives, so the two parts of the key come from two locales.
    QTest::newRow("LC_NUMERIC over LANG") << "LC_NUMERIC=ar_EG.UTF-8 LANG=en_US.UTF-8"
                                          << "\u0667/\u0661\u0660/\u0661\u0668";
    QTest::newRow("LC_ALL over both")
        << "LC_ALL=en_US.UTF-8 LC_TIME=sr_RS.UTF-8 LC_NUMERIC=ar_EG.UTF-8"
        << "7/10/18";
}

// Qt 6.4's QLocale::system() wrote dates in the short date pattern of LC_TIME's locale with the
// digits of LC_NUMERIC's, whichever locale LANG names; so do the keys.
void DailyRecordTest::theSystemsDateKeysFollowItsCategories()
{
    QFETCH(QString, environment);
    QFETCH(QString, key);
    const char *const variables[] = {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LANG"};
    // An optional tells a variable that was not set from one set to an empty text, so the guard
    // below can unset the former again.
    std::optional<QByteArray> saved[std::size(variables)];
    for (std::size_t i = 0; i < std::size(variables); ++i) {
        if (qEnvironmentVariableIsSet(variables[i]))
            saved[i] = qgetenv(variables[i]);
        // All four are cleared, not just those the row sets: an LC_ALL left over from the tester's
        // session would override the others.
        qunsetenv(variables[i]);
    }
    const auto restore = qScopeGuard([&] {
        for (std::size_t i = 0; i < std::size(variables); ++i)
            saved[i] ? qputenv(variables[i], *saved[i]) : qunsetenv(variables[i]);
    });
    for (const QString &setting : environment.split(u' ')) {
        // Each part is cut at its equals sign: "LC_TIME=sr_RS.UTF-8" becomes the name LC_TIME and
        // the value sr_RS.UTF-8. The blank separates the settings, so a value cannot contain one.
        const qsizetype equals = setting.indexOf(u'=');
        qputenv(qPrintable(setting.left(equals)), setting.mid(equals + 1).toUtf8());
    }
    QCOMPARE(DateKey(QDate(2018, 7, 10), SystemEnvironment().regionalSettings()), key);
}

void DailyRecordTest::aConflictCopyIsToldOfOnce_data()
{
    QTest::addColumn<bool>("historyFirst");
    QTest::addColumn<QString>("told");

    const QString found = QStringLiteral(
        "同期ソフトが作った setting.ini のコピーに、setting.ini にない日の記録がありました。");
    const QString where =
        QStringLiteral("\n\n記録を取り出したコピー (setting.ini と同じフォルダー):\n"
                       "setting (laptop's conflicted copy 2018-07-09).ini");
    // The two texts differ in what has been done so far: after the history the copy's record is
    // just shown and will be written at the next save, after a save it is already in the file.
    QTest::newRow("the history first")
        << true
        << found +
               QStringLiteral("今までの結果には、その記録も表示しています。次に保存するときに "
                              "setting.ini へ書き加えます。コピーは変えずに残します。") +
               where;
    QTest::newRow("a save first")
        << false
        << found +
               QStringLiteral(
                   "その記録を setting.ini に書き加えました。コピーは変えずに残してあります。") +
               where;
}

// Whichever shows the copy's record first says so; the other, and a second look, say nothing, and
// neither does a later start once the record is in the file.
void DailyRecordTest::aConflictCopyIsToldOfOnce()
{
    QFETCH(bool, historyFirst);
    QFETCH(QString, told);
    writeFile(recordFile(), "[2018/07/01]\nKIROKU=60\n");
    const QString copy =
        m_dir->filePath(QStringLiteral("setting (laptop's conflicted copy 2018-07-09).ini"));
    // The copy disagrees about 1 July and alone has 9 July. The record file's own 60 must win over
    // the copy's 70, so 61 for the 9th is the one value taken over.
    const QByteArray copied = "[2018/07/01]\nKIROKU=70\n[2018/07/09]\nKIROKU=61\n";
    writeFile(copy, copied);
    const QString shown = QStringLiteral("2018/07/01\n体重      60kg\n2018/07/09\n体重      61kg");

    if (historyFirst) {
        m_form->Button1->click();
        QCOMPARE(m_form->Memo1->toPlainText(), shown);
        QCOMPARE(m_environment.messages, QStringList{told});
        m_form->Button2->click();
    }
    save(QStringLiteral("60.5"));
    // Still a single message, whichever came first: after the history the save adds none, and
    // without it the save is what tells.
    QCOMPARE(m_environment.messages, QStringList{told});
    m_form->Button1->click();
    QCOMPARE(m_form->Memo1->toPlainText(),
             shown + QStringLiteral("\n2018/07/10\n体重      60.5kg"));
    QCOMPARE(m_environment.messages, QStringList{told});
    // The file is not sorted: the new day follows the old ones and the copy's day comes after it.
    // The history above still shows the three days by date.
    QCOMPARE(readFile(recordFile()),
             "[2018/07/01]\nKIROKU=60\n[2018/07/10]\nKIROKU=60.5\n[2018/07/09]\nKIROKU=61\n");
    QCOMPARE(readFile(copy), copied);
    QVERIFY(m_application.errors.isEmpty());

    m_environment.messages.clear();
    // A new window on the same folder stands for a later start. The copy is still there, but its 9
    // July is in the record file by now, so there is nothing left to tell.
    m_form = std::make_unique<TForm6>(m_environment);
    m_form->Button1->click();
    QCOMPARE(m_environment.messages, QStringList());
}

RECORDING_APPLICATION_MAIN(DailyRecordTest)
#include "tst_daily_record.moc"
