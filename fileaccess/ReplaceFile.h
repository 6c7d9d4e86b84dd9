#pragma once

#include "fileaccess/FileError.h"
#include "fileaccess/LockedEntry.h"

#include <QByteArray>

#include <optional>

// Puts bytes at the name that locked found: whole or not at all, and durably.
//
// What it does:
//  1. Writes the bytes to a temporary of this save's own beside the file (SaveTemporaries.h).
//  2. Gives it the old file's owner, group, mode, ACL and extended attributes, as far as the file
//     system keeps them. It never gives anyone more than the old file did.
//  3. Syncs and closes it, and checks that its name still leads to it.
//  4. Asks locked.readyToReplace(), which closes the old file (LockedEntry.h says why).
//  5. Renames it over the old file. A first file goes only where still nothing is.
//  6. Syncs the folder.
//
// What can fail: any step, and the error says why (a full disk, a file-size limit, access that
// cannot be kept, a folder that cannot be synced). Changed: something else took the temporary's
// name, or a file appeared where a first file was to go. LockLost: readyToReplace says no, or the
// temporary is gone when its rename comes. The file at the name is then untouched. Only a failed
// sync of the folder leaves the new file in place, whole.
//
// What file systems need: a network mount may lose a rename's answer, so a rename that reports an
// error yet took effect, as the name then shows, is a save done. Debian 13's fusefat refuses a
// rename onto a closed file (EEXIST); only there is the old file opened once more, for that
// rename alone.
std::optional<FileError> ReplaceFile(LockedEntry &locked, const QByteArray &bytes);
