/*
 * Writes dates as text, through the settings' numeric form where there is one and through the
 * locale otherwise.
 */
#include "record/DateKey.h"

QString DateKey(QDate date, const RegionalSettings &settings)
{
    QString key;
    AppendDateKey(key, date, settings);
    return key;
}

void AppendDateKey(QString &text, QDate date, const RegionalSettings &settings)
{
    // appendTo must leave the text as it was when it returns false, or the locale's form would
    // follow a fragment.
    if (!settings.numericShortDate || !settings.numericShortDate->appendTo(text, date))
        text.append(settings.locale.toString(date, settings.shortDateFormat));
}

void AppendDateKeys(TextList &keys, QDate first, int count, const RegionalSettings &settings)
{
    if (settings.numericShortDate && settings.numericShortDate->appendDays(keys, first, count))
        return;
    for (int day = 0; day < count; ++day) {
        AppendDateKey(keys.text, first.addDays(day), settings);
        keys.endText();
    }
}

QString StartDayText(QDate date, QChar separator)
{
    // Only the year is padded: 5 March 987 with "/" gives 0987/3/5.
    return QStringLiteral("%1").arg(date.year(), 4, 10, QChar(u'0')) + separator +
           QString::number(date.month()) + separator + QString::number(date.day());
}
