#pragma once

#include "dates/RegionalSettings.h"

#include <QDate>
#include <QString>

#include <vector>

// A day's section name in the record file and its line in the history: the date in the
// locale's short form.
QString DateKey(QDate date, const RegionalSettings &settings);
void AppendDateKey(QString &text, QDate date, const RegionalSettings &settings);
// The keys of `count` days from `first` on, appended to text one after another, and where
// each ends in text appended to ends.
void AppendDateKeys(QString &text, std::vector<qsizetype> &ends, QDate first, int count,
                    const RegionalSettings &settings);
