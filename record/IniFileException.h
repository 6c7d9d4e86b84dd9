#pragma once

#include "fileaccess/FileError.h"

#include <QString>

#include <stdexcept>

// Raised when the INI file cannot be written or, existing, cannot be read. The message names the
// path and stays the same whatever went wrong; the cause says, in a few words for the user,
// what did.
class EIniFileException : public std::runtime_error {
public:
    static EIniFileException cannotWrite(const QString &path, const FileError &error);
    static EIniFileException cannotRead(const QString &path, const FileError &error);

    const QString &cause() const { return m_cause; }

private:
    EIniFileException(const QString &path, const QString &message, const FileError &error);

    QString m_cause;
};
