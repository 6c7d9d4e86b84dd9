/*
 * Reads a regular file whole into memory or says why not. ReadRegularFile() lets OpenEntry()
 * classify and open the path, then passes the descriptor and the size found there to
 * ReadOpenFile(), which fills the caller's array.
 */
#include "record/ReadRegularFile.h"

#include "record/FolderEntry.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

// Allows for a file that grows while it is read, up to the limit.
std::optional<FileError> ReadOpenFile(int descriptor, qint64 expectedSize, QByteArray *bytes)
{
    const FileError tooLarge = FileError::of(FileError::Cause::TooLarge);
    if (expectedSize > kMaxRecordFileSize)
        return tooLarge;
    // The spare byte lets one read show the end: for 100 bytes expected, 100 of 101 arrive and the
    // loop stops.
    bytes->resize(qsizetype(expectedSize) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes->size()) {
            if (filled > kMaxRecordFileSize)
                return tooLarge;
            // Capped one byte above the limit, so that a full buffer of that size proves the file
            // too large.
            bytes->resize(std::min<qsizetype>(filled * 2, kMaxRecordFileSize + 1));
        }
        const qsizetype wanted = bytes->size() - filled;
        const ssize_t got = ::pread(descriptor, bytes->data() + filled, size_t(wanted), filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return FileError::fromErrno();
        filled += got;
        // Short at the size the file had when looked at: its end, without one more read.
        if (got == 0 || (got < wanted && filled >= expectedSize))
            break;
    }
    bytes->resize(filled);
    return std::nullopt;
}

RegularFileContents ReadRegularFile(const QByteArray &path)
{
    const FolderEntry entry = OpenEntry(path);
    if (entry.kind == FolderEntry::Kind::Missing)
        return {};
    // Unreadable until the read succeeds, so each early exit keeps an error.
    RegularFileContents contents{RegularFileContents::State::Unreadable, {}, entry.error};
    if (entry.kind != FolderEntry::Kind::RegularFile)
        return contents;
    if (const auto error = ReadOpenFile(entry.file.get(), entry.status.st_size, &contents.bytes))
        contents.error = *error;
    else
        contents.state = RegularFileContents::State::Read;
    return contents;
}
