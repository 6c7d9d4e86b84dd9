#pragma once

#include <QString>

#include <cstdint>

enum class THand { Gu, Tyoki, Pa };

// One per value of the drawn number modulo 5.
enum class TJankenResult { Draw, Win, LossExercise, LossEatingRestriction, LossMuscleTraining };

struct JankenGame {
    TJankenResult result;
    THand computerHand;
    QString message;
};

QString HandName(THand hand);
THand HandBeatenBy(THand hand);
THand HandBeating(THand hand);

inline bool IsDecided(TJankenResult result)
{
    return result != TJankenResult::Draw;
}

// Plays one game: the result is drawn first, seeded with the clock's seconds since 1970 UTC
// (their low 32 bits), and the computer's hand follows from it.
JankenGame DrawJanken(THand playerHand, std::int64_t seconds);
