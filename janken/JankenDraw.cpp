/*
 * Picks the outcome of a rock-paper-scissors game from a time-seeded number, then works backwards
 * to a computer hand that fits it and a Japanese message to show. The player's hand has no
 * influence on who wins; it only steers the computer's hand and the wording of one loss.
 */
#include "janken/JankenDraw.h"

#include "janken/JankenRandom.h"

namespace {

QString messageFor(TJankenResult result, THand playerHand)
{
    switch (result) {
    case TJankenResult::Draw:
        return QStringLiteral("あいこです！もう一度勝負してください");
    case TJankenResult::Win:
        return QStringLiteral(
            "あなたの勝ちです！！今日は気にせずあなたのやりたいように過ごしましょう。"
            "休むことも重要です。");
    case TJankenResult::LossExercise:
        // Gu gets its own ending here; Tyoki and Pa share the other.
        return playerHand == THand::Gu
                   ? QStringLiteral("あなたの負けです！！今日は運動をしましょう！！"
                                    "無理せず時間をかけて運動してください。")
                   : QStringLiteral("あなたの負けです！！今日は運動をしましょう！！"
                                    "やってみると楽しいものです。");
    case TJankenResult::LossEatingRestriction:
        return QStringLiteral(
            "あなたの負けです！！今日は食事制限を行いましょう！！オススメは炭水化物を抑える方法です。"
            "お茶碗一杯分には角砂糖約15個分の糖質が入っています。朝はよく食べて夜に制限するのが良いです。");
    case TJankenResult::LossMuscleTraining:
        return QStringLiteral(
            "あなたの負けです！！今日は筋トレです！！摂取カロリーを減らす減量方法だけでは、"
            "筋肉まで減ってしまいます。太りやすい体質になってしまうので筋トレは重要です。"
            "タンパク質はちゃんと摂取してください。");
    }
    return {};
}

} // namespace

QString HandName(THand hand)
{
    switch (hand) {
    case THand::Gu:
        return QStringLiteral("グー");
    case THand::Tyoki:
        return QStringLiteral("チョキ");
    case THand::Pa:
        return QStringLiteral("パー");
    }
    return {};
}

THand HandBeatenBy(THand hand)
{
    switch (hand) {
    case THand::Gu:
        return THand::Tyoki;
    case THand::Tyoki:
        return THand::Pa;
    case THand::Pa:
        return THand::Gu;
    }
    return hand;
}

THand HandBeating(THand hand)
{
    // The hands form a cycle of three, so two steps along it reach the winner: Gu gives Tyoki,
    // then Pa, which beats Gu.
    return HandBeatenBy(HandBeatenBy(hand));
}

JankenGame DrawJanken(THand playerHand, std::int64_t seconds)
{
    JankenRandom random(static_cast<std::uint32_t>(seconds));
    // The remainder is cast straight to the enum, so the enumerators' order matters: 0 draws, 1
    // wins, 2 to 4 lose.
    const auto result = static_cast<TJankenResult>(random.next() % 5);
    // Stays as it is for a draw.
    THand computerHand = playerHand;
    if (result == TJankenResult::Win)
        computerHand = HandBeatenBy(playerHand);
    else if (IsDecided(result))
        computerHand = HandBeating(playerHand);
    return {result, computerHand, messageFor(result, playerHand)};
}
