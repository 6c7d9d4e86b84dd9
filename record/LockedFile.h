#pragma once

#include "record/FolderEntry.h"
#include "record/LockFile.h"

#include <QByteArray>

#include <chrono>
#include <optional>

// The record file found and locked against every other copy of the program that saves it, under
// whichever name, as whichever user and through whichever view of the folder, then opened anew
// so that what is read is the file as it is now.
//
// Two locks, in this order. An exclusive flock() on the folder that holds the file, waited for
// in the kernel: copies that come through this kernel and mount queue there and each gets its
// turn as soon as the one before is done; the kernel ends a killed copy's lock with it; where
// there is no such lock (NFS refuses an exclusive lock on a folder, which opens only for
// reading) the second lock alone serves. Then the lock file beside the file's own name
// (LockFile), which every view sees. The folder's lock is let go last, so that the next copy in
// the queue finds the lock file gone.
class LockedFile {
public:
    LockedFile() = default;
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;

    // The error when there is no regular file that can be read, the folder cannot take the lock
    // file, or another copy held the lock for all of the wait (Busy).
    std::optional<FileError> lock(const QByteArray &path, std::chrono::milliseconds wait);

    // The file locked and opened anew, or the name where nothing is yet (kind Missing).
    const FolderEntry &entry() const { return m_entry; }
    // Closes the file's descriptors, so that its name can be taken on every file system, and says
    // whether no other copy has taken the lock file over in the meantime.
    bool readyToReplace();

private:
    FolderEntry m_entry;
    FileDescriptor m_queue; // the folder, open for reading, for flock()
    LockFile m_lockFile;    // released before the descriptors above are closed
};
