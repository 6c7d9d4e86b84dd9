#pragma once

#include "RegionalSettings.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TIniFile;

struct RecordedDay {
    QString dateKey;
    QString value; // as stored, or "-1" when the day has no record
};

inline constexpr int kHistoryDaysBeforeToday = 365;

// The stored values of today and the 365 days before it, oldest first.
QList<RecordedDay> ReadLastYear(TIniFile &recordFile, QDate today,
                                const RegionalSettings &settings);

// Two lines, the date and the weight, for each day whose value sorts after "0" as UTF-16 code
// units; this leaves out missing records ("-1"), "0", empty values and values with a sign.
QStringList HistoryLines(const QList<RecordedDay> &days);
