#include "DateKey.h"

QString DateKey(QDate date, const RegionalSettings &settings)
{
    QString key;
    AppendDateKey(key, date, settings);
    return key;
}

void AppendDateKey(QString &text, QDate date, const RegionalSettings &settings)
{
    if (settings.numericShortDate && NumericDatePattern::covers(date))
        settings.numericShortDate->appendTo(text, date);
    else
        text.append(settings.locale.toString(date, settings.shortDateFormat));
}
