#pragma once

#include <QByteArray>

#include <chrono>

// The lock every copy of the program takes around a read-modify-write of a file: an exclusive
// flock() on a lock file beside it. The kernel holds the lock, so the lock of a copy that is
// killed ends with it and nothing about the lock has to reach the disk. The lock file holds
// nothing; it is removed when the lock is released.
class SaveLock {
public:
    enum class Outcome {
        Locked,
        Busy,            // another copy held it for all of the wait
        NotARegularFile, // the lock path names a folder, a link or some other thing
        CannotCreate,    // the folder does not exist or cannot be written
    };

    explicit SaveLock(const QByteArray &fileName);
    ~SaveLock();
    SaveLock(const SaveLock &) = delete;
    SaveLock &operator=(const SaveLock &) = delete;

    Outcome tryLock(std::chrono::milliseconds wait);

private:
    enum class Opened { File, Retry, NotARegularFile, CannotCreate };
    Opened openLockFile(int *descriptor) const;
    bool stillNamesTheLockFile(int descriptor) const;

    QByteArray m_lockPath;
    int m_descriptor = -1;
};
