/*
 * Builds the history text for a run of days ending today, from the record file merged in memory
 * with its conflict copies. Keys, found spans and decoded values share one index per day, which
 * both loops depend on.
 */
#include "record/History.h"

#include "dates/DateKey.h"
#include "ini/TextList.h"
#include "record/ConflictCopies.h"
#include "record/IniFile.h"
#include "record/RecordFile.h"

#include <algorithm>
#include <vector>

// "0.5" and "00" are listed because they are longer than "0"; "-1" is not, since "-" sorts before
// "0".
bool IsListed(QStringView value)
{
    // value > u"0", spelled out: the history asks it 366 times at every fill.
    return !value.isEmpty() &&
           (value.front() > u'0' || (value.front() == u'0' && value.size() > 1));
}

History ReadHistory(const QString &recordFilePath, QDate today, const RegionalSettings &settings)
{
    constexpr int kDays = kHistoryDaysBeforeToday + 1;
    TextList keys;
    keys.text.reserve(kDays * 12);
    keys.ends.reserve(kDays);
    AppendDateKeys(keys.text, keys.ends, today.addDays(-kHistoryDaysBeforeToday), kDays, settings);

    TIniFile recordFile(recordFilePath);
    RecordsWithCopies records =
        WithRecordsOfCopies(recordFile.Text().bytes(), ReadConflictCopies(recordFilePath));
    const IniText text(std::move(records.bytes));
    const std::vector<IniText::ValueSpan> found = text.findValues(keys, kRecordKey);
    const TextList values = text.decodeValues(found);

    // The lines written at once: no allocation for a day or a line.
    constexpr QStringView kWeight = u"体重      ";
    constexpr QStringView kUnit = u"kg";
    std::vector<int> listed; // a day not found has the default "-1", which is not listed
    listed.reserve(kDays);
    // This must add up exactly what the second loop writes: the string starts uninitialized and
    // the writes through out are not bounds-checked.
    qsizetype length = 0;
    for (int day = 0; day < kDays; ++day) {
        if (found[day].found() && IsListed(values[day])) {
            listed.push_back(day);
            length += keys[day].size() + kWeight.size() + values[day].size() + kUnit.size();
        }
    }
    // Each day takes two lines with no line end after the last: 3 days need 5, and for none the -1
    // is raised to 0.
    const qsizetype lineEnds = std::max<qsizetype>(2 * qsizetype(listed.size()) - 1, 0);
    QString history(length + lineEnds, Qt::Uninitialized);
    QChar *out = history.data();
    const auto put = [&out](QStringView part) { out = std::copy(part.begin(), part.end(), out); };
    for (const int day : listed) {
        if (out != history.data())
            *out++ = u'\n';
        put(keys[day]);
        *out++ = u'\n';
        put(kWeight);
        put(values[day]);
        put(kUnit);
    }
    return {history, records.takenFrom};
}
