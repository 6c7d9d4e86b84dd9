/*
 * Builds the record file's path and saves a day's weight there, a callback merging the conflict
 * copies' records into the text on its way through WriteString.
 */
#include "record/RecordFile.h"

#include "dates/DateKey.h"
#include "record/ConflictCopies.h"
#include "record/IniFile.h"

QString RecordFilePath(const QString &documentsFolder)
{
    // Without this case the last return would give "/setting.ini", in the root folder.
    if (documentsFolder.isEmpty())
        return kRecordFileName;
    if (documentsFolder.endsWith(u'/'))
        return documentsFolder + kRecordFileName;
    return documentsFolder + u'/' + kRecordFileName;
}

QStringList SaveRecord(const QString &recordFilePath, QDate day, const RegionalSettings &settings,
                       const QString &weightText)
{
    const std::vector<ConflictCopy> copies = ReadConflictCopies(recordFilePath);
    QStringList takenFrom;
    TIniFile(recordFilePath)
        .WriteString(DateKey(day, settings), kRecordKey, weightText, [&](QByteArray text) {
            RecordsWithCopies records = WithRecordsOfCopies(std::move(text), copies);
            takenFrom = records.takenFrom;
            // A member is not moved implicitly on return; without std::move the bytes would be
            // copied.
            return std::move(records.bytes);
        });
    return takenFrom;
}
