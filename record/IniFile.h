#pragma once

#include "IniText.h"

#include <QString>

#include <optional>
#include <stdexcept>

// Raised when the INI file cannot be written; the message names the path.
class EIniFileException : public std::runtime_error {
public:
    explicit EIniFileException(const QString &path);
};

// One INI file, bound to a path but touching nothing until used. The file is read at most once
// per object, so a run of lookups sees the file as it was at the first one. A write replaces
// the file whole and atomically, under a lock shared with other copies of the program, and
// keeps every byte of the file but the one value.
class TIniFile {
public:
    // A path without a folder is taken to lie in the user's home folder.
    explicit TIniFile(const QString &path);

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue);
    void WriteString(const QString &section, const QString &key, const QString &value);

private:
    QString m_path;
    QString m_fileName;
    std::optional<IniText> m_snapshot;
};
