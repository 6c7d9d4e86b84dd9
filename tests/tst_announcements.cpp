// What a screen reader is told without the focus moving: the outcome of a game and the figures
// after a save, as the name of an accessible notification.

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

// What the window last told a screen reader: the name of its notification, as AT-SPI reads it
// (the bridge itself does not run offscreen; tests/desktop/check-screen-reader runs Orca).
QString announced(TForm6 &form)
{
    auto *announcer = form.findChild<Announcer *>();
    QAccessibleInterface *notification = QAccessible::queryAccessibleInterface(announcer);
    if (!notification || notification->role() != QAccessible::Notification)
        return QStringLiteral("no notification");
    return notification->text(QAccessible::Name);
}

} // namespace

class AnnouncementsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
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
}

void AnnouncementsTest::everyGameAnnouncesItsOutcome_data()
{
    QTest::addColumn<qint64>("seconds");

    // The clock's second decides the game.
    QTest::newRow("a win") << qint64(0);
    QTest::newRow("a draw") << qint64(1);
    QTest::newRow("a loss") << qint64(8);
}

void AnnouncementsTest::everyGameAnnouncesItsOutcome()
{
    QFETCH(qint64, seconds);
    m_environment.seconds = seconds;
    m_form->btnFight->click();
    m_form->btnGu->click();

    QVERIFY(!m_form->lblKekka->text().isEmpty());
    QCOMPARE(announced(*m_form), m_form->lblKekka->text());
}

void AnnouncementsTest::aSaveAnnouncesTheFigures()
{
    m_form->edtHeigth->setText(QStringLiteral("1.65"));
    m_form->edtWeigth->setText(QStringLiteral("60.5"));
    m_form->btnKeep->click();
    QCOMPARE(announced(*m_form),
             QStringLiteral("あなたの体重 60.50 kg あなたの身長 1.65 m あなたの標準体重 59.89 kg"));
    m_form->edtWeigth->setText(QStringLiteral("61"));
    m_form->btnKeep->click();
    QCOMPARE(announced(*m_form),
             QStringLiteral("あなたの体重 61.00 kg あなたの身長 1.65 m あなたの標準体重 59.89 kg"));
}

// The message box says it, and screen readers read a box that opens.
void AnnouncementsTest::refusedInputAnnouncesNothing()
{
    m_form->edtWeigth->setText(QStringLiteral("abc"));
    m_form->btnKeep->click();
    QCOMPARE(m_environment.messages.size(), 1);
    QCOMPARE(announced(*m_form), QString());
}

QTEST_MAIN(AnnouncementsTest)
#include "tst_announcements.moc"
