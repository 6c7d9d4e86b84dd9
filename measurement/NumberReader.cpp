/*
 * Scans the text once from left to right while building a plain ASCII copy, which is converted at
 * the end. All steps share the index i: each moves it past what it accepts, and the text counts as
 * a number only if i reaches its end.
 */
#include "measurement/NumberReader.h"

#include <charconv>
#include <string>

namespace {

bool isAsciiDigit(QChar c)
{
    // QChar::isDigit would also let in full-width digits, which do not survive the narrowing to
    // char.
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<double> ParseNumber(QStringView text, QChar decimalSeparator)
{
    // The accepted text is rewritten into the one form std::from_chars reads, which rounds
    // correctly and ignores the C locale.
    std::string canonical;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto skipBlanks = [&] {
        while (i < n && text[i] == u' ')
            ++i;
    };

    skipBlanks();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            canonical += '-';
        // A plus is skipped without being copied, since from_chars refuses a leading one.
        ++i;
    }

    bool anyDigit = false;
    bool separatorSeen = false;
    for (; i < n; ++i) {
        if (isAsciiDigit(text[i])) {
            canonical += char(text[i].unicode());
            anyDigit = true;
        } else if (text[i] == decimalSeparator && !separatorSeen) {
            canonical += '.';
            separatorSeen = true;
        } else {
            // A second separator stops here too, so "1.2.3" is refused by the end test below.
            break;
        }
    }
    // "5." and ".5" pass; a lone sign or separator does not.
    if (!anyDigit)
        return std::nullopt;

    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        std::string exponent = "e";
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            if (text[i] == u'-')
                exponent += '-';
            ++i;
        }
        bool anyExponentDigit = false;
        for (; i < n && isAsciiDigit(text[i]); ++i) {
            exponent += char(text[i].unicode());
            anyExponentDigit = true;
        }
        // "1e+" is thus read as 1.
        if (anyExponentDigit)
            canonical += exponent;
    }

    skipBlanks();
    if (i != n)
        return std::nullopt;

    double value = 0;
    const char *end = canonical.data() + canonical.size();
    const auto [ptr, error] = std::from_chars(canonical.data(), end, value);
    if (error != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}
