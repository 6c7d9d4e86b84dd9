#pragma once

#include <cstdint>

// A non-negative finite number with a 64-bit significand, the precision of the x87 extended
// format, computed with integers alone so that every machine rounds it the same way.
// Its value is significand × 2^exponent; the significand's top bit is set, or it is 0 for zero.
struct Extended {
    std::uint64_t significand;
    int exponent;
};

// The magnitude of a finite double, exactly.
Extended ToExtended(double value);

// The exact product rounded to a 64-bit significand, to nearest, halfway to even.
Extended Multiply(Extended a, Extended b);

// The nearest double, halfway to even, as a rounding of the extended value to a double does:
// infinity beyond the largest double, subnormals rounded once from the 64 bits.
double ToDouble(Extended value);
