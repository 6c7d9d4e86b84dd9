#pragma once

#include "ini/IniText.h"
#include "record/IniFileException.h"

#include <QString>

#include <optional>

// A lifetime of daily records is under 1 MiB; anything far larger is not a record file and is
// not read whole into memory.
inline constexpr qint64 kMaxRecordFileSize = qint64(64) << 20;

// One INI file, bound to a path but touching nothing until used. The file is read at most once
// per object, so a run of lookups sees the file as it was at the first one. Only a regular
// file is read or written, through symlinks; anything else at the path is an error, as is a
// file of more than kMaxRecordFileSize bytes.
//
// A save (WriteString) goes in this order; each step either succeeds or ends the save with
// EIniFileException, and nothing before the rename in step 5 changes the file at the name:
//
//  1. Find the name (FindEntry): the folder is opened once and every later step goes through its
//     handle; symlinks are followed by the rule of OpenEntry. Not a regular file, or no folder:
//     the error.
//  2. Lock (LockedFile): the folder's flock(), waited for in the kernel for a second at most,
//     then the lock file beside the name, which every view of the folder sees, until the
//     deadline (Busy); what the program did not make at the lock file's name fails at once, and
//     so does a folder on a mount whose views cannot take turns (LateView: rclone).
//     Under the lock the temporaries of copies that lost it are removed, and the name is looked
//     at again in that folder, opened and read from that descriptor (OpenEntryAgain).
//  3. Read the whole file and splice in the one value (IniText::withValue): every other byte,
//     the encoding and the line ends stay. A file with no write bit is left alone (ReadOnly).
//  4. Write the new text to a temporary of this save's own, NAME.<16 hex digits>.tmp, give it the
//  old file's owner, group, mode, ACL and
//     attributes as far as the file system keeps them, fsync it (ReplaceFile).
//  5. Close the old file, check that the lock file is still this copy's, take the name: a
//     rename over the old file, or, where there was none, only where still nothing is; then
//     fsync the folder. The save has happened once the rename has.
//  6. Let go: the lock file is removed, then the folder's flock.
//
// Error handling: every step keeps the errno of the call that failed, or names the cause it
// found (FileError), and the exception carries it to the error box under the fixed message. A
// save killed at any point leaves the old file or the new one whole, and at most its temporary
// and NAME.lock beside it, which the next save removes or takes over. When a first file finds its
// name taken, a name changed under it, or the lock was taken over while the copy was stopped
// (LockLost), the save starts again from step 1, a few times.
class TIniFile {
public:
    // A path without a folder is taken to lie in the user's home folder.
    explicit TIniFile(const QString &path);

    // A missing file reads as empty; one that exists but cannot be read raises the error. The
    // history reads through Text(); this single lookup is what its one pass is checked against.
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue);
    void WriteString(const QString &section, const QString &key, const QString &value);
    // The file's text, read as ReadString reads it, for many lookups at once.
    const IniText &Text();

private:
    QString m_path;
    QString m_fileName;
    std::optional<IniText> m_snapshot;
};
