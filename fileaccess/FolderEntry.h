#pragma once

#include "fileaccess/FileDescriptor.h"
#include "fileaccess/FileError.h"

#include <QByteArray>

#include <sys/stat.h>

// A user's file as a name in an opened folder. Every step after finding it goes through the
// folder's handle, so that another user who can write into a folder on the way cannot send a
// read or a save to another file once the name has been checked.
struct FolderEntry {
    enum class Kind {
        RegularFile,
        Missing,  // nothing at the name, not even a dangling link
        Unusable, // anything else, as error says: no such folder, a link not to be followed, ...
    };
    Kind kind = Kind::Unusable;
    FileError error;          // why it is unusable
    FileDescriptor folder;    // O_PATH
    QByteArray name;          // a single name within the folder
    FileDescriptor file;      // the regular file, open for reading
    struct stat status {};    // of the regular file
    bool throughLink = false; // the name is a link's target
};

// Finds what path names and, when it is a regular file, opens it for reading without blocking.
// A symlink at the last step is followed by the rule the kernel applies in sticky world-writable
// folders, here applied everywhere:
//
//   link's owner                      folder's owner          followed?
//   the user who runs the program     anyone                  yes
//   anyone else                       the link's owner        yes
//   anyone else                       anyone else             no (UntrustedLink)
//
// and at most 40 links in a row (ELOOP). What a name leads to is looked at before it is opened,
// so that a device is never opened; a file replaced in between, by another copy's save, is
// looked for again.
FolderEntry OpenEntry(const QByteArray &path);

// What OpenEntry finds, with nothing opened but the folder: a save's look before it waits for
// its turn, which holds nothing of the file open meanwhile.
FolderEntry FindEntry(const QByteArray &path);

// Looks at the entry's name once more, in the folder already found, and opens it as OpenEntry
// does: what the name holds now, the file, nothing (Missing, unless the name is a link's target),
// or Unusable (Changed where a link stands now). The path to the folder is not looked up again.
// On NFS, a file that the server names no more is not taken: the folder is read anew first
// (NfsViews.h).
void OpenEntryAgain(FolderEntry &entry);

// Whether name, in the folder, still leads to the file described by status (not followed). A
// match proves the same file only while the caller holds it by a descriptor (O_PATH will do):
// once it is gone its number may be given to the next file made.
bool StillNames(int folder, const QByteArray &name, const struct stat &status);
