#include "measurement/ExtendedProduct.h"

#include <cmath>

namespace {

// An unsigned 128-bit integer in two halves: not every target's compiler has one built in.
struct Wide {
    std::uint64_t high;
    std::uint64_t low;
};

Wide MultiplyExactly(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t aLow = a & 0xffffffffu, aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xffffffffu, bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xffffffffu) + (highLow & 0xffffffffu);
    return {aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
            (middle << 32) | (lowLow & 0xffffffffu)};
}

int BitLength(std::uint64_t value)
{
    int length = 0;
    for (; value != 0; value >>= 1)
        ++length;
    return length;
}

int BitLength(Wide value)
{
    return value.high != 0 ? 64 + BitLength(value.high) : BitLength(value.low);
}

// Bit `index` (0 to 127) and whether any bit below it is set.
bool Bit(Wide value, int index)
{
    return ((index >= 64 ? value.high >> (index - 64) : value.low >> index) & 1) != 0;
}

bool AnyBitBelow(Wide value, int index)
{
    if (index >= 64)
        return value.low != 0 || (index > 64 && (value.high << (128 - index)) != 0);
    return index > 0 && (value.low << (64 - index)) != 0;
}

Wide ShiftRight(Wide value, int count)
{
    if (count == 0)
        return value;
    if (count >= 64)
        return {0, value.high >> (count - 64)};
    return {value.high >> count, (value.low >> count) | (value.high << (64 - count))};
}

// The value rounded to `bits` significant bits, to nearest with ties to even.
ExtendedValue Round(Wide value, int exponent, int bits)
{
    const int dropped = BitLength(value) - bits;
    if (dropped <= 0)
        return {value.low, exponent};
    std::uint64_t significand = ShiftRight(value, dropped).low;
    const bool half = Bit(value, dropped - 1);
    if (half && (AnyBitBelow(value, dropped - 1) || (significand & 1) != 0))
        ++significand;
    if (BitLength(significand) > bits)
        return {significand >> 1, exponent + dropped + 1};
    return {significand, exponent + dropped};
}

} // namespace

ExtendedValue ToExtended(double value)
{
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);
    return {static_cast<std::uint64_t>(std::ldexp(fraction, 53)), exponent - 53};
}

ExtendedValue Multiply(ExtendedValue a, ExtendedValue b)
{
    return Round(MultiplyExactly(a.significand, b.significand), a.exponent + b.exponent, 64);
}

double ToDouble(ExtendedValue value)
{
    const ExtendedValue rounded = Round({0, value.significand}, value.exponent, 53);
    return std::ldexp(static_cast<double>(rounded.significand), rounded.exponent);
}
