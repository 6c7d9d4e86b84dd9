#include "DateKey.h"

QString DateKey(QDate date, const RegionalSettings &settings)
{
    return settings.locale.toString(date, settings.shortDateFormat);
}
