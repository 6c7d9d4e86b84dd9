#pragma once

#include "fileaccess/FileError.h"

#include <QString>

// The user's words for a save or a read of the record file that failed. The message names the
// path and stays the same whatever went wrong; the cause says, in a few words, what did.
QString CannotWriteText(const QString &path);
QString CannotReadText(const QString &path);
// What the user can act on: the system's reason in their words, its errno name where no plainer
// word fits. lockedName is the file's name, which its lock file's name starts with.
QString FailureCauseText(const FileError &error, const QString &lockedName);
