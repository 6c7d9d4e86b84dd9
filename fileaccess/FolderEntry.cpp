#include "fileaccess/FolderEntry.h"

#include "fileaccess/NfsViews.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;
// Each time the file was replaced between the look and the open: a run of saves.
constexpr int kMaxOpenAttempts = 1000;
// Each time an NFS client opened a file the server names no more: once is the rule.
constexpr int kMaxStaleOpens = 10;

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder part and the last name of a path; "." for a bare name.
void split(const QByteArray &path, QByteArray *folder, QByteArray *name)
{
    const qsizetype slash = path.lastIndexOf('/');
    *name = path.mid(slash + 1);
    *folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray linkTarget(int folder, const QByteArray &name, qsizetype size)
{
    QByteArray target(size + 1, Qt::Uninitialized);
    const ssize_t length = ::readlinkat(folder, name.constData(), target.data(), target.size());
    // A link that changed while it was read is not to be trusted either.
    if (length < 0 || length > size)
        return QByteArray();
    target.truncate(length);
    return target;
}

// A FUSE or network mount may answer a look-up from a cache that another view of the folder has
// outdated, and reads stop at the size the kernel holds: the size is asked of the file system
// itself, which also renews what the kernel holds.
void refreshSize(FolderEntry &entry)
{
    struct statx fresh;
    if (::statx(entry.file.get(), "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &fresh) ==
            0 &&
        (fresh.stx_mask & STATX_SIZE))
        entry.status.st_size = off_t(fresh.stx_size);
}

// The name looked at once more in the folder found before: what stands there now, not followed.
// A link where the file was means the path leads elsewhere now (Changed); nothing where a link's
// target was is a dangling link, not the place for a first file.
void lookAgain(FolderEntry &entry)
{
    struct stat named;
    if (::fstatat(entry.folder.get(), entry.name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        entry.error = FileError::fromErrno();
        entry.kind = errno == ENOENT && !entry.throughLink ? FolderEntry::Kind::Missing
                                                           : FolderEntry::Kind::Unusable;
        return;
    }
    entry.kind =
        S_ISREG(named.st_mode) ? FolderEntry::Kind::RegularFile : FolderEntry::Kind::Unusable;
    entry.status = named;
    if (!S_ISREG(named.st_mode))
        entry.error = FileError::of(S_ISLNK(named.st_mode) ? FileError::Cause::Changed
                                                           : FileError::Cause::NotRegularFile);
}

// Looks with look and opens the regular file it found, looking again while that file is replaced
// between the look and the open. A device node cannot be made by an ordinary user, so none can be
// swapped in after the look; a FIFO swapped in is opened without blocking and then refused.
template <typename Look> void lookAndOpen(FolderEntry &entry, const Look &look)
{
    for (int attempt = 0;; ++attempt) {
        look(entry);
        if (entry.kind != FolderEntry::Kind::RegularFile)
            return;
        entry.file =
            FileDescriptor(::openat(entry.folder.get(), entry.name.constData(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened;
        const bool isOpen = entry.file.isOpen() && ::fstat(entry.file.get(), &opened) == 0;
        const FileError openError = FileError::fromErrno();
        if (isOpen && sameFile(opened, entry.status)) {
            refreshSize(entry);
            return;
        }
        // Another file opened means a replaced one. Asking the name again could not tell: the
        // file looked at is gone, and a save's next file may have been given its number.
        const bool replaced = isOpen || !StillNames(entry.folder.get(), entry.name, entry.status);
        entry.file = FileDescriptor();
        if (!replaced || attempt == kMaxOpenAttempts) {
            entry.kind = FolderEntry::Kind::Unusable;
            entry.error = replaced ? FileError::of(FileError::Cause::Changed) : openError;
            return;
        }
    }
}

} // namespace

FolderEntry FindEntry(const QByteArray &path)
{
    FolderEntry entry;
    QByteArray folderPath;
    split(path, &folderPath, &entry.name);
    FileDescriptor linkFolder; // the folder of the link last followed, which targets start from
    for (int links = 0; links <= kMaxLinks; ++links) {
        entry.throughLink = links > 0;
        if (entry.name.isEmpty() || entry.name == "." || entry.name == "..") {
            entry.error = FileError::of(FileError::Cause::NotRegularFile); // a folder
            return entry;
        }
        entry.folder =
            FileDescriptor(::openat(linkFolder.isOpen() ? linkFolder.get() : AT_FDCWD,
                                    folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat named;
        if (!entry.folder.isOpen() || ::fstatat(entry.folder.get(), entry.name.constData(), &named,
                                                AT_SYMLINK_NOFOLLOW) != 0) {
            entry.error = FileError::fromErrno();
            // A link that leads nowhere names a file that should be there: records on a disk
            // that is not mounted, say.
            if (entry.folder.isOpen() && errno == ENOENT && links == 0)
                entry.kind = FolderEntry::Kind::Missing;
            return entry;
        }
        if (S_ISREG(named.st_mode)) {
            entry.kind = FolderEntry::Kind::RegularFile;
            entry.status = named;
            return entry;
        }
        if (!S_ISLNK(named.st_mode)) {
            entry.error = FileError::of(FileError::Cause::NotRegularFile);
            return entry;
        }
        struct stat folder;
        if (::fstat(entry.folder.get(), &folder) != 0) {
            entry.error = FileError::fromErrno();
            return entry;
        }
        if (named.st_uid != ::geteuid() && named.st_uid != folder.st_uid) {
            entry.error = FileError::of(FileError::Cause::UntrustedLink);
            return entry;
        }
        const QByteArray target = linkTarget(entry.folder.get(), entry.name, named.st_size);
        if (target.isEmpty()) {
            entry.error = FileError::of(FileError::Cause::Changed);
            return entry;
        }
        split(target, &folderPath, &entry.name);
        linkFolder = std::move(entry.folder);
    }
    entry.error = {FileError::Cause::System, ELOOP};
    return entry;
}

FolderEntry OpenEntry(const QByteArray &path)
{
    FolderEntry entry;
    lookAndOpen(entry, [&](FolderEntry &found) { found = FindEntry(path); });
    return entry;
}

void OpenEntryAgain(FolderEntry &entry)
{
    lookAndOpen(entry, lookAgain);
    // An NFS client may still hold the name for a file that another of its mounts has replaced
    // (NfsViews.h).
    if (entry.kind != FolderEntry::Kind::RegularFile || !OnNfs(entry.folder.get()))
        return;
    for (int stale = 0; NamedNoMoreOnServer(entry.file.get()); ++stale) {
        entry.file = FileDescriptor();
        if (stale == kMaxStaleOpens) {
            entry.kind = FolderEntry::Kind::Unusable;
            entry.error = FileError::of(FileError::Cause::Changed);
            return;
        }
        ReadFolderAnew(entry.folder.get());
        lookAndOpen(entry, lookAgain);
        if (entry.kind != FolderEntry::Kind::RegularFile)
            return;
    }
}

bool StillNames(int folder, const QByteArray &name, const struct stat &status)
{
    struct stat named;
    return ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(named, status);
}
