#include "measurement/TwoDecimals.h"

#include <charconv>

QString TwoDecimals(double value)
{
    // Large enough for any double in fixed notation (up to 309 integer digits).
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}
