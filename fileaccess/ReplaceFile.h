#pragma once

#include "fileaccess/FileError.h"
#include "fileaccess/LockedEntry.h"

#include <QByteArray>

#include <optional>

// Puts bytes at the name that locked found, whole or not at all, and durably: the bytes go to a
// temporary beside it of this save's own (NewTemporaryName, which the next holder of the lock
// removes when this save is killed or stopped), take the old file's owner, group, mode, ACL and
// extended attributes as far as the file system keeps them (never giving anyone more than the
// old file did), reach the disk, and only then take the name, after which the folder reaches the
// disk too. Where locked found a regular file, that file is replaced; where it found nothing, the
// new file goes only where still nothing is. locked.readyToReplace() is asked just before the name
// is taken and by then closes every descriptor of the old file: SMB through smbnetfs will not
// rename over an open file (EBUSY), and FUSE moves an open one aside (.fuse_hiddenNNNN) first,
// leaving the name empty for a moment to other views. Only where the rename onto the closed file is
// refused (EEXIST: Debian 13's fusefat) is the old file opened once more, for that rename alone.
// Fails, saying why, when any step fails or comes up short (a full disk, a file-size limit), when
// the old file's access cannot be kept, when the folder cannot be synced, (Changed) when
// something else has taken the temporary's name or a file has appeared where a first file was to
// go, and (LockLost) when readyToReplace says no or the temporary is gone when its rename comes;
// the file at the name is then untouched, except that a failed sync of the folder leaves the new
// file in place, whole. A rename that reports an error yet took effect (a network mount that lost
// the answer), as the name then shows, is a save done.
std::optional<FileError> ReplaceFile(LockedEntry &locked, const QByteArray &bytes);
