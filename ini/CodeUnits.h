#pragma once

#include "ini/FindByte.h"

#include <QtGlobal>

// How the INI text reads the file's code units in each of its encodings: the one place where
// they differ. unit() reads the unit at a byte; find() the first unit equal to wanted, or end.
struct Utf8Units {
    static constexpr qsizetype kSize = 1;
    static char16_t unit(const char *at) { return uchar(*at); }
    static const char *find(const char *at, const char *end, char16_t wanted)
    {
        return FindByte(at, end, char(wanted));
    }
};

template <bool littleEndian> struct Utf16Units {
    static constexpr qsizetype kSize = 2;
    static char16_t unit(const char *at)
    {
        return littleEndian ? char16_t(uchar(at[0]) | uchar(at[1]) << 8)
                            : char16_t(uchar(at[0]) << 8 | uchar(at[1]));
    }
    static const char *find(const char *at, const char *end, char16_t wanted)
    {
        while (at < end && unit(at) != wanted)
            at += kSize;
        return at;
    }
};
