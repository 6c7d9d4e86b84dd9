#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

// The lock every copy of the program takes around a read-modify-write of a file: an exclusive
// flock() on a lock file beside it. The kernel holds the lock, so the lock of a copy that is
// killed ends with it and nothing about the lock has to reach the disk.
class SaveLock {
public:
    explicit SaveLock(const QString &fileName);
    ~SaveLock();
    SaveLock(const SaveLock &) = delete;
    SaveLock &operator=(const SaveLock &) = delete;

    // False when another copy holds the lock for all of `wait`, or the lock file cannot be made.
    bool tryLock(std::chrono::milliseconds wait);

private:
    bool stillNamesTheLockFile(int descriptor) const;

    QByteArray m_lockPath;
    int m_descriptor = -1;
};
