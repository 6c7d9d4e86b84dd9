#pragma once

#include <cstdint>
#include <cstring>

namespace FindFirstOfDetail {

// Eight bytes, the first in the lowest bits whatever the machine's byte order.
inline std::uint64_t wordAt(const char *at)
{
    std::uint64_t word;
    std::memcpy(&word, at, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

// Flags the bytes of `word` that equal `wanted`. Only the lowest flag is sure to be right:
// false flags lie above a true one.
inline std::uint64_t flagsOf(std::uint64_t word, char wanted)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t zeroed = word ^ (kOnes * static_cast<unsigned char>(wanted));
    return (zeroed - kOnes) & ~zeroed & (kOnes << 7);
}

} // namespace FindFirstOfDetail

// The first byte in [at, end) that is one of `wanted`, or end. Records are a few bytes apart,
// where memchr's set-up costs more than the search: the first words are looked at here, eight
// bytes at once, and the last few bytes one by one. Long runs of one byte go to memchr.
template <typename... Wanted>
const char *FindFirstOf(const char *at, const char *end, Wanted... wanted)
{
    using namespace FindFirstOfDetail;
    for (int words = 0; (sizeof...(wanted) > 1 || words < 4) && end - at >= 8; ++words, at += 8) {
        // The lowest flag of either kind is a true one.
        if (const std::uint64_t flags = (flagsOf(wordAt(at), wanted) | ...))
            return at + (__builtin_ctzll(flags) >> 3);
    }
    if constexpr (sizeof...(wanted) == 1) {
        if (end - at >= 8) {
            const void *found = std::memchr(at, wanted..., std::size_t(end - at));
            return found ? static_cast<const char *>(found) : end;
        }
    }
    while (at < end && ((*at != wanted) && ...))
        ++at;
    return at;
}
