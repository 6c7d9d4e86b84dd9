#pragma once

#include <cerrno>

// Why a file could not be reached, read or replaced: the errno of the call that failed, kept
// from that call up to the message the user sees, or a cause the program finds itself.
struct FileError {
    enum class Cause {
        System,         // the errno says
        Busy,           // another copy of the program held the lock for all of the wait
        TooLarge,       // over the limit the reader sets
        ReadOnly,       // no write permission bit, which keeps even root from replacing it
        NotRegularFile, // a folder, a FIFO, a device
        UntrustedLink,  // a symlink that neither the user nor the folder's owner made
        Changed,        // something else took a name the save was using
        AccessNotKept,  // the file system would give others more access than the old file
    };
    Cause cause = Cause::System;
    int error = 0;

    // What the last failing call left in errno.
    static FileError fromErrno() { return {Cause::System, errno}; }
    static FileError of(Cause cause) { return {cause, 0}; }
};
