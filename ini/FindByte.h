#pragma once

#include <cstdint>
#include <cstring>

// The first byte in [at, end) that is `wanted`, or end. It exists because the headers of a
// record file are a dozen bytes apart, where memchr's set-up costs more than the search: the
// first words are looked at here, eight bytes at once, and only a longer search goes to memchr.
inline const char *FindByte(const char *at, const char *end, char wanted)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    for (int words = 0; words < 4 && end - at >= 8; ++words, at += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        word = __builtin_bswap64(word); // the first byte in the lowest bits
#endif
        // Flags the bytes equal to `wanted`; only the lowest flag is sure to be right.
        const std::uint64_t zeroed = word ^ (kOnes * static_cast<unsigned char>(wanted));
        if (const std::uint64_t flags = (zeroed - kOnes) & ~zeroed & (kOnes << 7))
            return at + (__builtin_ctzll(flags) >> 3);
    }
    if (end - at >= 8) {
        const void *found = std::memchr(at, wanted, std::size_t(end - at));
        return found ? static_cast<const char *>(found) : end;
    }
    while (at < end && *at != wanted)
        ++at;
    return at;
}
