#pragma once

#include "dates/RegionalSettings.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

inline constexpr int kHistoryDaysBeforeToday = 365;

struct History {
    // For today and the 365 days before it, oldest first, the date key and the weight line of each
    // day whose stored value is listed.
    QString text;
    // The conflict copies beside the record file whose records it shows too, where the file holds
    // no record of their days (record/ConflictCopies.h).
    QStringList copiesTakenFrom;
};

// The data page's text. The record file is read once, then its conflict copies, which costs one
// listing of its folder; a record file that exists but cannot be read raises EIniFileException.
History ReadHistory(const QString &recordFilePath, QDate today, const RegionalSettings &settings);

// Whether the history lists a stored value: when it sorts after "0" as UTF-16 code units. This
// leaves out missing records ("-1"), "0", empty values and values with a sign.
bool IsListed(QStringView value);
