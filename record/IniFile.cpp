#include "IniFile.h"

#include "ReadRegularFile.h"
#include "ReplaceFile.h"
#include "SaveLock.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// Long enough for another copy to finish its save, short enough that a hung one does not freeze
// the window for long.
constexpr std::chrono::milliseconds kLockWait(5000);

// The file a save replaces: the path itself or, when it is a symlink, the file it leads to, so
// that the link stays a link. Nothing when the link leads nowhere.
std::optional<QByteArray> replacedFile(const QByteArray &path)
{
    struct stat link;
    if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    char *target = ::realpath(path.constData(), nullptr);
    if (!target)
        return std::nullopt;
    const QByteArray resolved(target);
    std::free(target);
    return resolved;
}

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

    SaveLock lock(fileName);
    switch (lock.tryLock(kLockWait)) {
    case SaveLock::Outcome::Locked:
        break;
    case SaveLock::Outcome::NotARegularFile:
        throw EIniFileException::cannotWrite(m_path + QStringLiteral(".lock"));
    case SaveLock::Outcome::Busy:
    case SaveLock::Outcome::CannotCreate:
        throw EIniFileException::cannotWrite(m_path);
    }

    const std::optional<QByteArray> target = replacedFile(fileName);
    if (!target)
        throw EIniFileException::cannotWrite(m_path);
    RegularFileContents old = ReadRegularFile(*target);
    const bool exists = old.state == RegularFileContents::State::Read;
    if (old.state == RegularFileContents::State::Unreadable || (exists && !hasWriteBit(old.status)))
        throw EIniFileException::cannotWrite(m_path);

    const QByteArray written = IniText::withValue(std::move(old.bytes), section, key, value);
    // Never leave a file that the next reading would refuse.
    if (written.size() > kMaxRecordFileSize ||
        !ReplaceFile(*target, written, exists ? &old.status : nullptr))
        throw EIniFileException::cannotWrite(m_path);
}
