#pragma once

#include <QChar>
#include <QDate>
#include <QString>

// The day the main page shows at start: "yyyy/m/d" with the locale's date separator.
QString StartDayText(QDate date, QChar separator);
