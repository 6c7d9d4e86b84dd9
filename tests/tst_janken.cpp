/*
 * Tests the janken game without its page: the number generator, the drawing of a game, and the
 * page change worked out from a drawn game. Each _data function fills a table whose rows Qt Test
 * hands one by one to the function of the same name, where QFETCH reads the columns. Time goes in
 * as plain seconds, so the expected hand, result and message are fixed. The page change is fed
 * games built by hand, so it is tested apart from the draw.
 */
#include "janken/JankenDraw.h"
#include "janken/JankenPage.h"
#include "janken/JankenRandom.h"

#include <QTest>

// Test columns of these types need them known to Qt's meta-type system, and the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(THand)
Q_DECLARE_METATYPE(TJankenResult)

namespace {

const QString kDraw = QStringLiteral("あいこです！もう一度勝負してください");
const QString kWin = QStringLiteral(
    "あなたの勝ちです！！今日は気にせずあなたのやりたいように過ごしましょう。休むことも重要です。");
// The exercise message depends on the player's hand: a losing Gu gets this one, Tyoki and Pa get
// the next.
const QString kExerciseGu = QStringLiteral(
    "あなたの負けです！！今日は運動をしましょう！！無理せず時間をかけて運動してください。");
const QString kExerciseOther =
    QStringLiteral("あなたの負けです！！今日は運動をしましょう！！やってみると楽しいものです。");
const QString kEating = QStringLiteral(
    "あなたの負けです！！今日は食事制限を行いましょう！！オススメは炭水化物を抑える方法です。"
    "お茶碗一杯分には角砂糖約15個分の糖質が入っています。朝はよく食べて夜に制限するのが良いです。");
const QString kMuscle = QStringLiteral(
    "あなたの負けです！！今日は筋トレです！！摂取カロリーを減らす減量方法だけでは、筋肉まで減って"
    "しまいます。太りやすい体質になってしまうので筋トレは重要です。タンパク質はちゃんと摂取してくだ"
    "さい。");

// Two seconds past the signed 32-bit limit, where a 32-bit time would give -1.
constexpr std::int64_t kAfter2038 = 2147483650;

} // namespace

class JankenTest : public QObject {
    Q_OBJECT

private slots:
    void generator_data();
    void generator();
    void drawJanken_data();
    void drawJanken();
    void resultDoesNotDependOnTheHand();
    void pageChange_data();
    void pageChange();
};

void JankenTest::generator_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<int>("r");

    QTest::newRow("epoch") << qint64(0) << 346;
    QTest::newRow("one second") << qint64(1) << 130;
    QTest::newRow("two seconds") << qint64(2) << 32682;
    QTest::newRow("2018-07-10 00:00:00 UTC") << qint64(1531180800) << 13167;
    QTest::newRow("2018-07-10 00:00:04 UTC") << qint64(1531180804) << 12304;
    QTest::newRow("all bits set") << qint64(4294967295) << 561;
    // 2^32 + 1531180804 is cut to 1531180804 by the cast in generator(), so this row expects the
    // same 12304 as the one for that second.
    QTest::newRow("low 32 bits only") << qint64(4294967296) + 1531180804 << 12304;
}

void JankenTest::generator()
{
    QFETCH(qint64, seconds);
    QFETCH(int, r);
    QCOMPARE(JankenRandom(static_cast<std::uint32_t>(seconds)).next(), r);
}

void JankenTest::drawJanken_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<THand>("player");
    QTest::addColumn<TJankenResult>("result");
    QTest::addColumn<THand>("computer");
    QTest::addColumn<QString>("message");

    using H = THand;
    using R = TJankenResult;
    // The typed parameters turn literals such as 0 into qint64; streamed directly, an int would
    // not match the column's type, which Qt Test refuses.
    const auto row = [](const char *name, qint64 seconds, H player, R result, H computer,
                        const QString &message) {
        QTest::newRow(name) << seconds << player << result << computer << message;
    };
    // The second fixes the result, and the computer's hand follows from it: at 0 the player wins
    // with each hand, so the computer holds Tyoki against Gu, Pa against Tyoki and Gu against Pa.
    row("0: Gu wins over Tyoki", 0, H::Gu, R::Win, H::Tyoki, kWin);
    row("0: Tyoki wins over Pa", 0, H::Tyoki, R::Win, H::Pa, kWin);
    row("0: Pa wins over Gu", 0, H::Pa, R::Win, H::Gu, kWin);
    row("1: draw with Gu", 1, H::Gu, R::Draw, H::Gu, kDraw);
    row("1: draw with Pa", 1, H::Pa, R::Draw, H::Pa, kDraw);
    row("2: Gu loses to Pa, exercise", 2, H::Gu, R::LossExercise, H::Pa, kExerciseGu);
    row("2: Tyoki loses to Gu, exercise", 2, H::Tyoki, R::LossExercise, H::Gu, kExerciseOther);
    row("2: Pa loses to Tyoki, exercise", 2, H::Pa, R::LossExercise, H::Tyoki, kExerciseOther);
    row("2018-07-10 00:00:00: exercise", 1531180800, H::Tyoki, R::LossExercise, H::Gu,
        kExerciseOther);
    row("2018-07-10 00:00:04: muscle training", 1531180804, H::Gu, R::LossMuscleTraining, H::Pa,
        kMuscle);
    row("9: eating restriction", 9, H::Gu, R::LossEatingRestriction, H::Pa, kEating);
    row("after 2038 seeded from the true time", kAfter2038, H::Pa, R::LossExercise, H::Tyoki,
        kExerciseOther);
    row("all bits set: win", 4294967295, H::Tyoki, R::Win, H::Pa, kWin);
}

void JankenTest::drawJanken()
{
    QFETCH(qint64, seconds);
    QFETCH(THand, player);
    QFETCH(TJankenResult, result);
    QFETCH(THand, computer);
    QFETCH(QString, message);

    const JankenGame game = DrawJanken(player, seconds);
    QCOMPARE(game.result, result);
    QCOMPARE(game.computerHand, computer);
    QCOMPARE(game.message, message);
}

void JankenTest::resultDoesNotDependOnTheHand()
{
    // Ten minutes of successive seconds, with Gu's result as the yardstick for the other two
    // hands; the first mismatch ends the test.
    for (std::int64_t seconds = 1531180800; seconds < 1531180800 + 600; ++seconds) {
        const TJankenResult result = DrawJanken(THand::Gu, seconds).result;
        QCOMPARE(DrawJanken(THand::Tyoki, seconds).result, result);
        QCOMPARE(DrawJanken(THand::Pa, seconds).result, result);
    }
}

void JankenTest::pageChange_data()
{
    QTest::addColumn<THand>("player");
    QTest::addColumn<TJankenResult>("result");
    QTest::addColumn<THand>("computer");
    QTest::addColumn<QStringList>("captions"); // "-" for hidden
    QTest::addColumn<int>("hiddenPicture");    // -1 for none

    using H = THand;
    using R = TJankenResult;
    const auto row = [](const char *name, H player, R result, H computer,
                        const QStringList &captions, int hidden) {
        QTest::newRow(name) << player << result << computer << captions << hidden;
    };
    // Captions stand in the order Gu, Tyoki, Pa, and the hidden picture is the hand nobody played:
    // Gu against Tyoki leaves Pa, index 2. A draw hides no picture and shows no caption.
    row("Gu wins", H::Gu, R::Win, H::Tyoki, {"あなた　グー", "CPU チョキ", "-"}, 2);
    row("Gu loses", H::Gu, R::LossEatingRestriction, H::Pa, {"あなた　グー", "-", "CPU パー"}, 1);
    row("Tyoki wins", H::Tyoki, R::Win, H::Pa, {"-", "あなた　チョキ", "CPU パー"}, 0);
    row("Tyoki loses", H::Tyoki, R::LossExercise, H::Gu, {"CPU グー", "あなた　チョキ", "-"}, 2);
    row("Pa wins", H::Pa, R::Win, H::Gu, {"CPU グー", "-", "あなた　パー"}, 1);
    row("Pa loses", H::Pa, R::LossMuscleTraining, H::Tyoki, {"-", "CPU チョキ", "あなた　パー"}, 0);
    row("draw", H::Tyoki, R::Draw, H::Tyoki, {"-", "-", "-"}, -1);
}

void JankenTest::pageChange()
{
    QFETCH(THand, player);
    QFETCH(TJankenResult, result);
    QFETCH(THand, computer);
    QFETCH(QStringList, captions);
    QFETCH(int, hiddenPicture);

    // The dummy text shows that the message is passed on unchanged, whatever the result.
    const JankenPageChange change =
        PageChangeFor(player, JankenGame{result, computer, QStringLiteral("message")});
    QCOMPARE(change.resultText, QStringLiteral("message"));
    QStringList shown;
    for (const auto &caption : change.captions)
        shown.append(caption.value_or(QStringLiteral("-")));
    QCOMPARE(shown, captions);
    QCOMPARE(change.hiddenPicture ? HandIndex(*change.hiddenPicture) : -1, hiddenPicture);
    QCOMPARE(change.hideButtons, result != TJankenResult::Draw);
    // The ideographic space after あなた is U+3000, the blank after CPU U+0020.
    for (const QString &caption : shown) {
        // あなた and CPU both take three UTF-16 units, so index 3 is the blank. Checking its code
        // point catches the wrong kind of space even if the table above were typed with it too.
        if (caption.startsWith(QStringLiteral("あなた")))
            QCOMPARE(caption.at(3), QChar(0x3000));
        if (caption.startsWith(QStringLiteral("CPU")))
            QCOMPARE(caption.at(3), QChar(0x20));
    }
}

QTEST_GUILESS_MAIN(JankenTest)
#include "tst_janken.moc"
