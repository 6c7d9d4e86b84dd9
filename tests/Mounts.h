#pragma once

#include "tests/DiskImage.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <unistd.h>

// FUSE mounts made and taken down by the tests: the kernels here load no modules, so FAT, exFAT
// and NTFS come through their FUSE drivers, as on a desktop that has no kernel driver for them.

// A program on the path or where Debian keeps daemons and mount helpers; empty when missing.
inline QString findTool(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty()
               ? QStandardPaths::findExecutable(
                     name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                            QStringLiteral("/usr/libexec"), QStringLiteral("/usr/lib/gvfs")})
               : found;
}

// Why these tools cannot make FUSE mounts here, or empty when they can: mounts need root (and so
// CI has it), the FUSE device, and each tool.
inline QString whyNoFuseMounts(const QStringList &tools)
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root to mount");
    if (!QFile::exists(QStringLiteral("/dev/fuse")))
        return QStringLiteral("no /dev/fuse");
    for (const QString &tool : tools) {
        if (findTool(tool).isEmpty())
            return tool + QStringLiteral(" is not installed (scripts/install-deps)");
    }
    return QString();
}

inline bool isMountPoint(const QString &folder)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // Field 5 is the mount point, with blanks and backslashes written as octal escapes.
    const QByteArray wanted =
        QFile::encodeName(folder).replace('\\', "\\134").replace(' ', "\\040");
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields[4] == wanted)
            return true;
    }
    return false;
}

// What a mount command, which leaves its daemon behind, mounted at folder; unmounted when it goes,
// after which the daemon ends by itself.
class FuseMount {
public:
    FuseMount(const QString &folder, const QString &program, const QStringList &arguments,
              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
        : m_folder(folder)
    {
        if (!QDir().mkpath(folder))
            return;
        QProcess mount;
        mount.setProcessEnvironment(environment);
        // Some drivers print as they start; a pipe closed behind their daemon would kill it.
        mount.setStandardOutputFile(folder + QStringLiteral(".log"));
        mount.setStandardErrorFile(folder + QStringLiteral(".log"), QIODevice::Append);
        mount.start(findTool(program), arguments);
        mount.waitForFinished(60000);
        m_mounted = isMountPoint(folder);
        if (!m_mounted) {
            QFile log(folder + QStringLiteral(".log"));
            m_error =
                program + QStringLiteral(" did not mount: ") +
                (log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString());
        }
    }
    ~FuseMount()
    {
        if (!m_mounted)
            return;
        // Lazily at last: a daemon that hangs must not keep the test from ending.
        if (!run(QStringLiteral("umount"), {m_folder}))
            run(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
        for (int i = 0; i < 100 && isMountPoint(m_folder); ++i)
            QThread::msleep(50);
    }
    FuseMount(const FuseMount &) = delete;
    FuseMount &operator=(const FuseMount &) = delete;

    bool isMounted() const { return m_mounted; }
    const QString &folder() const { return m_folder; }
    // What the mount command said when it failed.
    const QString &error() const { return m_error; }

private:
    QString m_folder;
    QString m_error;
    bool m_mounted = false;
};

// An image file on a loop device of its own, as a USB stick would be; detached when it goes (once
// the last driver holding it lets go).
class LoopDevice {
public:
    explicit LoopDevice(const QString &image)
    {
        QByteArray device;
        if (run(QStringLiteral("losetup"),
                {QStringLiteral("--find"), QStringLiteral("--show"), image}, &device))
            m_device = QString::fromUtf8(device);
    }
    ~LoopDevice()
    {
        if (!m_device.isEmpty())
            run(QStringLiteral("losetup"), {QStringLiteral("--detach"), m_device});
    }
    LoopDevice(const LoopDevice &) = delete;
    LoopDevice &operator=(const LoopDevice &) = delete;

    // Empty when none could be had.
    const QString &device() const { return m_device; }

private:
    QString m_device;
};

// The disks without Unix owners and modes that Documents folders live on, each with the tool
// that formats it and the FUSE driver that mounts it.
struct ForeignDisk {
    QString formatter;
    QStringList formatterOptions; // before the image's name
    QString driver;
    QString driverOptions; // before those that every driver takes
};
inline const ForeignDisk kFatDisk{QStringLiteral("mkfs.vfat"),
                                  {},
                                  QStringLiteral("fusefat"),
                                  QStringLiteral("rw+,")}; // fusefat writes only with "rw+"
inline const ForeignDisk kExFatDisk{
    QStringLiteral("mkfs.exfat"), {}, QStringLiteral("mount.exfat-fuse"), {}};
inline const ForeignDisk kNtfsDisk{
    QStringLiteral("mkntfs"),
    {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-Q")},
    QStringLiteral("ntfs-3g"),
    {}};

inline bool formatImage(const ForeignDisk &disk, const QString &image)
{
    return run(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("32M"), image}) &&
           run(findTool(disk.formatter), disk.formatterOptions + QStringList{image});
}

// The driver's arguments that mount the disk on device at folder as a desktop's automounter
// mounts it for a user: the files shown as the user's, and reachable by that user through a mount
// that root makes here.
inline QStringList driverArguments(const ForeignDisk &disk, const QString &device,
                                   const QString &folder, uid_t user, gid_t group)
{
    return {QStringLiteral("-o"),
            disk.driverOptions + QStringLiteral("uid=%1,gid=%2,allow_other").arg(user).arg(group),
            device, folder};
}
