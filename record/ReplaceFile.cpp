#include "record/ReplaceFile.h"

#include <acl/libacl.h>
#include <attr/libattr.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A shell's "ulimit -f" leaves SIGXFSZ to kill the program at the limit; ignored, the write
// fails with EFBIG and the save with it, like one on a full disk.
void reportFileSizeLimitsAsErrors()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGXFSZ, SIG_IGN);
    });
}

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

// Owner and group first: changing them may clear the set-id bits. The ACL copy sets the
// permission bits (from the ACL's mask, where it has one) but not the set-id bits, which the
// mode then restores; the extended attributes follow, ACLs left out, as cp -a copies them.
bool takeAccessOf(int old, int descriptor)
{
    struct stat oldStatus, created;
    if (::fstat(old, &oldStatus) != 0 || ::fstat(descriptor, &created) != 0)
        return false;
    if ((created.st_uid != oldStatus.st_uid || created.st_gid != oldStatus.st_gid) &&
        ::fchown(descriptor, oldStatus.st_uid, oldStatus.st_gid) != 0)
        return false;
    return ::perm_copy_fd(nullptr, old, nullptr, descriptor, nullptr) == 0 &&
           ::fchmod(descriptor, oldStatus.st_mode & 07777) == 0 &&
           ::attr_copy_fd(nullptr, old, nullptr, descriptor, nullptr, nullptr) == 0;
}

// Some file systems cannot sync a folder and say so; their renames are as durable as they get.
bool syncFolder(int folder)
{
    return ::fsync(folder) == 0 || errno == EINVAL;
}

} // namespace

bool ReplaceFile(const FolderEntry &entry, const QByteArray &bytes)
{
    reportFileSizeLimitsAsErrors();
    const int folder = entry.folder.get();
    const FileDescriptor syncable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!syncable.isOpen())
        return false;

    const QByteArray temporary = entry.name + ".tmp";
    // Left by a killed save, or planted: whatever it is, it is not followed.
    if (::unlinkat(folder, temporary.constData(), 0) != 0 && errno != ENOENT)
        return false;
    FileDescriptor file(::openat(folder, temporary.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isOpen())
        return false;
    struct stat made {};
    // Another user who can write into the folder may have put something else at the
    // temporary's name: that is neither removed nor renamed into place.
    const auto failed = [&] {
        if (StillNames(folder, temporary, made))
            ::unlinkat(folder, temporary.constData(), 0);
        return false;
    };
    if (::fstat(file.get(), &made) != 0)
        return ::unlinkat(folder, temporary.constData(), 0), false;
    // Held open while the names are checked against it, and locked before it takes the name, so
    // that a copy that opens it there waits until this save has looked at the name afterwards:
    // that copy's own save would otherwise look like a swap.
    FileDescriptor lockUntilChecked(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    if (!lockUntilChecked.isOpen() || ::flock(lockUntilChecked.get(), LOCK_EX | LOCK_NB) != 0)
        return failed();
    const bool written = writeAll(file.get(), bytes) &&
                         takeAccessOf(entry.file.get(), file.get()) && ::fsync(file.get()) == 0;
    if (!file.close() || !written || !StillNames(folder, temporary, made) ||
        ::renameat(folder, temporary.constData(), folder, entry.name.constData()) != 0)
        return failed();
    // A swap made during the rename shows in the name afterwards.
    if (!StillNames(folder, entry.name, made))
        return false;
    lockUntilChecked = FileDescriptor(); // the next copy need not wait for the folder's sync
    return syncFolder(syncable.get());
}
