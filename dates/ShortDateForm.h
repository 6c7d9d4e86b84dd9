#pragma once

#include <QLocale>
#include <QString>

// How a locale writes a date that has no time of day: its short date pattern and its digits.
struct ShortDateForm {
    QString pattern;    // Qt date pattern, e.g. "yyyy/MM/dd"
    char32_t zeroDigit; // the digit 0; the others follow it in Unicode
};

// The locale's short date form as Debian 12's Qt 6.4 gives it. The date keys of the record files
// written so far follow it, and Qt's CLDR data has changed the pattern or the digits of some
// locales since, so the program keeps Qt 6.4's forms (dates/ShortDateForms.inc). A locale Qt
// 6.4 did not know has the form Qt gives now.
ShortDateForm ShortDateFormOf(const QLocale &locale);

// The locale's name in that table: "C", or its language, script and territory codes, as in
// "sr_Cyrl_RS".
QString ShortDateFormName(const QLocale &locale);
