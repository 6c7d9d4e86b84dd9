#pragma once

#include "fileaccess/FolderEntry.h"
#include "fileaccess/LockFile.h"

#include <QByteArray>

#include <chrono>
#include <optional>

// A file found and locked against every other copy of the program that saves it, under
// whichever name, as whichever user and through whichever view of the folder, then opened anew
// so that what is read is the file as it is now.
//
// Two locks, in this order. An exclusive flock() on the folder that holds the file, waited for
// in the kernel for up to a second: copies that come through this kernel and mount queue there
// and each gets its turn as soon as the one before is done; the kernel ends a killed copy's lock
// with it. It is only a queue: anyone who may read the folder may take it, so one held longer is
// passed by, and where there is no such lock (NFS refuses an exclusive lock on a folder, which
// opens only for reading) the second lock alone serves. Then the lock file beside the file's own
// name (LockFile), which every view sees and only who may write the folder can make: it decides.
// The folder's lock is let go last, so that the next copy in the queue finds the lock file gone.
//
// Nothing of the file stays open while a copy waits, nor when the save takes its name. SMB
// through smbnetfs will not rename over an open file (EBUSY). FUSE moves an open one aside
// (.fuse_hiddenNNNN) first, which leaves the name empty for a moment to other views.
//
// Under a lock file taken over (LockFile.h), the temporaries of copies that lost the lock are
// removed (SaveTemporaries.h) before the file is opened anew.
class LockedEntry {
public:
    LockedEntry() = default;
    LockedEntry(const LockedEntry &) = delete;
    LockedEntry &operator=(const LockedEntry &) = delete;

    // The error when there is no regular file that can be read, the folder cannot take the lock
    // file or is an rclone mount beside another view (RcloneBesideAnotherView.h),
    // or another copy held the lock for all of the wait (Busy).
    std::optional<FileError> lock(const QByteArray &path, std::chrono::milliseconds wait);

    // The file locked and opened anew, or the name where nothing is yet (kind Missing).
    const FolderEntry &entry() const { return m_entry; }
    // Closes the file's descriptors, so that its name can be taken (see above), and says whether
    // no other copy has taken the lock file over in the meantime.
    bool readyToReplace();

private:
    FolderEntry m_entry;
    FileDescriptor m_queue; // the folder, open for reading, for flock()
    LockFile m_lockFile;    // released before the descriptors above are closed
};
