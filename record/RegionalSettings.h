#pragma once

#include "record/NumericDatePattern.h"

#include <QChar>
#include <QLocale>
#include <QString>

#include <optional>

// The user's regional format settings, taken once at start-up so that a change made while the
// program runs only takes effect at its next start.
struct RegionalSettings {
    QLocale locale;          // supplies names, should the short date pattern contain any
    QString shortDateFormat; // Qt date pattern, e.g. "yyyy/MM/dd"
    std::optional<NumericDatePattern> numericShortDate; // the same, when it is only numbers
    QChar dateSeparator;
    QChar decimalSeparator;

    static RegionalSettings fromLocale(const QLocale &locale);
};
