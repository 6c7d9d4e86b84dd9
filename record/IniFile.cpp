#include "IniFile.h"

#include "SaveLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Long enough for another copy to finish its save, short enough that a hung one does not freeze
// the window for long.
constexpr std::chrono::milliseconds kLockWait(5000);

// A missing file reads as empty; one that exists but cannot be read gives nothing.
std::optional<QByteArray> readFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The "user" permissions Qt reports are the current user's access, which root always has.
bool hasWriteBit(const QFileInfo &info)
{
    return info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther);
}

} // namespace

EIniFileException::EIniFileException(const QString &path)
    : std::runtime_error((path + QStringLiteral(" に書き込めません")).toStdString())
{}

TIniFile::TIniFile(const QString &path)
    : m_path(path)
    , m_fileName(QDir::home().absoluteFilePath(path))
{}

QString TIniFile::ReadString(const QString &section, const QString &key,
                             const QString &defaultValue)
{
    if (!m_snapshot)
        m_snapshot = IniText::parse(readFile(m_fileName).value_or(QByteArray()));
    return m_snapshot->value(section, key).value_or(defaultValue);
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    m_snapshot.reset();

    SaveLock lock(m_fileName);
    if (!lock.tryLock(kLockWait))
        throw EIniFileException(m_path);

    // Judged by the permission bits, so that a read-only file stays unchanged even for root,
    // whom the atomic rename below would otherwise let replace it.
    const QFileInfo info(m_fileName);
    if (info.isDir() || (info.exists() && !hasWriteBit(info)))
        throw EIniFileException(m_path);

    std::optional<QByteArray> old = readFile(m_fileName);
    if (!old)
        throw EIniFileException(m_path);

    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(IniText::withValue(std::move(*old), section, key, value)) < 0 || !file.commit())
        throw EIniFileException(m_path);
}
