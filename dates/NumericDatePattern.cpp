/*
 * Compiles a date pattern into a list of literals and numeric fields, then writes dates from that
 * list without consulting a locale. If no field varies in width, compile also prepares a template
 * text, and a series of days is made by copying the template and overwriting digits at known
 * places. Otherwise each date is built backwards in a small buffer. Both ways use stack buffers of
 * kLongestText units, which is enough because compile refuses longer patterns. A compiled pattern
 * is not changed by writing, so one can serve many dates.
 */
#include "dates/NumericDatePattern.h"

#include <algorithm>

namespace {

// The longest text a compiled pattern writes; any longer pattern goes through QLocale.
constexpr qsizetype kLongestText = 64;

// A day of the Gregorian calendar, stepped on day by day, which costs less than a QDate's
// conversion for every day.
struct CalendarDay {
    explicit CalendarDay(QDate date)
    {
        date.getDate(&year, &month, &day);
        monthLength = date.daysInMonth();
    }

    // To the next day; true when a month begins.
    bool next()
    {
        if (++day <= monthLength)
            return false;
        day = 1;
        if (++month > 12) {
            month = 1;
            ++year;
        }
        // Asked of QDate once a month, which also settles February: 29 days in 2020, 28 in 2021.
        monthLength = QDate(year, month, 1).daysInMonth();
        return true;
    }

    int year = 0, month = 0, day = 0, monthLength = 0;
};

} // namespace

std::optional<NumericDatePattern> NumericDatePattern::compile(const QString &pattern,
                                                              char32_t zeroDigit)
{
    NumericDatePattern compiled;
    // Digits beyond U+FFFF take two UTF-16 units each, and every later width and offset is
    // multiplied by m_digitSize to allow for that.
    if (QChar::requiresSurrogates(zeroDigit)) {
        compiled.m_zero[0] = QChar::highSurrogate(zeroDigit);
        compiled.m_zero[1] = QChar::lowSurrogate(zeroDigit);
        compiled.m_digitSize = 2;
    } else {
        compiled.m_zero[0] = char16_t(zeroDigit);
    }
    // Neighbouring literal characters join one part, so the quoted and unquoted pieces of a
    // separator are copied in one go.
    const auto literal = [&](QChar c) {
        if (compiled.m_parts.empty() || compiled.m_parts.back().field != Field::Literal)
            compiled.m_parts.push_back({Field::Literal, {}});
        compiled.m_parts.back().literal += c.unicode();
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
            // Steps over the closing quote. If the quote was never closed, i ends one past the
            // pattern's size, which the loop's condition still stops at.
            ++i;
            continue;
        }
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            literal(c);
            ++i;
            continue;
        }
        // The length of a run of one letter selects the field: "d" gives 7, "dd" gives 07, and
        // "ddd" is a name, for which there is no compiled pattern.
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        i += run;
        if (c == u'd' && run <= 2)
            compiled.m_parts.push_back({run == 1 ? Field::Day : Field::Day2, {}});
        else if (c == u'M' && run <= 2)
            compiled.m_parts.push_back({run == 1 ? Field::Month : Field::Month2, {}});
        else if (c == u'y' && (run == 2 || run == 4))
            compiled.m_parts.push_back({run == 2 ? Field::Year2 : Field::Year4, {}});
        else
            return std::nullopt; // names, other fields, or letters Qt would read its own way
    }
    qsizetype longest = 0;
    // An upper bound, with four digits allowed for each field whatever its kind: "yyyy/MM/dd"
    // counts 3 * 4 + 2 = 14 units, or 3 * 8 + 2 = 26 with two-unit digits.
    for (const Part &part : compiled.m_parts)
        longest += part.field == Field::Literal ? qsizetype(part.literal.size())
                                                : 4 * compiled.m_digitSize;
    if (longest > kLongestText)
        return std::nullopt;

    // Only d and M vary in width, 9 against 10. Without them all dates have texts of one length,
    // so the place of each field can be worked out here.
    compiled.m_fixed =
        std::none_of(compiled.m_parts.begin(), compiled.m_parts.end(), [](const Part &part) {
            return part.field == Field::Day || part.field == Field::Month;
        });
    if (compiled.m_fixed) {
        for (const Part &part : compiled.m_parts) {
            if (part.field == Field::Literal) {
                compiled.m_fixedText += part.literal;
                continue;
            }
            // For "yyyy/MM/dd" with one-unit digits the text becomes "0000/00/00" and the fields
            // stand at 0, 5 and 8. The zeros only hold room; writeFixed puts the locale's digits
            // over them.
            compiled.m_fixedFields.push_back({qsizetype(compiled.m_fixedText.size()), part.field});
            compiled.m_fixedText.append((part.field == Field::Year4 ? 4 : 2) * compiled.m_digitSize,
                                        u'0');
        }
    }
    return compiled;
}

bool NumericDatePattern::appendTo(QString &text, QDate date) const
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    // Also turns away an invalid date, for which getDate gives the year 0.
    if (year < 1000 || year > 9999)
        return false;
    append(text, year, month, day);
    return true;
}

bool NumericDatePattern::appendDays(QString &text, std::vector<qsizetype> &ends, QDate first,
                                    int count) const
{
    // Checking the two ends is enough, since the days between them cannot lie in an earlier or
    // later year.
    const QDate last = first.addDays(count - 1);
    if (first.year() < 1000 || last.year() > 9999)
        return false;
    CalendarDay date(first);
    if (!m_fixed) {
        for (int i = 0; i < count; ++i, date.next()) {
            append(text, date.year, date.month, date.day);
            ends.push_back(text.size());
        }
        return true;
    }
    // One day's text after the other differs in its day's digits, and in the others only when a
    // month begins; the texts are written in place.
    const qsizetype length = qsizetype(m_fixedText.size());
    const qsizetype start = text.size();
    text.resize(start + count * length);
    // Taken after the resize, which may move the text to other memory.
    char16_t *out = reinterpret_cast<char16_t *>(text.data()) + start;
    // The month's text is copied and the day written into the copy: writing into the text just
    // before copying it would stall each copy on the digits just stored.
    char16_t month[kLongestText];
    writeFixed(month, date.year, date.month, date.day);
    std::vector<qsizetype> dayPlaces;
    // A pattern may hold dd more than once, so every place is collected.
    for (const FixedField &field : m_fixedFields) {
        if (field.field == Field::Day2)
            dayPlaces.push_back(field.at);
    }
    for (int i = 0; i < count; ++i, out += length) {
        std::copy_n(month, length, out);
        for (const qsizetype at : dayPlaces) {
            writeDigit(out + at, date.day / 10);
            writeDigit(out + at + m_digitSize, date.day % 10);
        }
        // Ends count from the beginning of text, including what it held before the call: with
        // start 5 and length 10, the first two are 15 and 25.
        ends.push_back(start + (i + 1) * length);
        // Within a month the copy stays right except for the day, which is overwritten above. From
        // 31 July to 1 August the whole template is written anew, the year with it.
        if (date.next())
            writeFixed(month, date.year, date.month, date.day);
    }
    return true;
}

void NumericDatePattern::append(QString &text, int year, int month, int day) const
{
    // Numbers are written backwards into a buffer, fields last to first, and appended at once.
    char16_t buffer[kLongestText];
    char16_t *const end = buffer + std::size(buffer);
    char16_t *at = end;
    for (auto part = m_parts.rbegin(); part != m_parts.rend(); ++part) {
        switch (part->field) {
        case Field::Literal:
            at -= qsizetype(part->literal.size());
            std::copy(part->literal.begin(), part->literal.end(), at);
            break;
        case Field::Day:
        case Field::Day2:
            at = writeNumber(at, day, part->field == Field::Day2 ? 2 : 1);
            break;
        case Field::Month:
        case Field::Month2:
            at = writeNumber(at, month, part->field == Field::Month2 ? 2 : 1);
            break;
        case Field::Year2:
            at = writeNumber(at, year % 100, 2);
            break;
        case Field::Year4:
            at = writeNumber(at, year, 4);
            break;
        }
    }
    // The parts were laid down from the buffer's end, so the text begins wherever the last step
    // left at; its length need not be known beforehand.
    text.append(reinterpret_cast<const QChar *>(at), end - at);
}

char16_t *NumericDatePattern::writeNumber(char16_t *end, int number, int minimumDigits) const
{
    char16_t *at = end;
    int digits = 0;
    // Runs at least once, so that 0 still gives a digit. For 7 with two digits at least, it writes
    // 7, and the loop after it puts a 0 in front.
    do {
        at -= m_digitSize;
        writeDigit(at, number % 10);
        number /= 10;
        ++digits;
    } while (number > 0);
    for (; digits < minimumDigits; ++digits) {
        at -= m_digitSize;
        writeDigit(at, 0);
    }
    return at;
}

void NumericDatePattern::writeDigit(char16_t *at, int digit) const
{
    if (m_digitSize == 1) {
        *at = char16_t(m_zero[0] + digit);
    } else {
        // The ten digits share their high surrogate, so only the low one moves with the digit.
        at[0] = m_zero[0];
        at[1] = char16_t(m_zero[1] + digit);
    }
}

void NumericDatePattern::writeFixed(char16_t *out, int year, int month, int day) const
{
    std::copy(m_fixedText.begin(), m_fixedText.end(), out);
    writeFields(out, Field::Year4, year);
    writeFields(out, Field::Year2, year % 100);
    writeFields(out, Field::Month2, month);
    writeFields(out, Field::Day2, day);
}

void NumericDatePattern::writeFields(char16_t *out, Field field, int number) const
{
    const int digits = field == Field::Year4 ? 4 : 2;
    for (const FixedField &fixed : m_fixedFields) {
        if (fixed.field != field)
            continue;
        int rest = number;
        // Fills from the right: 2018 puts 8 at i = 3, then 1, 0 and 2 at i = 0. Leading places get
        // a zero digit, so 7 in two places is 07.
        for (int i = digits - 1; i >= 0; --i, rest /= 10)
            writeDigit(out + fixed.at + i * m_digitSize, rest % 10);
    }
}
