#include "record/IniFile.h"

#include "fileaccess/LockedEntry.h"
#include "fileaccess/ReadRegularFile.h"
#include "fileaccess/ReplaceFile.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// A save that finds its names changed under it is tried again, a few times.
constexpr int kMaxSaveAttempts = 3;

// Judged by the permission bits, so that a read-only file stays unchanged even for root, whom
// the atomic rename would otherwise let replace it.
bool hasWriteBit(const struct stat &status)
{
    return status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH);
}

} // namespace

TIniFile::TIniFile(const QString &path)
    : m_path(path)
    , m_fileName(QDir::home().absoluteFilePath(path))
{}

const IniText &TIniFile::Text()
{
    if (!m_snapshot) {
        RegularFileContents contents =
            ReadRegularFile(QFile::encodeName(m_fileName), kMaxRecordFileSize);
        if (contents.state == RegularFileContents::State::Unreadable)
            throw EIniFileException::cannotRead(m_path, contents.error);
        m_snapshot.emplace(std::move(contents.bytes));
    }
    return *m_snapshot;
}

QString TIniFile::ReadString(const QString &section, const QString &key,
                             const QString &defaultValue)
{
    return Text().value(section, key).value_or(defaultValue);
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value,
                           const MoreChanges &moreChanges)
{
    m_snapshot.reset();
    const QByteArray fileName = QFile::encodeName(m_fileName);

    for (int attempt = 1;; ++attempt) {
        LockedEntry locked;
        if (const auto error = locked.lock(fileName, kSaveWait))
            throw EIniFileException::cannotWrite(m_path, *error);
        const FolderEntry &entry = locked.entry();
        QByteArray old;
        if (entry.kind == FolderEntry::Kind::RegularFile) {
            if (!hasWriteBit(entry.status))
                throw EIniFileException::cannotWrite(m_path,
                                                     FileError::of(FileError::Cause::ReadOnly));
            if (const auto error =
                    ReadOpenFile(entry.file.get(), entry.status.st_size, kMaxRecordFileSize, &old))
                throw EIniFileException::cannotWrite(m_path, *error);
        }

        QByteArray written = IniText::withValue(std::move(old), section, key, value);
        if (moreChanges)
            written = moreChanges(std::move(written));
        // Never leave a file that the next reading would refuse.
        if (written.size() > kMaxRecordFileSize)
            throw EIniFileException::cannotWrite(m_path, FileError::of(FileError::Cause::TooLarge));
        const auto error = ReplaceFile(locked, written);
        if (!error)
            return;
        // A first file whose name another program took meanwhile is saved over what is there; a
        // copy that was stopped long enough to lose its lock waits for its turn anew.
        const bool again =
            error->cause == FileError::Cause::Changed || error->cause == FileError::Cause::LockLost;
        if (!again || attempt == kMaxSaveAttempts)
            throw EIniFileException::cannotWrite(m_path, *error);
    }
}
