/*
 * Works out what the page shows after one game; a game that is not decided returns early with
 * nothing but the message filled in.
 */
#include "janken/JankenPage.h"

JankenPageChange PageChangeFor(THand playerHand, const JankenGame &game)
{
    JankenPageChange change{game.message, {}, std::nullopt, false};
    if (!IsDecided(game.result))
        return change;

    const THand computerHand = game.computerHand;
    change.captions[HandIndex(computerHand)] = QStringLiteral("CPU ") + HandName(computerHand);
    change.captions[HandIndex(playerHand)] = QStringLiteral("あなた\u3000") + HandName(playerHand);
    // Two different hands leave exactly one over: Gu against Pa hides Tyoki.
    for (THand hand : {THand::Gu, THand::Tyoki, THand::Pa}) {
        if (hand != playerHand && hand != computerHand)
            change.hiddenPicture = hand;
    }
    change.hideButtons = true;
    return change;
}
