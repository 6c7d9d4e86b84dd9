/*
 * Reads a regular file whole into memory, or fails once it passes a limit. Both ways in, by path
 * and by name in a folder, hand a FolderEntry to contentsOf, which turns its kind into a state and
 * leaves the reading to ReadOpenFile.
 */
#include "fileaccess/ReadRegularFile.h"

#include "fileaccess/FolderEntry.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Allows for a file that grows while it is read, up to the limit.
std::optional<FileError> ReadOpenFile(int descriptor, qint64 expectedSize, qint64 maxSize,
                                      QByteArray *bytes)
{
    const FileError tooLarge = FileError::of(FileError::Cause::TooLarge);
    if (expectedSize > maxSize)
        return tooLarge;
    // One byte to spare, so that an unchanged file ends the loop in one read: 100 bytes come up
    // short in a buffer of 101.
    bytes->resize(qsizetype(expectedSize) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes->size()) {
            if (filled > maxSize)
                return tooLarge;
            // One byte past the limit is enough to tell: with 100 expected and 150 allowed, 101
            // grows to 151, and filling that gives TooLarge.
            bytes->resize(std::min<qsizetype>(filled * 2, maxSize + 1));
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

namespace {

RegularFileContents contentsOf(const FolderEntry &entry, qint64 maxSize)
{
    if (entry.kind == FolderEntry::Kind::Missing)
        return {};
    // A failure until the read succeeds: bytes counts only when state is Read, as a failed read
    // may leave its buffer there.
    RegularFileContents contents{RegularFileContents::State::Unreadable, {}, entry.error};
    if (entry.kind != FolderEntry::Kind::RegularFile)
        return contents;
    if (const auto error =
            ReadOpenFile(entry.file.get(), entry.status.st_size, maxSize, &contents.bytes))
        contents.error = *error;
    else
        contents.state = RegularFileContents::State::Read;
    return contents;
}

} // namespace

RegularFileContents ReadRegularFile(const QByteArray &path, qint64 maxSize)
{
    return contentsOf(OpenEntry(path), maxSize);
}

RegularFileContents ReadRegularFileNamed(int folder, const QByteArray &name, qint64 maxSize)
{
    FolderEntry entry;
    // The entry closes the folder it holds, so it gets a duplicate and the caller's descriptor
    // stays open.
    entry.folder = FileDescriptor(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!entry.folder.isOpen())
        return {RegularFileContents::State::Unreadable, {}, FileError::fromErrno()};
    entry.name = name;
    OpenEntryAgain(entry); // looks at the name itself, not at where a link there leads
    return contentsOf(entry, maxSize);
}
