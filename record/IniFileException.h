#pragma once

#include "fileaccess/FileError.h"

#include <QString>

#include <stdexcept>

// Raised when the INI file cannot be written or, existing, cannot be read. Its message and cause
// are the user's words (record/FailedSaveText.h).
class EIniFileException : public std::runtime_error {
public:
    static EIniFileException cannotWrite(const QString &path, const FileError &error);
    static EIniFileException cannotRead(const QString &path, const FileError &error);

    const QString &cause() const { return m_cause; }

private:
    EIniFileException(const QString &message, const QString &path, const FileError &error);

    QString m_cause;
};
