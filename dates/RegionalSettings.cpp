#include "dates/RegionalSettings.h"

#include "dates/ShortDateForm.h"

// Letters, digits, blanks and the invisible marks some patterns hold (U+200F before each "/" in
// Arabic) are passed over: the separator is what the reader sees between the numbers.
QChar DateSeparatorOf(const QString &pattern)
{
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && (c.isPunct() || c.isSymbol()))
            return c;
    }
    return u'/';
}

namespace {

RegionalSettings settingsOf(const QLocale &locale, const QLocale &timeLocale,
                            const QLocale &numericLocale)
{
    const QString pattern = ShortDateFormOf(timeLocale).pattern;
    const QString decimalPoint = locale.decimalPoint();
    return {locale, pattern, ShortDateFormOf(numericLocale).zeroDigit, DateSeparatorOf(pattern),
            decimalPoint.isEmpty() ? QChar(u'.') : decimalPoint.front()};
}

} // namespace

RegionalSettings RegionalSettings::fromLocale(const QLocale &locale)
{
    return settingsOf(locale, locale, locale);
}

RegionalSettings RegionalSettings::fromSystemLocale(const QLocale &timeLocale,
                                                    const QLocale &numericLocale)
{
    return settingsOf(QLocale::system(), timeLocale, numericLocale);
}
