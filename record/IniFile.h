#pragma once

#include "ini/IniText.h"
#include "record/IniFileException.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// A lifetime of daily records is under 1 MiB; anything far larger is not a record file and is
// not read whole into memory.
inline constexpr qint64 kMaxRecordFileSize = qint64(64) << 20;
// How long a save waits for another copy's: long enough for a save on a slow network mount,
// short enough that a hung one does not freeze the window for long.
inline constexpr std::chrono::milliseconds kSaveWait(15000);

// One INI file, bound to a path but touching nothing until used. The file is read at most once
// per object, so a run of lookups sees the file as it was at the first one. Only a regular
// file is read or written, through symlinks; anything else at the path is an error, as is a
// file of more than kMaxRecordFileSize bytes.
//
// A save (WriteString) goes in this order; each step either succeeds or ends the save with
// EIniFileException, and nothing before the rename changes the file at the name. Each step's
// own rules stand once, in the header named:
//
//  1. Find the name (FindEntry, fileaccess/FolderEntry.h).
//  2. Lock it and open it anew (LockedEntry::lock, fileaccess/LockedEntry.h).
//  3. Read the whole file and splice in the one value (IniText::withValue, ini/IniText.h), then
//     make the caller's further changes (moreChanges), which read nothing: what they need is read
//     before step 1, so that the lock is held no longer for it. A file with no write bit is left
//     alone (ReadOnly).
//  4. Put the new text in its place (ReplaceFile, fileaccess/ReplaceFile.h), which asks
//     LockedEntry::readyToReplace just before it takes the name. The save has happened once the
//     rename has.
//  5. Let go (LockedEntry's destructor).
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
    // Changes to the whole text that a save makes after the value is set.
    using MoreChanges = std::function<QByteArray(QByteArray)>;
    void WriteString(const QString &section, const QString &key, const QString &value,
                     const MoreChanges &moreChanges = {});
    // The file's text, read as ReadString reads it, for many lookups at once.
    const IniText &Text();
    // The path as it is opened: a bare name within the home folder.
    const QString &FileName() const { return m_fileName; }

private:
    QString m_path;
    QString m_fileName;
    std::optional<IniText> m_snapshot;
};
