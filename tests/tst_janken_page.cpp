/*
 * Plays janken on a real TForm6 through clicks on its buttons and reads back what the page shows.
 * init() gives each test row a new form with the janken page open; the test then sets the seconds
 * in the fake environment and calls play(), and three helpers turn the state of the widgets into
 * values to compare. The seconds have to be set before play(), since they decide the game.
 */
#include "app/FittedPicture.h"
#include "app/Unit6.h"
#include "janken/JankenPage.h"
#include "tests/FakeEnvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(THand)

namespace {

const QString kDraw = QStringLiteral("あいこです！もう一度勝負してください");

} // namespace

class JankenPageTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void decidedGame_data();
    void decidedGame();
    void drawLeavesTheGamePlayable();

private:
    void play(THand hand);
    QStringList captions() const; // "-" for hidden
    QStringList pictures() const; // "-" for hidden
    int visibleButtons() const;

    // Kept from row to row with its last seconds, so a test sets them before it plays. Declared
    // before the form, it is destroyed after it.
    FakeEnvironment m_environment;
    std::unique_ptr<TForm6> m_form;
};

void JankenPageTest::init()
{
    m_form = std::make_unique<TForm6>(m_environment);
    m_form->show();
    m_form->btnFight->click();
}

void JankenPageTest::play(THand hand)
{
    // In the order of HandIndex(): Gu 0, Tyoki 1, Pa 2. click() also works on a hidden button, so
    // a successful play says nothing about the button being shown; visibleButtons() checks that.
    QPushButton *buttons[] = {m_form->btnGu, m_form->btnTyoki, m_form->btnPa};
    buttons[HandIndex(hand)]->click();
}

QStringList JankenPageTest::captions() const
{
    QStringList shown;
    // isHidden() tells whether the label itself was hidden; isVisible() would also be false when
    // its page or window is not shown.
    for (const QLabel *caption : {m_form->lblGu, m_form->lblTyoki, m_form->lblPa})
        shown.append(caption->isHidden() ? QStringLiteral("-") : caption->text());
    return shown;
}

QStringList JankenPageTest::pictures() const
{
    QStringList shown;
    for (const FittedPicture *picture : {m_form->imgGu, m_form->imgTyoki, m_form->imgPa})
        shown.append(picture->isHidden() ? QStringLiteral("-") : picture->objectName());
    return shown;
}

int JankenPageTest::visibleButtons() const
{
    int visible = 0;
    for (const QPushButton *button : {m_form->btnGu, m_form->btnTyoki, m_form->btnPa})
        visible += button->isHidden() ? 0 : 1;
    return visible;
}

void JankenPageTest::decidedGame_data()
{
    QTest::addColumn<THand>("player");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("resultStart");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("pictures");

    using H = THand;
    const QString win = QStringLiteral("あなたの勝ちです！！");
    const QString loss = QStringLiteral("あなたの負けです！！");
    const QStringList noPa{"imgGu", "imgTyoki", "-"};
    const QStringList noTyoki{"imgGu", "-", "imgPa"};
    const QStringList noGu{"-", "imgTyoki", "imgPa"};
    const auto row = [](const char *name, H player, qint64 seconds, const QString &start,
                        const QStringList &captions, const QStringList &pictures) {
        QTest::newRow(name) << player << seconds << start << captions << pictures;
    };
    row("Gu wins", H::Gu, 0, win, {"あなた　グー", "CPU チョキ", "-"}, noPa);
    // The words after the common start tell the three kinds of loss apart; seconds 2, 9 and
    // 1531180804 give one of each.
    row("Gu loses: exercise", H::Gu, 2, loss + "今日は運動", {"あなた　グー", "-", "CPU パー"},
        noTyoki);
    row("Gu loses: eating", H::Gu, 9, loss + "今日は食事制限", {"あなた　グー", "-", "CPU パー"},
        noTyoki);
    row("Gu loses: muscle training", H::Gu, 1531180804, loss + "今日は筋トレ",
        {"あなた　グー", "-", "CPU パー"}, noTyoki);
    row("Tyoki wins", H::Tyoki, 0, win, {"-", "あなた　チョキ", "CPU パー"}, noGu);
    row("Tyoki loses", H::Tyoki, 2, loss, {"CPU グー", "あなた　チョキ", "-"}, noPa);
    row("Pa wins", H::Pa, 0, win, {"CPU グー", "-", "あなた　パー"}, noTyoki);
    row("Pa loses", H::Pa, 2, loss, {"-", "CPU チョキ", "あなた　パー"}, noGu);
}

void JankenPageTest::decidedGame()
{
    QFETCH(THand, player);
    QFETCH(qint64, seconds);
    QFETCH(QString, resultStart);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, pictures);
    m_environment.seconds = seconds;

    play(player);
    for (int visit = 0; visit < 2; ++visit) {
        QCOMPARE(m_form->TabControl1->currentWidget(), m_form->tabSetting);
        QVERIFY2(m_form->lblKekka->text().startsWith(resultStart),
                 qPrintable(m_form->lblKekka->text()));
        // The start checked above is written out in the table; this ties the rest of the text to
        // DrawJanken() for the same hand and second.
        QCOMPARE(m_form->lblKekka->text(), DrawJanken(player, seconds).message);
        // this-> is needed because the fetched columns captions and pictures hide the methods of
        // the same names.
        QCOMPARE(this->captions(), captions);
        QCOMPARE(this->pictures(), pictures);
        QCOMPARE(visibleButtons(), 0);
        // Leaving and coming back changes nothing.
        m_form->Button3->click();
        m_form->btnFight->click();
    }
}

void JankenPageTest::drawLeavesTheGamePlayable()
{
    const QStringList allPictures{"imgGu", "imgTyoki", "imgPa"};
    m_environment.seconds = 1;
    play(THand::Gu);
    QCOMPARE(m_form->lblKekka->text(), kDraw);
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(captions(), (QStringList{"-", "-", "-"}));
    QCOMPARE(pictures(), allPictures);
    QCOMPARE(visibleButtons(), 3);

    play(THand::Pa); // the same second draws again
    QCOMPARE(m_form->lblKekka->text(), kDraw);
    QCOMPARE(visibleButtons(), 3);

    // At second 0 the player wins with any hand, so the same form goes from two draws to a decided
    // game: Tyoki against Pa, with Gu's picture and all buttons hidden.
    m_environment.seconds = 0;
    play(THand::Tyoki);
    QCOMPARE(captions(), (QStringList{"-", "あなた　チョキ", "CPU パー"}));
    QCOMPARE(pictures(), (QStringList{"-", "imgTyoki", "imgPa"}));
    QCOMPARE(visibleButtons(), 0);
}

QTEST_MAIN(JankenPageTest)
#include "tst_janken_page.moc"
