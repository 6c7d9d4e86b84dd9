#include "record/IniFile.h"

#include "record/LockedFile.h"
#include "record/ReadRegularFile.h"
#include "record/ReplaceFile.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// Long enough for another copy to finish its save, short enough that a hung one does not freeze
// the window for long.
constexpr std::chrono::milliseconds kLockWait(5000);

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

    LockedFile file;
    if (file.lock(fileName, kLockWait) != LockedFile::Outcome::Locked)
        throw EIniFileException::cannotWrite(m_path);
    QByteArray old;
    if (!hasWriteBit(file.entry().status) ||
        !ReadOpenFile(file.entry().file.get(), file.entry().status.st_size, &old))
        throw EIniFileException::cannotWrite(m_path);

    const QByteArray written = IniText::withValue(std::move(old), section, key, value);
    // Never leave a file that the next reading would refuse.
    if (written.size() > kMaxRecordFileSize || !ReplaceFile(file.entry(), written))
        throw EIniFileException::cannotWrite(m_path);
    file.keep();
}
