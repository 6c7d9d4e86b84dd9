#include "History.h"

#include "DateKey.h"
#include "IniFile.h"
#include "RecordFile.h"

QList<RecordedDay> ReadLastYear(TIniFile &recordFile, QDate today, const RegionalSettings &settings)
{
    QList<RecordedDay> days;
    days.reserve(kHistoryDaysBeforeToday + 1);
    for (QDate day = today.addDays(-kHistoryDaysBeforeToday); day <= today; day = day.addDays(1)) {
        const QString key = DateKey(day, settings);
        days.append({key, recordFile.ReadString(key, kRecordKey, QStringLiteral("-1"))});
    }
    return days;
}

QStringList HistoryLines(const QList<RecordedDay> &days)
{
    QStringList lines;
    for (const RecordedDay &day : days) {
        if (day.value > QStringLiteral("0")) {
            lines.append(day.dateKey);
            lines.append(QStringLiteral("体重      ") + day.value + QStringLiteral("kg"));
        }
    }
    return lines;
}
