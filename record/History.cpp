#include "History.h"

#include "DateKey.h"
#include "IniFile.h"
#include "RecordFile.h"

#include <algorithm>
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

    // The listed values, decoded one after another into one string, then the lines written at
    // once: no allocation for a day or a line.
    struct Listed {
        int day;
        qsizetype start, end; // in decoded
    };
    std::vector<Listed> listed;
    listed.reserve(kDays);
    QString decoded;
    decoded.reserve(kDays * 8);
    for (int day = 0; day < kDays; ++day) {
        if (!values[day].found())
            continue; // the default "-1", which is not listed
        const qsizetype start = decoded.size();
        text.appendValue(decoded, values[day]);
        if (IsListed(QStringView(decoded).sliced(start)))
            listed.push_back({day, start, decoded.size()});
        else
            decoded.truncate(start);
    }

    constexpr QStringView kWeight = u"体重      ";
    constexpr QStringView kUnit = u"kg";
    qsizetype length = listed.empty() ? 0 : qsizetype(listed.size()) * 2 - 1; // line ends
    for (const Listed &day : listed)
        length += sections[day.day].size() + kWeight.size() + (day.end - day.start) + kUnit.size();
    QString history(length, Qt::Uninitialized);
    QChar *out = history.data();
    const auto put = [&out](QStringView part) { out = std::copy(part.begin(), part.end(), out); };
    for (const Listed &day : listed) {
        if (out != history.data())
            *out++ = u'\n';
        put(sections[day.day]);
        *out++ = u'\n';
        put(kWeight);
        put(QStringView(decoded).sliced(day.start, day.end - day.start));
        put(kUnit);
    }
    return history;
}
