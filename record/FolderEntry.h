#pragma once

#include "FileDescriptor.h"

#include <QByteArray>

#include <sys/stat.h>

// The record file as a name in an opened folder. Every step after finding it goes through the
// folder's handle, so that another user who can write into a folder on the way cannot send a
// read or a save to another file once the name has been checked.
struct FolderEntry {
    enum class Kind {
        RegularFile,
        Missing,  // nothing at the name, not even a dangling link
        Unusable, // anything else: no such folder, a link not to be followed, a device, ...
    };
    Kind kind = Kind::Unusable;
    FileDescriptor folder; // O_PATH
    QByteArray name;       // a single name within the folder
    struct stat status {}; // of the regular file, not followed
};

// Finds what path names. A symlink at the last step is followed only when it belongs to the user
// who runs the program or to the owner of the folder that holds it: the rule the kernel applies in
// sticky world-writable folders, here applied everywhere. Nothing is opened but folders.
FolderEntry FindEntry(const QByteArray &path);

// Opens the regular file that entry found, for reading and never blocking; fails unless what
// the name leads to now is still that file, so that a device swapped in is never read.
FileDescriptor OpenFoundFile(const FolderEntry &entry);

// Whether name, in the folder, still leads to the file described by status (not followed).
bool StillNames(int folder, const QByteArray &name, const struct stat &status);
