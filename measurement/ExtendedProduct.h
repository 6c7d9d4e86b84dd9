#pragma once

#include <cstdint>

// A positive number with a 64-bit significand, as the x87 unit keeps it: significand ×
// 2^exponent. Formed in integers, so that every processor gets the x87's numbers, also where
// long double is a 128-bit or a 64-bit format (arm64, armhf).
struct ExtendedValue {
    std::uint64_t significand;
    int exponent;
};

// Exact: a double's 53 bits fit.
ExtendedValue ToExtended(double value);

// The exact product rounded to a 64-bit significand, to nearest with ties to even, as an x87
// multiplication at full precision rounds it.
ExtendedValue Multiply(ExtendedValue a, ExtendedValue b);

// Rounded to nearest with ties to even, as a conversion of an x87 value to double rounds it.
double ToDouble(ExtendedValue value);
