#pragma once

#include "fileaccess/FileError.h"

#include <QByteArray>

#include <optional>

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
// blocks on a FIFO, never opens a device and never reads more than maxSize bytes (TooLarge).
RegularFileContents ReadRegularFile(const QByteArray &path, qint64 maxSize);

// Reads name in folder (a descriptor) as ReadRegularFile does, only when a regular file stands at
// that very name: a link there is not followed, and is Unreadable as anything else is.
RegularFileContents ReadRegularFileNamed(int folder, const QByteArray &name, qint64 maxSize);

// Reads the open regular file from its start to its end, of expectedSize bytes when it was
// looked at; the error on a read error or past maxSize bytes.
std::optional<FileError> ReadOpenFile(int descriptor, qint64 expectedSize, qint64 maxSize,
                                      QByteArray *bytes);
