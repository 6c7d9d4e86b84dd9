#pragma once

#include "ini/TextList.h"
#include "regional/RegionalSettings.h"

#include <QDate>
#include <QString>

// A day's section name in the record file and its line in the history: the date in the
// locale's short form.
QString DateKey(QDate date, const RegionalSettings &settings);
void AppendDateKey(QString &text, QDate date, const RegionalSettings &settings);
// The keys of `count` days from `first` on, appended to keys.
void AppendDateKeys(TextList &keys, QDate first, int count, const RegionalSettings &settings);
