#include "record/IniFile.h"

#include "record/LockedFile.h"
#include "record/ReadRegularFile.h"
#include "record/ReplaceFile.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// Long enough for another copy to finish a save on a slow network mount, short enough that a hung
// one does not freeze the window for long.
constexpr std::chrono::milliseconds kLockWait(15000);
// A first file whose name another program takes meanwhile is saved again over what is there.
constexpr int kMaxAttempts = 3;

// Judged by the permission bits, so that a read-only file stays unchanged even for root, whom
// the atomic rename would otherwise let replace it.
bool hasWriteBit(const struct stat &status)
{
    return status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH);
}

} // namespace

EIniFileException::EIniFileException(const QString &message)
    : std::runtime_error(message.toStdString())
{}

EIniFileException EIniFileException::cannotWrite(const QString &path)
{
    return EIniFileException(path + QStringLiteral(" に書き込めません"));
}

EIniFileException EIniFileException::cannotRead(const QString &path)
{
    return EIniFileException(path + QStringLiteral(" を読み込めません"));
}

TIniFile::TIniFile(const QString &path)
    : m_path(path)
    , m_fileName(QDir::home().absoluteFilePath(path))
{}

const IniText &TIniFile::Text()
{
    if (!m_snapshot) {
        RegularFileContents contents = ReadRegularFile(QFile::encodeName(m_fileName));
        if (contents.state == RegularFileContents::State::Unreadable)
            throw EIniFileException::cannotRead(m_path);
        m_snapshot.emplace(std::move(contents.bytes));
    }
    return *m_snapshot;
}

QString TIniFile::ReadString(const QString &section, const QString &key,
                             const QString &defaultValue)
{
    return Text().value(section, key).value_or(defaultValue);
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    m_snapshot.reset();
    const QByteArray fileName = QFile::encodeName(m_fileName);

    for (int attempt = 1;; ++attempt) {
        LockedFile file;
        if (file.lock(fileName, kLockWait) != LockedFile::Outcome::Locked)
            throw EIniFileException::cannotWrite(m_path);
        const FolderEntry &entry = file.entry();
        const bool exists = entry.kind == FolderEntry::Kind::RegularFile;
        QByteArray old;
        if (exists && (!hasWriteBit(entry.status) ||
                       !ReadOpenFile(entry.file.get(), entry.status.st_size, &old)))
            throw EIniFileException::cannotWrite(m_path);

        const QByteArray written = IniText::withValue(std::move(old), section, key, value);
        // Never leave a file that the next reading would refuse.
        if (written.size() > kMaxRecordFileSize)
            throw EIniFileException::cannotWrite(m_path);
        switch (ReplaceFile(entry, written, [&] { return file.readyToReplace(); })) {
        case Replaced::Done:
            return;
        case Replaced::NameTaken:
            if (attempt < kMaxAttempts)
                continue;
            [[fallthrough]];
        case Replaced::Failed:
            throw EIniFileException::cannotWrite(m_path);
        }
    }
}
