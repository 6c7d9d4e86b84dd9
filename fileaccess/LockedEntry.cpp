#include "fileaccess/LockedEntry.h"

#include "fileaccess/FlockUntil.h"
#include "fileaccess/RcloneBesideAnotherView.h"
#include "fileaccess/SaveTemporaries.h"

#include <algorithm>
#include <fcntl.h>

namespace {

// How long a copy queues behind the folder's flock() before it looks at the lock file alone:
// longer than a save takes on a local disk, short beside the wait for the lock file.
constexpr std::chrono::milliseconds kQueueWait(1000);

} // namespace

std::optional<FileError> LockedEntry::lock(const QByteArray &path, std::chrono::milliseconds wait)
{
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + wait;
    // Nothing of the file is opened while this copy waits (LockedEntry.h).
    m_entry = FindEntry(path);
    if (m_entry.kind == FolderEntry::Kind::Unusable)
        return m_entry.error;
    // Where the lock file cannot decide, nothing is made beside the file nor put in its place.
    if (RcloneBesideAnotherView(m_entry.folder.get()))
        return FileError::of(FileError::Cause::RcloneBesideAnotherView);
    // A folder that cannot be opened for reading (no read permission) has no queue. Anyone who
    // may read the folder may flock() it, also who may not save: one not let go soon is passed
    // by, and the lock file, which needs the folder's write permission, decides.
    m_queue = FileDescriptor(
        ::openat(m_entry.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (m_queue.isOpen() &&
        FlockUntil(m_queue.get(), std::min(deadline, start + kQueueWait)) == Flock::TimedOut)
        m_queue = FileDescriptor();
    if (const auto error = m_lockFile.lock(m_entry.folder.get(), m_entry.name + ".lock", deadline))
        return error;
    // What a copy whose lock this one took over may have left: see SaveTemporaries.h.
    if (m_lockFile.tookOver())
        RemoveTemporaries(m_entry.folder.get(), m_entry.name);

    // The copy that held the lock file may have replaced or made the file meanwhile, and through
    // a FUSE or network mount a descriptor opened before may still read a file that another view
    // has replaced. Under the lock file the name keeps what it now holds: opened anew, it reads
    // the file as it is. Only the name is looked at again, in the folder whose lock file this
    // copy holds, which is the folder the save goes to: the path to it is not looked up again.
    OpenEntryAgain(m_entry);
    if (m_entry.kind == FolderEntry::Kind::Unusable)
        return m_entry.error;
    return std::nullopt;
}

bool LockedEntry::readyToReplace()
{
    m_entry.file = FileDescriptor();
    return m_lockFile.stillHeld();
}
