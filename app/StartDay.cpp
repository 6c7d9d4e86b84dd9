/*
 * Writes a date with a four-digit year and unpadded month and day: 2024/3/5.
 */
#include "app/StartDay.h"

QString StartDayText(QDate date, QChar separator)
{
    return QStringLiteral("%1").arg(date.year(), 4, 10, QChar(u'0')) + separator +
           QString::number(date.month()) + separator + QString::number(date.day());
}
