#pragma once

#include "record/FolderEntry.h"

#include <QByteArray>

// Replaces the regular file that entry found and opened with bytes, whole or not at all,
// and durably: the bytes go to a temporary of a fixed name beside it (its name + ".tmp", so that
// a killed save leaves at most that one, which the next save replaces), take the old file's
// owner, group, mode, ACL and extended attributes, reach the disk, and only then take the name,
// after which the folder reaches the disk too. The new file is locked (flock) from before it
// takes the name until the name has been checked after the rename, as the old one is by its
// saver. Returns false when any
// step fails or comes up short (a full disk, a file-size limit), when something else has taken the
// temporary's name, or when the folder cannot be synced; the file at the name is then untouched,
// except that a failed sync of the folder leaves the new file in place, whole.
bool ReplaceFile(const FolderEntry &entry, const QByteArray &bytes);
