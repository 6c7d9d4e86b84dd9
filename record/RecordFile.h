#pragma once

#include "dates/RegionalSettings.h"

#include <QDate>
#include <QString>

inline const QString kRecordFileName = QStringLiteral("setting.ini");
inline const QString kRecordKey = QStringLiteral("KIROKU");

// The record file in the documents folder; the bare file name when the folder is not known.
QString RecordFilePath(const QString &documentsFolder);

// Stores the weight text, exactly as typed, as the record of the day, under its date key. May
// wait up to 15 s for another copy of the program to finish its save (record/IniFile.h), so the
// window runs it beside its event loop (app/KeepAliveWhileSaving.h). A failed save throws
// EIniFileException, which says why.
void SaveRecord(const QString &recordFilePath, QDate day, const RegionalSettings &settings,
                const QString &weightText);
