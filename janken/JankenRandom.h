#pragma once

#include <cstdint>

// The classic C library's linear congruential generator, built here so that a game drawn in a
// given second has the same result on every platform.
class JankenRandom {
public:
    // Sets the state and throws the first number away.
    explicit JankenRandom(std::uint32_t seed);

    // A number from 0 to 32767.
    int next();

private:
    std::uint32_t m_state;
};
