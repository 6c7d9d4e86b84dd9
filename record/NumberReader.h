#pragma once

#include <QChar>
#include <QStringView>

// Reads a decimal number as typed into an edit: blanks (U+0020 only) around, an optional sign,
// digits with at most one decimalSeparator, an optional exponent. Anything else, and a value
// beyond the range of a double, reads as 0, the same as a typed zero.
double ReadNumber(QStringView text, QChar decimalSeparator);
