#include "record/LockedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

// Another copy holds the lock for a millisecond or so.
constexpr std::chrono::milliseconds kPollInterval(1);

} // namespace

LockedFile::~LockedFile()
{
    if (m_made && StillNames(m_entry.folder.get(), m_entry.name, m_entry.status))
        ::unlinkat(m_entry.folder.get(), m_entry.name.constData(), 0);
}

LockedFile::Outcome LockedFile::lock(const QByteArray &path, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        switch (open(path)) {
        case Opened::File:
            break;
        case Opened::Retry:
            if (std::chrono::steady_clock::now() >= deadline)
                return Outcome::Busy;
            continue;
        case Opened::Unusable:
            return Outcome::Unusable;
        }

        if (::flock(m_entry.file.get(), LOCK_EX | LOCK_NB) == 0) {
            if (StillNames(m_entry.folder.get(), m_entry.name, m_entry.status))
                return Outcome::Locked;
            m_made = false; // replaced by the copy that held it: not this one's to remove
            continue;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return Outcome::Unusable;
        if (std::chrono::steady_clock::now() >= deadline)
            return Outcome::Busy;
        std::this_thread::sleep_for(kPollInterval);
    }
}

// Reading is all that flock() needs, so that root and the users of a shared folder lock the
// same file whatever its owner.
LockedFile::Opened LockedFile::open(const QByteArray &path)
{
    m_made = false;
    m_entry = OpenEntry(path);
    switch (m_entry.kind) {
    case FolderEntry::Kind::RegularFile:
        return Opened::File;
    case FolderEntry::Kind::Missing:
        m_entry.file =
            FileDescriptor(::openat(m_entry.folder.get(), m_entry.name.constData(),
                                    O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!m_entry.file.isOpen())
            return errno == EEXIST ? Opened::Retry : Opened::Unusable; // another copy made it
        m_made = ::fstat(m_entry.file.get(), &m_entry.status) == 0;
        return m_made ? Opened::File : Opened::Unusable;
    case FolderEntry::Kind::Unusable:
        break;
    }
    return Opened::Unusable;
}
