#pragma once

#include <cstddef>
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

// The first place in [at, end) where the `size` bytes of `wanted` stand, or end. It exists because
// the dates in a record file share most of their bytes, where memmem looks at many places once
// more: here sixteen places are looked at at once for the first and the last two bytes (with
// the vector types of GCC and Clang, which every target has), and only those that have all three
// are compared whole.
inline const char *FindBytes(const char *at, const char *end, const char *wanted, std::size_t size)
{
    if (size == 0 || std::size_t(end - at) < size)
        return size == 0 ? at : end;
    using Block = unsigned char __attribute__((vector_size(16)));
    const std::size_t last = size - 1;
    const std::size_t beforeLast = size > 1 ? last - 1 : 0;
    const auto inEveryLane = [](char byte) { return Block{} + static_cast<unsigned char>(byte); };
    const Block first = inEveryLane(wanted[0]);
    const Block second = inEveryLane(wanted[beforeLast]);
    const Block third = inEveryLane(wanted[last]);
    const auto block = [](const char *start) {
        Block bytes;
        std::memcpy(&bytes, start, sizeof bytes);
        return bytes;
    };
    const char *const lastStart = end - size;
    for (; lastStart - at >= 15; at += 16) {
        const auto all =
            (block(at) == first) & (block(at + beforeLast) == second) & (block(at + last) == third);
        std::uint64_t halves[2];
        std::memcpy(halves, &all, sizeof halves);
        if ((halves[0] | halves[1]) == 0)
            continue;
        for (int i = 0; i < 16; ++i) {
            if (all[i] && std::memcmp(at + i, wanted, size) == 0)
                return at + i;
        }
    }
    for (; at <= lastStart; ++at) {
        if (*at == wanted[0] && std::memcmp(at, wanted, size) == 0)
            return at;
    }
    return end;
}
