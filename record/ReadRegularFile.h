#pragma once

#include <QByteArray>

#include <sys/stat.h>

// A lifetime of daily records is under 1 MiB; anything far larger is not a record file and is
// not read whole into memory.
inline constexpr qint64 kMaxRecordFileSize = qint64(64) << 20;

struct RegularFileContents {
    enum class State {
        Missing,    // nothing at the path, not even a dangling link
        Read,       // a regular file, read whole
        Unreadable, // anything else: no permission, not a regular file, too large, a read error
    };
    State state = State::Missing;
    QByteArray bytes;
    struct stat status {}; // of the file read, for State::Read
};

// Reads the file at path (through symlinks) only when it is a regular file. Never blocks on a
// FIFO or a device and never reads more than kMaxRecordFileSize bytes. A dangling symlink is
// unreadable, not missing: it names a file that should be there.
RegularFileContents ReadRegularFile(const QByteArray &path);
