#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

// The user's regional format settings, taken once at start-up so that a change made while the
// program runs only takes effect at its next start.
struct RegionalSettings {
    QLocale locale;          // supplies names, should the short date pattern contain any
    QString shortDateFormat; // Qt date pattern, as Qt 6.4 has it (ShortDateFormOf)
    char32_t zeroDigit;      // the digit 0 of the dates' digits; the others follow it
    QChar dateSeparator;
    QChar decimalSeparator;

    static RegionalSettings fromLocale(const QLocale &locale);
    // The system locale's: Qt writes its dates with the short date pattern of LC_TIME's locale
    // and the digits of LC_NUMERIC's, which need not be the locale it otherwise is.
    static RegionalSettings fromSystemLocale(const QLocale &timeLocale,
                                             const QLocale &numericLocale);
};

// The date separator of a short date pattern: its first punctuation or symbol outside quotes,
// or "/" when it has none, as the C locale's "d MMM yyyy".
QChar DateSeparatorOf(const QString &pattern);
