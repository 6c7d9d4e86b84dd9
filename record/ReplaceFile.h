#pragma once

#include <QByteArray>

#include <sys/stat.h>

// Replaces the file at path with bytes, whole or not at all: the bytes go to a temporary of a
// fixed name beside it (path + ".tmp", so that a killed save leaves at most that one, which the
// next save replaces), reach the disk, and only then take the file's name. The replacement
// gets the owner, group and mode of `old` when given. Returns false, with the file at path
// untouched and no temporary left, when any step fails or comes up short.
bool ReplaceFile(const QByteArray &path, const QByteArray &bytes, const struct stat *old);
