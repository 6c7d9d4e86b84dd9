#pragma once

#include "record/FileError.h"

#include <QByteArray>

#include <optional>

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
    FileError error; // why it is unreadable
};

// Reads the file at path only when it is a regular file, as OpenEntry finds it. Never
// blocks on a FIFO, never opens a device and never reads more than kMaxRecordFileSize bytes.
RegularFileContents ReadRegularFile(const QByteArray &path);

// Reads the open regular file from its start to its end, of expectedSize bytes when it was
// looked at; the error on a read error or past kMaxRecordFileSize bytes.
std::optional<FileError> ReadOpenFile(int descriptor, qint64 expectedSize, QByteArray *bytes);
