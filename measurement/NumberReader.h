#pragma once

#include <QChar>
#include <QStringView>

#include <optional>

// Parses a decimal number as typed into an edit: blanks (U+0020 only) around, an optional sign,
// digits with at most one decimalSeparator, an optional exponent whose missing digits count
// as 0. Gives nothing for any other text and for a value beyond the range of a double.
std::optional<double> ParseNumber(QStringView text, QChar decimalSeparator);

// The number, or 0 when the text is none: not a number reads the same as a typed zero.
inline double ReadNumber(QStringView text, QChar decimalSeparator)
{
    return ParseNumber(text, decimalSeparator).value_or(0);
}
