#include "History.h"

#include "DateKey.h"
#include "IniFile.h"
#include "RecordFile.h"

#include <algorithm>
#include <vector>

bool IsListed(QStringView value)
{
    // value > u"0", spelled out: the history asks it 366 times at every fill.
    return !value.isEmpty() &&
           (value.front() > u'0' || (value.front() == u'0' && value.size() > 1));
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
    const auto slice = [](const QString &text, const std::vector<qsizetype> &ends, int i) {
        const qsizetype start = i == 0 ? 0 : ends[i - 1];
        return QStringView(text).sliced(start, ends[i] - start);
    };
    std::vector<QStringView> sections(kDays);
    for (int day = 0; day < kDays; ++day)
        sections[day] = slice(keys, keyEnds, day);

    TIniFile recordFile(recordFilePath);
    const IniText &text = recordFile.Text();
    const std::vector<IniText::ValueSpan> found = text.findValues(sections, kRecordKey);
    std::vector<qsizetype> valueEnds;
    const QString values = text.decodeValues(found, &valueEnds);

    // The lines written at once: no allocation for a day or a line.
    constexpr QStringView kWeight = u"体重      ";
    constexpr QStringView kUnit = u"kg";
    std::vector<int> listed; // a day not found has the default "-1", which is not listed
    listed.reserve(kDays);
    qsizetype length = 0;
    for (int day = 0; day < kDays; ++day) {
        if (found[day].found() && IsListed(slice(values, valueEnds, day))) {
            listed.push_back(day);
            length += sections[day].size() + kWeight.size() + slice(values, valueEnds, day).size() +
                      kUnit.size() + 2; // line ends
        }
    }
    QString history(std::max<qsizetype>(length - 1, 0), Qt::Uninitialized);
    QChar *out = history.data();
    const auto put = [&out](QStringView part) { out = std::copy(part.begin(), part.end(), out); };
    for (const int day : listed) {
        if (out != history.data())
            *out++ = u'\n';
        put(sections[day]);
        *out++ = u'\n';
        put(kWeight);
        put(slice(values, valueEnds, day));
        put(kUnit);
    }
    return history;
}
