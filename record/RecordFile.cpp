#include "record/RecordFile.h"

#include "record/IniFile.h"

QString RecordFilePath(const QString &documentsFolder)
{
    if (documentsFolder.isEmpty())
        return kRecordFileName;
    if (documentsFolder.endsWith(u'/'))
        return documentsFolder + kRecordFileName;
    return documentsFolder + u'/' + kRecordFileName;
}

void SaveRecord(const QString &recordFilePath, const QString &dateKey, const QString &weightText)
{
    TIniFile(recordFilePath).WriteString(dateKey, kRecordKey, weightText);
}
