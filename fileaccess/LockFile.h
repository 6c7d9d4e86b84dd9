#pragma once

#include "fileaccess/FileDescriptor.h"
#include "fileaccess/FileError.h"

#include <QByteArray>

#include <chrono>
#include <optional>

// A file beside the file to be saved, NAME.lock, made with O_CREAT | O_EXCL while a copy of the
// program saves and removed after it.
//
// Why a file: it is the one lock that every view of the folder sees. A kernel's lock reaches only
// the copies that come through that kernel and that mount. A FUSE view and the folder behind it,
// two network mounts of one folder, two machines sharing it: each has its own. Making a name that
// must not exist yet is atomic on local file systems, FUSE, NFSv3 and later, SMB and SFTP alike.
//
// Taking over a left lock: the file names its holder (host, boot, process namespace, process and
// its start). One left by a killed copy of this machine is taken over at once. One left by
// another machine, or by a process that cannot be told apart, is taken over once it has stayed
// the same for kStaleAfter, longer than a save takes on a slow network mount. Before its save
// takes effect, a holder asks whether the lock is still its own (stillHeld). So a lock taken
// over by mistake costs a failed save, not a lost one. What a holder stopped after that look can
// still do is bounded by SaveTemporaries.h.
//
// What is never taken over: only what a copy of the program makes is, a regular file that holds
// a holder's line or none yet (its maker may be between making and writing it). Anything else at
// the name fails the lock at once (NotALock) and stays: a folder (earlier versions made one), a
// FIFO, a link, a file of other text. So does a lock to be taken over that is another user's in a
// sticky folder, which only that user may remove (LockOfAnotherUser, naming them).
//
// Who may lock: any user who may make files in the folder, whatever the umasks. The file is made
// readable for all, its mode set where it was made narrower; it holds no secret. Removing a file
// needs the folder's write permission, not the file's. In a sticky folder only its maker may remove
// it, as only the saved file's owner may replace that file there.
class LockFile {
public:
    static constexpr std::chrono::seconds kStaleAfter{10};

    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;

    // Takes name in folder (a descriptor that stays open while the lock is held), waiting until
    // deadline for a holder to go; the error (Busy when another copy held it all the while; at
    // once when no waiting can help) otherwise.
    std::optional<FileError> lock(int folder, const QByteArray &name,
                                  std::chrono::steady_clock::time_point deadline);
    // Whether the name still holds this copy's lock: read from the file once another copy may
    // have taken it over.
    bool stillHeld();
    // Whether this lock was taken over from a holder that is gone or was stopped, who may have
    // left a temporary of its save behind (SaveTemporaries.h).
    bool tookOver() const { return m_tookOver; }
    // Removes the file, if it is still this copy's; the destructor does it too.
    void release();

private:
    void hold(int folder, const QByteArray &name, FileDescriptor file, const QByteArray &line,
              std::chrono::nanoseconds madeAt);

    int m_folder = -1;
    FileDescriptor m_file; // the lock file, written, open until stillHeld() is asked
    QByteArray m_name;
    QByteArray m_holder;                 // what this copy wrote into the file
    std::chrono::nanoseconds m_madeAt{}; // since boot, just before the file was made
    bool m_tookOver = false;
    bool m_onNfs = false; // the holder's line is read past the client (NfsViews.h)
};
