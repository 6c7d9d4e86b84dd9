#pragma once

#include "record/FolderEntry.h"

#include <QByteArray>

#include <chrono>

// The record file found, opened and locked against every other copy of the program that saves
// it, under whichever name and as whichever user: an exclusive flock() on the file itself, then
// a check that the name still leads to it (the copy that held the lock before may have replaced
// it). The kernel holds the lock, so a killed copy's lock ends with it, and there is no lock file
// that one user could leave in another's way. Where nothing is there yet, an empty file is made
// to hold the lock; it is removed again unless the save is kept.
class LockedFile {
public:
    enum class Outcome {
        Locked,
        Busy,     // another copy held it for all of the wait
        Unusable, // no regular file that can be read, and none can be made
    };

    LockedFile() = default;
    ~LockedFile();
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;

    Outcome lock(const QByteArray &path, std::chrono::milliseconds wait);

    // The file locked, open in entry().file.
    const FolderEntry &entry() const { return m_entry; }
    // The save went through: a file made for the lock stays.
    void keep() { m_made = false; }

private:
    enum class Opened { File, Retry, Unusable };
    Opened open(const QByteArray &path);

    FolderEntry m_entry;
    bool m_made = false;
};
