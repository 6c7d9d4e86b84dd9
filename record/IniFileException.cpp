/*
 * Both factories pass the full path to the message text and to one private constructor, which
 * words the cause.
 */
#include "record/IniFileException.h"

#include "record/FailedSaveText.h"

#include <QFileInfo>

// toStdString makes what() UTF-8; the cause gets only the last path component, "b.ini" for
// "/a/b.ini".
EIniFileException::EIniFileException(const QString &message, const QString &path,
                                     const FileError &error)
    : std::runtime_error(message.toStdString())
    , m_cause(FailureCauseText(error, QFileInfo(path).fileName()))
{}

EIniFileException EIniFileException::cannotWrite(const QString &path, const FileError &error)
{
    return EIniFileException(CannotWriteText(path), path, error);
}

EIniFileException EIniFileException::cannotRead(const QString &path, const FileError &error)
{
    return EIniFileException(CannotReadText(path), path, error);
}
