#pragma once

#include "record/IniFile.h"
#include "record/RecordFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The sections record_writer saves, one a save, as they stand in a new file's text:
// [PREFIX0] KIROKU=0, [PREFIX1] KIROKU=1, ...
inline QByteArray WriterSections(const QString &prefix, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += QStringLiteral("[%1%2]\nKIROKU=%2\n").arg(prefix).arg(i).toUtf8();
    return bytes;
}

// The sections a record_writer reported as failed, from its standard error ("SECTION: message").
inline QStringList FailedSections(const QByteArray &standardError)
{
    QStringList sections;
    for (const QByteArray &line : standardError.split('\n')) {
        if (!line.isEmpty())
            sections << QString::fromUtf8(line.left(line.indexOf(':')));
    }
    return sections;
}

// How many of the saves PREFIX0 .. PREFIX<count - 1> that were not reported as failed do not read
// back from the file at path.
inline int LostSaves(const QString &path, const QString &prefix, int count,
                     const QStringList &failed)
{
    TIniFile file(path);
    int lost = 0;
    for (int i = 0; i < count; ++i) {
        const QString section = prefix + QString::number(i);
        if (!failed.contains(section) &&
            file.ReadString(section, kRecordKey, QString()) != QString::number(i))
            ++lost;
    }
    return lost;
}

// Which of the sections reported as failed are in the file at path all the same: a failure that
// was not true.
inline QStringList LandedSaves(const QString &path, const QStringList &failed)
{
    TIniFile file(path);
    QStringList landed;
    for (const QString &section : failed) {
        if (!file.ReadString(section, kRecordKey, QString()).isEmpty())
            landed << section;
    }
    return landed;
}
