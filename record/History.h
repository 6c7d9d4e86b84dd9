#pragma once

#include "dates/RegionalSettings.h"

#include <QDate>
#include <QString>
#include <QStringView>

inline constexpr int kHistoryDaysBeforeToday = 365;

// The data page's text: for today and the 365 days before it, oldest first, the date key and
// the weight line of each day whose stored value is listed. The record file is read once; one
// that exists but cannot be read raises EIniFileException.
QString ReadHistory(const QString &recordFilePath, QDate today, const RegionalSettings &settings);

// Whether the history lists a stored value: when it sorts after "0" as UTF-16 code units. This
// leaves out missing records ("-1"), "0", empty values and values with a sign.
bool IsListed(QStringView value);
