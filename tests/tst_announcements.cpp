// What a screen reader is told without the focus moving: the page brought to the front, the
// outcome of a game and the figures after a save.

#include "app/Announcer.h"
#include "app/Unit6.h"
#include "tests/FakeEnvironment.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)

// The announcements made since the last look, as the accessibility events carry them (the
// AT-SPI bridge itself does not run offscreen; tests/desktop/check-screen-reader runs Orca).
QStringList announcements;

void recordAnnouncement(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Announcement)
        announcements << static_cast<QAccessibleAnnouncementEvent *>(event)->message();
}

void listenAsAScreenReader()
{
    announcements.clear();
    QAccessible::installUpdateHandler(recordAnnouncement);
}

// What the window has told a screen reader since the last look, announcements apart by " | ".
QString toldSinceTheLastLook(TForm6 &)
{
    const QString told = announcements.join(QStringLiteral(" | "));
    announcements.clear();
    return told;
}

#else

// Offscreen, Qt 6.4 sends no accessibility events; what a screen reader is told is the name of
// the notification, which a game or a save sets anew.
void listenAsAScreenReader() {}

QString toldSinceTheLastLook(TForm6 &form)
{
    auto *announcer = form.findChild<Announcer *>();
    QAccessibleInterface *notification = QAccessible::queryAccessibleInterface(announcer);
    if (!notification || notification->role() != QAccessible::Notification)
        return QStringLiteral("no notification");
    return notification->text(QAccessible::Name);
}

#endif

} // namespace

class AnnouncementsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { QAccessible::installUpdateHandler(nullptr); }
    void everyPageChangeAnnouncesThePage();
    void everyGameAnnouncesItsOutcome_data();
    void everyGameAnnouncesItsOutcome();
    void aSaveAnnouncesTheFigures();
    void refusedInputAnnouncesNothing();

private:
    QTemporaryDir m_dir;
    FakeEnvironment m_environment;
    std::unique_ptr<TForm6> m_form;
};

void AnnouncementsTest::init()
{
    m_environment.folder = m_dir.path();
    m_form = std::make_unique<TForm6>(m_environment);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    listenAsAScreenReader();
}

void AnnouncementsTest::everyPageChangeAnnouncesThePage()
{
    const QList<std::pair<QPushButton *, QString>> presses{
        {m_form->btnFight, QStringLiteral("じゃんけんページ")},
        {m_form->Button3, QStringLiteral("メインページ")},
        {m_form->Button1, QStringLiteral("データページ")},
        {m_form->Button2, QStringLiteral("メインページ")},
    };
    for (const auto &[button, told] : presses) {
        button->click();
        QCOMPARE(toldSinceTheLastLook(*m_form), told);
    }
}

void AnnouncementsTest::everyGameAnnouncesItsOutcome_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("hands");

    // The clock's second decides the game; a draw names both hands though no caption shows.
    QTest::newRow("a win") << qint64(0) << QStringLiteral("あなた　グー CPU チョキ ");
    QTest::newRow("a draw") << qint64(1) << QStringLiteral("あなた　グー CPU グー ");
    QTest::newRow("a loss") << qint64(8) << QStringLiteral("あなた　グー CPU パー ");
}

void AnnouncementsTest::everyGameAnnouncesItsOutcome()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, hands);
    m_environment.seconds = seconds;
    m_form->btnFight->click();
    toldSinceTheLastLook(*m_form);
    m_form->btnGu->click();

    QVERIFY(!m_form->lblKekka->text().isEmpty());
    QCOMPARE(toldSinceTheLastLook(*m_form), hands + m_form->lblKekka->text());
}

// After a game, so that there is an earlier text that must not be told again.
void AnnouncementsTest::aSaveAnnouncesTheFigures()
{
    m_form->btnFight->click();
    m_form->btnGu->click();
    QVERIFY(toldSinceTheLastLook(*m_form).endsWith(m_form->lblKekka->text()));
    m_form->Button3->click();
    toldSinceTheLastLook(*m_form);

    m_form->edtHeigth->setText(QStringLiteral("1.65"));
    m_form->edtWeigth->setText(QStringLiteral("60.5"));
    m_form->btnKeep->click();
    QCOMPARE(toldSinceTheLastLook(*m_form),
             QStringLiteral("あなたの体重 60.50 kg あなたの身長 1.65 m あなたの標準体重 59.89 kg"));
    m_form->edtWeigth->setText(QStringLiteral("61"));
    m_form->btnKeep->click();
    QCOMPARE(toldSinceTheLastLook(*m_form),
             QStringLiteral("あなたの体重 61.00 kg あなたの身長 1.65 m あなたの標準体重 59.89 kg"));
}

// The message box says it, and screen readers read a box that opens.
void AnnouncementsTest::refusedInputAnnouncesNothing()
{
    m_form->edtWeigth->setText(QStringLiteral("abc"));
    m_form->btnKeep->click();
    QCOMPARE(m_environment.messages.size(), 1);
    QCOMPARE(toldSinceTheLastLook(*m_form), QString());
}

QTEST_MAIN(AnnouncementsTest)
#include "tst_announcements.moc"
