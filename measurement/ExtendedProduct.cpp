#include "measurement/ExtendedProduct.h"

#include <algorithm>
#include <cmath>

namespace {

using std::uint64_t;

constexpr uint64_t kTopBit = uint64_t{1} << 63;

// Round to nearest, halfway to even: whether the kept bits go up by one, given the dropped
// bits and the value of half a unit of the last kept bit.
bool RoundsUp(uint64_t kept, uint64_t dropped, uint64_t half)
{
    return dropped > half || (dropped == half && (kept & 1) != 0);
}

struct Wide {
    uint64_t high;
    uint64_t low;
};

// 64 × 64 → 128 bits from 32-bit halves, so that 32-bit machines need no wider type.
Wide MultiplyWide(uint64_t a, uint64_t b)
{
    const uint64_t aLow = a & 0xffffffff, aHigh = a >> 32;
    const uint64_t bLow = b & 0xffffffff, bHigh = b >> 32;
    const uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh;
    const uint64_t highLow = aHigh * bLow, highHigh = aHigh * bHigh;
    const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xffffffff) + (highLow & 0xffffffff);
    return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
            (middle << 32) | (lowLow & 0xffffffff)};
}

} // namespace

Extended ToExtended(double value)
{
    if (value == 0)
        return {0, 0};
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent); // in [0.5, 1)
    return {static_cast<uint64_t>(std::ldexp(fraction, 64)), exponent - 64};
}

Extended Multiply(Extended a, Extended b)
{
    if (a.significand == 0 || b.significand == 0)
        return {0, 0};
    // Both top bits are set, so the product's top bit is bit 127 or bit 126.
    Wide product = MultiplyWide(a.significand, b.significand);
    int exponent = a.exponent + b.exponent + 64;
    if ((product.high & kTopBit) == 0) {
        product = {(product.high << 1) | (product.low >> 63), product.low << 1};
        --exponent;
    }
    uint64_t significand = product.high;
    if (RoundsUp(significand, product.low, kTopBit) && ++significand == 0) {
        significand = kTopBit;
        ++exponent;
    }
    return {significand, exponent};
}

double ToDouble(Extended value)
{
    if (value.significand == 0)
        return 0;
    // A normal double keeps 53 bits; below 2^-1022 the last kept bit stays at 2^-1074.
    constexpr int kNormalBits = 53, kLeastExponent = -1074;
    const int topExponent = value.exponent + 63;
    const int keptBits = std::min(kNormalBits, topExponent - kLeastExponent + 1);
    if (keptBits < 0)
        return 0; // below half the least subnormal
    // 11 to 64 dropped bits: the shifts are split so that none reaches 64.
    const int droppedBits = 64 - keptBits;
    const uint64_t kept = (value.significand >> (droppedBits - 1)) >> 1;
    const uint64_t dropped = value.significand & (~uint64_t{0} >> (64 - droppedBits));
    const uint64_t rounded = kept + RoundsUp(kept, dropped, uint64_t{1} << (droppedBits - 1));
    // At most 2^53, so exact as a double; ldexp then only places it (or overflows to infinity).
    return std::ldexp(static_cast<double>(rounded), value.exponent + droppedBits);
}
