#pragma once

#include "record/IniFileException.h"
#include "record/IniText.h"

#include <QString>

#include <optional>

// One INI file, bound to a path but touching nothing until used. The file is read at most once
// per object, so a run of lookups sees the file as it was at the first one. Only a regular
// file is read or written, through symlinks; anything else at the path is an error, as is a
// file of more than kMaxRecordFileSize bytes. A write replaces the file whole and atomically,
// under a lock shared with other copies of the program, keeps every byte of the file but the
// one value, and keeps its owner, group and mode.
class TIniFile {
public:
    // A path without a folder is taken to lie in the user's home folder.
    explicit TIniFile(const QString &path);

    // A missing file reads as empty; one that exists but cannot be read raises the error. The
    // history reads through Text(); this single lookup is what its one pass is checked against.
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue);
    void WriteString(const QString &section, const QString &key, const QString &value);
    // The file's text, read as ReadString reads it, for many lookups at once.
    const IniText &Text();

private:
    QString m_path;
    QString m_fileName;
    std::optional<IniText> m_snapshot;
};
