#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a command to its end; false, with what it said, unless it succeeded.
inline bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s %s: %s", qPrintable(program), qPrintable(arguments.join(u' ')),
                 process.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput().trimmed();
    return true;
}

// A new ext4 file system in an image file of the given size ("32M").
inline bool makeExt4Image(const QString &image, const QString &size)
{
    return run(QStringLiteral("truncate"), {QStringLiteral("-s"), size, image}) &&
           run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image});
}

// Attaches an ext4 image to a loop device of its own and mounts it at folder, as a disk would
// be after a power cut (its journal replayed); unmounted and detached when it goes.
class MountedImage {
public:
    MountedImage(const QString &image, const QString &folder, bool readOnly)
        : m_folder(folder)
    {
        QByteArray device;
        if (!QDir().mkpath(folder) ||
            !run(QStringLiteral("losetup"),
                 {QStringLiteral("--find"), QStringLiteral("--show"), image}, &device))
            return;
        m_device = QString::fromUtf8(device);
        m_mounted = run(QStringLiteral("mount"),
                        {QStringLiteral("-t"), QStringLiteral("ext4"), QStringLiteral("-o"),
                         readOnly ? QStringLiteral("ro") : QStringLiteral("rw"), m_device, folder});
    }
    ~MountedImage()
    {
        if (m_mounted)
            run(QStringLiteral("umount"), {m_folder});
        if (!m_device.isEmpty())
            run(QStringLiteral("losetup"), {QStringLiteral("--detach"), m_device});
    }
    MountedImage(const MountedImage &) = delete;
    MountedImage &operator=(const MountedImage &) = delete;

    bool isMounted() const { return m_mounted; }

private:
    QString m_folder;
    QString m_device;
    bool m_mounted = false;
};
