#pragma once

#include <QByteArray>
#include <QString>

// The sections record_writer saves, one a save, as they stand in a new file's text:
// [PREFIX0] KIROKU=0, [PREFIX1] KIROKU=1, ...
inline QByteArray WriterSections(const QString &prefix, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += QStringLiteral("[%1%2]\nKIROKU=%2\n").arg(prefix).arg(i).toUtf8();
    return bytes;
}
