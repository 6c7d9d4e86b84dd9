#pragma once

#include <cerrno>
#include <sys/types.h>

// Why a file could not be reached, read or replaced: the errno of the call that failed, kept
// from that call up to the message the user sees, or a cause the program finds itself.
struct FileError {
    enum class Cause {
        System,            // the errno says
        Busy,              // another copy of the program held the lock for all of the wait
        TooLarge,          // over the limit the reader sets
        ReadOnly,          // no write permission bit, which keeps even root from replacing it
        NotRegularFile,    // a folder, a FIFO, a device
        UntrustedLink,     // a symlink that neither the user nor the folder's owner made
        Changed,           // something else took a name the save was using
        AccessNotKept,     // the file system would give others more access than the old file
        LockLost,          // another copy took the lock over while this one was stopped
        NotALock,          // something the program did not make stands at the lock file's name
        LockOfAnotherUser, // a lock left by another user's copy that this user cannot remove
        RcloneBesideAnotherView, // an rclone mount beside another view of its files (its header)
    };
    Cause cause = Cause::System;
    int error = 0;
    mode_t fileType = 0;     // NotALock: what stands there (S_IFDIR, S_IFIFO, ...)
    uid_t owner = uid_t(-1); // LockOfAnotherUser: whose it is

    // What the last failing call left in errno.
    static FileError fromErrno() { return {Cause::System, errno}; }
    static FileError of(Cause cause) { return {cause, 0}; }
    static FileError notALock(mode_t fileType) { return {Cause::NotALock, 0, fileType}; }
    static FileError lockOf(uid_t owner) { return {Cause::LockOfAnotherUser, 0, 0, owner}; }
};
