#include "janken/JankenPage.h"

namespace {

QString playerCaption(THand hand)
{
    return QStringLiteral("あなた\u3000") + HandName(hand);
}

QString computerCaption(THand hand)
{
    return QStringLiteral("CPU ") + HandName(hand);
}

} // namespace

JankenPageChange PageChangeFor(THand playerHand, const JankenGame &game)
{
    JankenPageChange change{game.message, {}, std::nullopt, false};
    if (!IsDecided(game.result))
        return change;

    const THand computerHand = game.computerHand;
    change.captions[HandIndex(computerHand)] = computerCaption(computerHand);
    change.captions[HandIndex(playerHand)] = playerCaption(playerHand);
    for (THand hand : {THand::Gu, THand::Tyoki, THand::Pa}) {
        if (hand != playerHand && hand != computerHand)
            change.hiddenPicture = hand;
    }
    change.hideButtons = true;
    return change;
}

QString JankenAnnouncement(THand playerHand, const JankenGame &game)
{
    return playerCaption(playerHand) + u' ' + computerCaption(game.computerHand) + u' ' +
           game.message;
}
