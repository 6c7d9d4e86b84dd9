#include "History.h"

#include "DateKey.h"
#include "IniFile.h"
#include "RecordFile.h"

#include <vector>

bool IsListed(QStringView value)
{
    return value > u"0";
}

QString ReadHistory(const QString &recordFilePath, QDate today, const RegionalSettings &settings)
{
    // The keys of all days in one string, so that 366 days cost no more than one allocation.
    constexpr int kDays = kHistoryDaysBeforeToday + 1;
    QString keys;
    keys.reserve(kDays * 12);
    std::vector<qsizetype> keyEnds;
    keyEnds.reserve(kDays);
    AppendDateKeys(keys, today.addDays(-kHistoryDaysBeforeToday), kDays, settings, keyEnds);
    std::vector<QStringView> sections;
    sections.reserve(kDays);
    for (int day = 0; day < kDays; ++day) {
        const qsizetype start = day == 0 ? 0 : keyEnds[day - 1];
        sections.push_back(QStringView(keys).sliced(start, keyEnds[day] - start));
    }

    TIniFile recordFile(recordFilePath);
    const IniText &text = recordFile.Text();
    const std::vector<IniText::ValueSpan> values = text.findValues(sections, kRecordKey);

    QString history;
    history.reserve(kDays * 24);
    QString value;
    for (int day = 0; day < kDays; ++day) {
        if (!values[day].found())
            continue; // the default "-1", which is not listed
        value.truncate(0);
        text.appendValue(value, values[day]);
        if (!IsListed(value))
            continue;
        if (!history.isEmpty())
            history.append(u'\n');
        history.append(sections[day]).append(u'\n').append(u"体重      ").append(value).append(
            u"kg");
    }
    return history;
}
