#pragma once

#include "janken/JankenDraw.h"

#include <QString>

#include <array>
#include <optional>

// What one game changes on the janken page, by hand in the order Gu, Tyoki, Pa. A draw only
// hides the captions; a decided game captions the two played hands, hides the third hand's
// caption and picture, and takes the buttons away for the rest of the run.
struct JankenPageChange {
    QString resultText;
    std::array<std::optional<QString>, 3> captions; // nullopt: hidden
    std::optional<THand> hiddenPicture;
    bool hideButtons;
};

inline int HandIndex(THand hand)
{
    return static_cast<int>(hand);
}

JankenPageChange PageChangeFor(THand playerHand, const JankenGame &game);

// What a screen reader is told of a game: both hands, as the captions name them, then the
// result text. A draw names both hands too, though its captions are hidden.
QString JankenAnnouncement(THand playerHand, const JankenGame &game);
