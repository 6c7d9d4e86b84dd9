#include "fileaccess/ReplaceFile.h"

#include "fileaccess/ReadRegularFile.h"
#include "fileaccess/RetryWhileBusy.h"
#include "fileaccess/SaveTemporaries.h"

#include <QList>

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/limits.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>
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
        if (written == 0)
            errno = ENOSPC; // a write that takes nothing: no room left
        if (written <= 0)
            return false;
        next += written;
        left -= written;
    }
    return true;
}

// What the old file's file system shows of who may do what with it, asked of the file itself
// rather than judged from the errors of calls that may fail for other reasons too.
struct OldAccess {
    int file = -1;
    struct stat status {};
    bool hasAcl = false;
    bool aclMayBeHidden = true; // no listing shows that the file system keeps attributes
    bool hasOtherAttributes = false;
};

// The ACL is asked for first: a file system that refuses it (EOPNOTSUPP) is not asked for a
// listing, which on SMB through smbnetfs fails with EIO and leaves the share answering EIO to
// every call for seconds. Where the ACL is merely absent (ENODATA, also what FUSE answers for
// any file system of its own), a listing that works shows that the file system keeps attributes,
// and which; one that fails (EOPNOTSUPP on FAT, exFAT, SMB through gvfs, sshfs) shows nothing.
bool probeAccess(int old, OldAccess *access)
{
    access->file = old;
    if (::fstat(old, &access->status) != 0)
        return false;
    const ssize_t aclSize = ::fgetxattr(old, "system.posix_acl_access", nullptr, 0);
    if (aclSize < 0 && errno != ENODATA)
        return true;
    access->hasAcl = aclSize > 0;
    // The kernel's limit for a list of names, so that one call always does.
    QByteArray names(XATTR_LIST_MAX, Qt::Uninitialized);
    const ssize_t size = ::flistxattr(old, names.data(), size_t(names.size()));
    if (size < 0)
        return !access->hasAcl;
    access->aclMayBeHidden = false;
    for (const QByteArray &name : names.left(size).split('\0')) {
        if (!name.isEmpty() && name != "system.posix_acl_access")
            access->hasOtherAttributes = true;
    }
    return true;
}

// Where no ACL can be seen, the group bits of a mode may be the mask of one that the file system
// keeps out of sight (a server's file through sshfs): as a plain mode they would give the owning
// group what the mask allowed a named user. The group keeps only what all others may do too.
mode_t withoutUnseenAclMask(mode_t mode)
{
    return mode & ~(S_IRWXG & ~((mode & S_IRWXO) << 3));
}

// Whether the file allows no one more than the mode, as far as its file system shows modes.
bool noWiderThan(int descriptor, mode_t mode)
{
    struct stat status;
    return ::fstat(descriptor, &status) == 0 && (status.st_mode & ~mode & 07777) == 0;
}

// The mode the replacement is to have: the old file's, where no ACL's mask may hide in its group
// bits.
mode_t modeToKeep(const OldAccess &old)
{
    const mode_t mode = old.status.st_mode & 07777;
    return old.aclMayBeHidden ? withoutUnseenAclMask(mode) : mode;
}

bool sameOwnerAndGroup(const struct stat &a, const struct stat &b)
{
    return a.st_uid == b.st_uid && a.st_gid == b.st_gid;
}

// Owner and group first: changing them may clear the set-id bits. The ACL copy sets the
// permission bits (from the ACL's mask, where it has one) but not the set-id bits, which the
// mode then restores; the extended attributes follow, ACLs left out, as cp -a copies them. A file
// system that keeps no modes refuses the mode (ENOSYS on FAT through FUSE, EOPNOTSUPP on SMB
// through gvfs) and shows the same mode for every file: the save goes on as long as that gives no
// one more than the old file did. created is the new file's status as taken right after it was
// made: writing it changes neither its owner, its group nor its mode, so they are not asked for
// again, and a mode it was made with already is not set again.
std::optional<FileError> takeAccessOf(const OldAccess &old, int descriptor,
                                      const struct stat &created)
{
    if (!sameOwnerAndGroup(created, old.status) &&
        ::fchown(descriptor, old.status.st_uid, old.status.st_gid) != 0)
        return FileError::fromErrno();
    const mode_t mode = modeToKeep(old);
    if (old.hasAcl && ::perm_copy_fd(nullptr, old.file, nullptr, descriptor, nullptr) != 0)
        return FileError::fromErrno();
    const bool hasMode =
        !old.hasAcl && sameOwnerAndGroup(created, old.status) && (created.st_mode & 07777) == mode;
    if (!hasMode && ::fchmod(descriptor, mode) != 0 && !noWiderThan(descriptor, old.status.st_mode))
        return FileError::of(FileError::Cause::AccessNotKept);
    if (old.hasOtherAttributes &&
        ::attr_copy_fd(nullptr, old.file, nullptr, descriptor, nullptr, nullptr) != 0)
        return FileError::fromErrno();
    return std::nullopt;
}

// Removes the temporary only while its name still leads to this save's file: another user who can
// write into the folder may have put something else there, which is left alone.
void removeOwnTemporary(int folder, const QByteArray &temporary, const struct stat &made)
{
    if (StillNames(folder, temporary, made))
        ::unlinkat(folder, temporary.constData(), 0);
}

// The temporary by a descriptor that keeps its number taken, or none when its name leads
// elsewhere already. Asked while the written file is open, when a match proves the same file.
FileDescriptor holdTemporary(int folder, const QByteArray &temporary, const struct stat &made)
{
    FileDescriptor held(::openat(folder, temporary.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (held.isOpen() && (::fstat(held.get(), &status) != 0 || status.st_dev != made.st_dev ||
                          status.st_ino != made.st_ino))
        return FileDescriptor();
    return held;
}

// Makes the temporary. A first file takes the umask and the folder's default ACL, as any new file
// does. A replacement without an ACL is made with the mode it is to keep, which then needs no call
// of its own; one with an ACL to copy is made closed to others (0600) until it has the old file's
// access, and so is one that came out with another owner or group than the old file (root saving
// a user's file, a folder whose group new files take): removed and made again before anything is
// written into it.
FileDescriptor makeTemporary(int folder, const QByteArray &temporary, const OldAccess *old,
                             struct stat *made)
{
    const auto make = [&](mode_t mode) {
        FileDescriptor file(::openat(folder, temporary.constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (file.isOpen() && ::fstat(file.get(), made) != 0) {
            const int error = errno;
            ::unlinkat(folder, temporary.constData(), 0);
            errno = error;
            return FileDescriptor();
        }
        return file;
    };
    if (!old)
        return make(0666);
    if (old->hasAcl)
        return make(0600);
    FileDescriptor file = make(modeToKeep(*old) & 0777);
    if (!file.isOpen() || sameOwnerAndGroup(*made, old->status))
        return file;
    removeOwnTemporary(folder, temporary, *made);
    file = FileDescriptor();
    return make(0600);
}

bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// Puts the new file where nothing is, never over a file that has appeared meanwhile: renameat2()
// where the file system offers RENAME_NOREPLACE, else a second name and the first one removed.
// Where there are no hard links either (FAT, exFAT, SMB, rclone), the name is looked at once more
// and the file renamed: the caller's lock file keeps every copy of the program from making the
// name meanwhile.
std::optional<FileError> placeWhereNothingIs(int folder, const QByteArray &temporary,
                                             const QByteArray &name)
{
    const FileError taken = FileError::of(FileError::Cause::Changed);
    if (RetryWhileBusy([&] {
            return ::renameat2(folder, temporary.constData(), folder, name.constData(),
                               RENAME_NOREPLACE);
        }) == 0)
        return std::nullopt;
    if (errno == EEXIST)
        return taken;
    if (!unsupported(errno))
        return FileError::fromErrno();
    if (::linkat(folder, temporary.constData(), folder, name.constData(), 0) == 0) {
        ::unlinkat(folder, temporary.constData(), 0);
        return std::nullopt;
    }
    if (errno == EEXIST)
        return taken;
    if (!unsupported(errno) && errno != EPERM)
        return FileError::fromErrno();
    struct stat named;
    if (::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0)
        return taken;
    if (errno != ENOENT || RetryWhileBusy([&] {
                               return ::renameat(folder, temporary.constData(), folder,
                                                 name.constData());
                           }) != 0)
        return FileError::fromErrno();
    return std::nullopt;
}

// Renames the new file over the old one. Debian 13's fusefat will not rename onto a closed file
// (EEXIST), while FUSE moves an open target aside first (.fuse_hiddenNNNN, removed once it is
// closed): held open for the rename, the old file makes way.
std::optional<FileError> renameOver(int folder, const QByteArray &temporary, const QByteArray &name)
{
    const auto rename = [&]() -> std::optional<FileError> {
        if (RetryWhileBusy([&] {
                return ::renameat(folder, temporary.constData(), folder, name.constData());
            }) == 0)
            return std::nullopt;
        return FileError::fromErrno();
    };
    const std::optional<FileError> refused = rename();
    if (!refused || refused->error != EEXIST)
        return refused;
    const FileDescriptor old(
        ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!old.isOpen())
        return refused;
    return rename();
}

// Whether the temporary is gone from a folder that is still there: a copy that took the lock over
// while this one was stopped has removed it (RemoveTemporaries).
bool lostTemporary(int folder, const QByteArray &temporary)
{
    struct stat status;
    return ::fstatat(folder, temporary.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 &&
           errno == ENOENT && ::fstat(folder, &status) == 0;
}

// Whether the temporary has taken the name: the name leads to it, or, where the number differs,
// the temporary is gone and the name holds a regular file of exactly its bytes. rclone numbers a
// file by its path, so the file renamed into place there has a new number.
bool tookName(int folder, const QByteArray &temporary, const QByteArray &name,
              const struct stat &made, const QByteArray &bytes)
{
    if (StillNames(folder, name, made))
        return true;
    struct stat status;
    if (::fstatat(folder, temporary.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 ||
        errno != ENOENT)
        return false;
    const FileDescriptor named(
        ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    QByteArray read;
    return named.isOpen() && ::fstat(named.get(), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_size == bytes.size() &&
           !ReadOpenFile(named.get(), status.st_size, status.st_size, &read) && read == bytes;
}

// Some file systems cannot sync a folder and say so; their renames are as durable as they get.
bool syncFolder(int folder)
{
    return ::fsync(folder) == 0 || errno == EINVAL;
}

} // namespace

std::optional<FileError> ReplaceFile(LockedEntry &locked, const QByteArray &bytes)
{
    const FolderEntry &entry = locked.entry();
    reportFileSizeLimitsAsErrors();
    const int folder = entry.folder.get();
    const bool replacing = entry.kind == FolderEntry::Kind::RegularFile;
    OldAccess old;
    // Asked before anything is made, so that a file system that the asking upsets is left with
    // nothing of this save in it.
    if (replacing && !probeAccess(entry.file.get(), &old))
        return FileError::fromErrno();
    const FileDescriptor syncable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!syncable.isOpen())
        return FileError::fromErrno();

    const QByteArray temporary = NewTemporaryName(entry.name);
    struct stat made {};
    FileDescriptor file = makeTemporary(folder, temporary, replacing ? &old : nullptr, &made);
    if (!file.isOpen())
        return FileError::fromErrno();
    const auto failed = [&](FileError error) {
        removeOwnTemporary(folder, temporary, made);
        return error;
    };
    if (!writeAll(file.get(), bytes))
        return failed(FileError::fromErrno());
    if (replacing) {
        if (const auto notKept = takeAccessOf(old, file.get(), made))
            return failed(*notKept);
    }
    if (::fsync(file.get()) != 0)
        return failed(FileError::fromErrno());
    // Held until the save returns, so that the temporary's number stays its own once it is
    // closed: a file made at its name after a removal could otherwise get that number and pass
    // for it. O_PATH opens nothing that a file system sees, so smbnetfs still renames it.
    const FileDescriptor held = holdTemporary(folder, temporary, made);
    if (!held.isOpen())
        return failed(FileError::of(FileError::Cause::Changed));
    if (!file.close())
        return failed(FileError::fromErrno());
    // Another user who can write into the folder may have put something else at the
    // temporary's name: that is not renamed into place. Through smbnetfs this look also keeps
    // the rename behind the temporary's close.
    if (!StillNames(folder, temporary, made))
        return failed(FileError::of(FileError::Cause::Changed));
    if (!locked.readyToReplace())
        return failed(FileError::of(FileError::Cause::LockLost));
    const std::optional<FileError> notPlaced =
        replacing ? renameOver(folder, temporary, entry.name)
                  : placeWhereNothingIs(folder, temporary, entry.name);
    // A call that failed may yet have taken effect (a network mount that lost the answer): what
    // the name holds says. Asked after a rename that succeeded too: another user who may write
    // into the folder can swap the name with a link of theirs and back while it is renamed over,
    // leaving the new file under another name, and only this look shows it.
    const bool placed = tookName(folder, temporary, entry.name, made, bytes);
    if (notPlaced && !placed)
        return lostTemporary(folder, temporary) ? FileError::of(FileError::Cause::LockLost)
                                                : failed(*notPlaced);
    if (replacing && !placed)
        return FileError::of(FileError::Cause::Changed);
    if (!syncFolder(syncable.get()))
        return FileError::fromErrno();
    return std::nullopt;
}
