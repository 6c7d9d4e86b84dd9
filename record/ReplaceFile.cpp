#include "ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool writeAll(int descriptor, const QByteArray &bytes)
{
    const char *next = bytes.constData();
    for (qsizetype left = bytes.size(); left > 0;) {
        const ssize_t written = ::write(descriptor, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= written;
    }
    return true;
}

// Owner and group first: changing them may clear the set-id bits that the mode then restores.
bool takeOwnerAndMode(int descriptor, const struct stat &old)
{
    struct stat created;
    if (::fstat(descriptor, &created) != 0)
        return false;
    if ((created.st_uid != old.st_uid || created.st_gid != old.st_gid) &&
        ::fchown(descriptor, old.st_uid, old.st_gid) != 0)
        return false;
    return ::fchmod(descriptor, old.st_mode & 07777) == 0;
}

} // namespace

bool ReplaceFile(const QByteArray &path, const QByteArray &bytes, const struct stat *old)
{
    const QByteArray temporary = path + ".tmp";
    // Left by a killed save, or planted: whatever it is, it is not followed.
    if (::unlink(temporary.constData()) != 0 && errno != ENOENT)
        return false;
    const int descriptor =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               old ? 0600 : 0666);
    if (descriptor < 0)
        return false;

    bool written = writeAll(descriptor, bytes) && (!old || takeOwnerAndMode(descriptor, *old)) &&
                   ::fsync(descriptor) == 0;
    written = ::close(descriptor) == 0 && written;
    if (written && ::rename(temporary.constData(), path.constData()) == 0)
        return true;
    ::unlink(temporary.constData());
    return false;
}
