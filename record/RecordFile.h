#pragma once

#include <QString>

inline const QString kRecordFileName = QStringLiteral("setting.ini");
inline const QString kRecordKey = QStringLiteral("KIROKU");

// The record file in the documents folder; the bare file name when the folder is not known.
QString RecordFilePath(const QString &documentsFolder);

// Stores the weight text, exactly as typed, as the record of the day named by dateKey.
void SaveRecord(const QString &recordFilePath, const QString &dateKey, const QString &weightText);
