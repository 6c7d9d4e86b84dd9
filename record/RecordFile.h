#pragma once

#include "dates/RegionalSettings.h"

#include <QDate>
#include <QString>
#include <QStringList>

inline const QString kRecordFileName = QStringLiteral("setting.ini");
inline const QString kRecordKey = QStringLiteral("KIROKU");

// The record file in the documents folder; the bare file name when the folder is not known.
QString RecordFilePath(const QString &documentsFolder);

// Stores the weight text, exactly as typed, as the record of the day, under its date key, and
// with it the records that only the file's conflict copies hold (record/ConflictCopies.h). The
// copies are read before the save waits for its turn, which costs one listing of the folder a
// save; the lock is held for nothing but the file (record/IniFile.h). May wait kSaveWait
// (record/IniFile.h) for another copy of the program to finish its save, so the window runs it
// beside its event loop (app/KeepAliveWhileSaving.h). A failed save throws EIniFileException,
// which says why; one done gives the conflict copies whose records it wrote.
QStringList SaveRecord(const QString &recordFilePath, QDate day, const RegionalSettings &settings,
                       const QString &weightText);
