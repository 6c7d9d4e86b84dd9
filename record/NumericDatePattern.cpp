/*
 * Parses a date pattern once into a list of parts, so that writing a date is a plain walk over
 * that list. compile() accepts a pattern only as a whole: one letter run it does not handle gives
 * nullopt, and no partial list. appendTo() follows the parts in pattern order, copying literal
 * text and sending day, month and year through appendNumber().
 */
#include "NumericDatePattern.h"

namespace {

// Digits come off lowest first and are read back from the end: 7 with minimumDigits 2 stores "7",
// pads one zero and gives "07". The buffer has four places, so number must lie in 0 to 9999.
void appendNumber(QString &text, int number, int minimumDigits)
{
    char16_t digits[4];
    int count = 0;
    // Tests after the first digit, so that 0 still yields one.
    do {
        digits[count++] = char16_t(u'0' + number % 10);
        number /= 10;
    } while (number > 0);
    for (int i = count; i < minimumDigits; ++i)
        text.append(u'0');
    while (count > 0)
        text.append(QChar(digits[--count]));
}

} // namespace

std::optional<NumericDatePattern> NumericDatePattern::compile(const QString &pattern,
                                                              const QLocale &locale)
{
    // appendNumber() writes ASCII digits only.
    if (locale.zeroDigit() != QStringLiteral("0"))
        return std::nullopt;
    NumericDatePattern compiled;
    const auto literal = [&](QChar c) {
        if (compiled.m_parts.empty() || compiled.m_parts.back().field != Field::Literal)
            compiled.m_parts.push_back({Field::Literal, QString()});
        compiled.m_parts.back().literal.append(c);
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            // Quoted text; "''" stands for one quote, inside quotes or out.
            ++i;
            if (i < pattern.size() && pattern[i] == u'\'') {
                literal(u'\'');
                ++i;
                continue;
            }
            for (; i < pattern.size(); ++i) {
                if (pattern[i] != u'\'') {
                    literal(pattern[i]);
                } else if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                    literal(u'\'');
                    ++i;
                } else {
                    break;
                }
            }
            // Steps over the closing quote; an unclosed one takes the rest of the pattern as text,
            // and the outer loop then ends.
            ++i;
            continue;
        }
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            literal(c);
            ++i;
            continue;
        }
        // Takes the whole run of one letter, so that "ddd" is refused as a name and not split into
        // "dd" and "d".
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        i += run;
        if (c == u'd' && run <= 2)
            compiled.m_parts.push_back({run == 1 ? Field::Day : Field::Day2, QString()});
        else if (c == u'M' && run <= 2)
            compiled.m_parts.push_back({run == 1 ? Field::Month : Field::Month2, QString()});
        else if (c == u'y' && (run == 2 || run == 4))
            compiled.m_parts.push_back({run == 2 ? Field::Year2 : Field::Year4, QString()});
        else
            return std::nullopt; // names, other fields, or letters Qt would read its own way
    }
    return compiled;
}

void NumericDatePattern::appendTo(QString &text, QDate date) const
{
    for (const Part &part : m_parts) {
        switch (part.field) {
        case Field::Literal:
            text.append(part.literal);
            break;
        case Field::Day:
        case Field::Day2:
            appendNumber(text, date.day(), part.field == Field::Day2 ? 2 : 1);
            break;
        case Field::Month:
        case Field::Month2:
            appendNumber(text, date.month(), part.field == Field::Month2 ? 2 : 1);
            break;
        case Field::Year2:
            appendNumber(text, date.year() % 100, 2);
            break;
        case Field::Year4:
            appendNumber(text, date.year(), 4);
            break;
        }
    }
}
