#include "DateKey.h"

QString DateKey(QDate date, const RegionalSettings &settings)
{
    QString key;
    AppendDateKey(key, date, settings);
    return key;
}

void AppendDateKey(QString &text, QDate date, const RegionalSettings &settings)
{
    if (!settings.numericShortDate || !settings.numericShortDate->appendTo(text, date))
        text.append(settings.locale.toString(date, settings.shortDateFormat));
}

void AppendDateKeys(QString &text, QDate first, int count, const RegionalSettings &settings,
                    std::vector<qsizetype> &ends)
{
    if (settings.numericShortDate &&
        settings.numericShortDate->appendDays(text, first, count, ends))
        return;
    for (int day = 0; day < count; ++day) {
        AppendDateKey(text, first.addDays(day), settings);
        ends.push_back(text.size());
    }
}
