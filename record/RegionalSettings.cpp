#include "record/RegionalSettings.h"

namespace {

// The separator is the first punctuation of the short pattern; patterns such as the C locale's
// "d MMM yyyy" have none, and then dates are written with "/".
QChar separatorOf(const QString &pattern)
{
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && !c.isLetterOrNumber() && !c.isSpace()) {
            return c;
        }
    }
    return u'/';
}

} // namespace

RegionalSettings RegionalSettings::fromLocale(const QLocale &locale)
{
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    const QString decimalPoint = locale.decimalPoint();
    return {locale, pattern, NumericDatePattern::compile(pattern, locale), separatorOf(pattern),
            decimalPoint.isEmpty() ? QChar(u'.') : decimalPoint.front()};
}
