#include "ReadRegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool isReadableKind(const struct stat &status)
{
    return S_ISREG(status.st_mode) && status.st_size <= kMaxRecordFileSize;
}

RegularFileContents unreadable()
{
    return {RegularFileContents::State::Unreadable, {}, {}};
}

// Reads to the end, allowing for a file that grows while it is read, up to the limit.
bool readAll(int descriptor, qint64 expectedSize, QByteArray *bytes)
{
    bytes->resize(qsizetype(expectedSize) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes->size()) {
            if (filled > kMaxRecordFileSize)
                return false;
            bytes->resize(std::min<qsizetype>(filled * 2, kMaxRecordFileSize + 1));
        }
        const qsizetype wanted = bytes->size() - filled;
        const ssize_t got = ::read(descriptor, bytes->data() + filled, size_t(wanted));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        filled += got;
        // Short at the size the file had when opened: its end, without one more read to say so.
        if (got == 0 || (got < wanted && filled >= expectedSize))
            break;
    }
    bytes->resize(filled);
    return true;
}

} // namespace

RegularFileContents ReadRegularFile(const QByteArray &path)
{
    // Without blocking, so that a FIFO cannot hold the window; what was opened is then checked.
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        struct stat link;
        const bool nothingThere =
            (errno == ENOENT || errno == ENOTDIR) && ::lstat(path.constData(), &link) != 0;
        return nothingThere ? RegularFileContents{} : unreadable();
    }
    RegularFileContents contents{RegularFileContents::State::Read, {}, {}};
    const bool read = ::fstat(descriptor, &contents.status) == 0 &&
                      isReadableKind(contents.status) &&
                      readAll(descriptor, contents.status.st_size, &contents.bytes);
    ::close(descriptor);
    return read ? contents : unreadable();
}
