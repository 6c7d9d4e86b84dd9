/*
 * Builds the record file's path and writes a day's weight text into it through TIniFile.
 */
#include "record/RecordFile.h"

#include "dates/DateKey.h"
#include "record/IniFile.h"

QString RecordFilePath(const QString &documentsFolder)
{
    if (documentsFolder.isEmpty())
        return kRecordFileName;
    // Avoids a doubled slash: "/" gives "/setting.ini".
    if (documentsFolder.endsWith(u'/'))
        return documentsFolder + kRecordFileName;
    return documentsFolder + u'/' + kRecordFileName;
}

void SaveRecord(const QString &recordFilePath, QDate day, const RegionalSettings &settings,
                const QString &weightText)
{
    TIniFile(recordFilePath).WriteString(DateKey(day, settings), kRecordKey, weightText);
}
