/*
 * Writes dates as key texts by one of two routes: a pattern compiled from the short date format
 * when that has only numeric fields, and QLocale for everything else. The single and the serial
 * form choose alike, so a day gets the same key from either.
 */
#include "dates/DateKey.h"

#include "dates/NumericDatePattern.h"

namespace {

// Compiled for each call: a few hundred nanoseconds beside the 366 keys of a fill.
std::optional<NumericDatePattern> numericPatternOf(const RegionalSettings &settings)
{
    return NumericDatePattern::compile(settings.shortDateFormat, settings.zeroDigit);
}

void appendWithQLocale(QString &text, QDate date, const RegionalSettings &settings)
{
    text.append(settings.locale.toString(date, settings.shortDateFormat));
}

} // namespace

QString DateKey(QDate date, const RegionalSettings &settings)
{
    QString key;
    AppendDateKey(key, date, settings);
    return key;
}

void AppendDateKey(QString &text, QDate date, const RegionalSettings &settings)
{
    const auto numeric = numericPatternOf(settings);
    if (!numeric || !numeric->appendTo(text, date))
        appendWithQLocale(text, date, settings);
}

void AppendDateKeys(QString &text, std::vector<qsizetype> &ends, QDate first, int count,
                    const RegionalSettings &settings)
{
    const auto numeric = numericPatternOf(settings);
    // Falling through to the loop relies on appendDays having added nothing to text or ends when
    // it returns false.
    if (numeric && numeric->appendDays(text, ends, first, count))
        return;
    for (int day = 0; day < count; ++day) {
        appendWithQLocale(text, first.addDays(day), settings);
        ends.push_back(text.size());
    }
}
