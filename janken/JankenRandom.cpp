/*
 * Steps a 32-bit state and hands out its bits 16 to 30.
 */
#include "janken/JankenRandom.h"

JankenRandom::JankenRandom(std::uint32_t seed)
    : m_state(seed)
{
    next();
}

int JankenRandom::next()
{
    m_state = m_state * 22695477u + 1u;
    return static_cast<int>((m_state >> 16) & 0x7FFFu);
}
