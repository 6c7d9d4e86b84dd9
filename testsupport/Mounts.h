#pragma once

#include "testsupport/DiskImage.h"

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
            return tool +
                   QStringLiteral(" is not installed (scripts/install-deps installs it where this "
                                  "machine's architecture has it)");
    }
    return QString();
}

// A log's text; empty when there is none.
inline QString textOfLog(const QString &log)
{
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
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

// How a FUSE driver runs: in the foreground ("-f", which libfuse's drivers take), so that the
// test can end it should it outlive its mount; in the foreground untold (rclone mount, which takes
// no "-f"); or detached, for the drivers of block devices (exfat-fuse, ntfs-3g), which take no
// "-f" and whose end the kernel's unmount waits for.
enum class Driver { Foreground, ForegroundUntold, Detached };

// What a FUSE driver mounted at folder; unmounted when it goes, and the driver ended.
class FuseMount {
public:
    FuseMount(const QString &folder, const QString &program, const QStringList &arguments,
              Driver driver,
              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
        : m_folder(folder)
    {
        if (!QDir().mkpath(folder))
            return;
        const QString log = folder + QStringLiteral(".log");
        m_driver.setProcessEnvironment(environment);
        // Some drivers print as they go; a pipe closed behind a detached one would kill it.
        m_driver.setStandardOutputFile(log);
        m_driver.setStandardErrorFile(log, QIODevice::Append);
        m_driver.start(findTool(program), driver == Driver::Foreground
                                              ? arguments + QStringList{QStringLiteral("-f")}
                                              : arguments);
        if (driver == Driver::Detached)
            m_driver.waitForFinished(60000);
        for (int i = 0;
             i < 600 && !isMountPoint(folder) && m_driver.state() != QProcess::NotRunning; ++i)
            m_driver.waitForFinished(100);
        m_mounted = isMountPoint(folder);
        if (!m_mounted)
            m_error = program + QStringLiteral(" did not mount: ") + textOfLog(log);
    }
    ~FuseMount()
    {
        if (m_mounted) {
            // Lazily at last: a driver that hangs must not keep the test from ending.
            if (!run(QStringLiteral("umount"), {m_folder}))
                run(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
            for (int i = 0; i < 100 && isMountPoint(m_folder); ++i)
                QThread::msleep(50);
        }
        if (m_driver.state() != QProcess::NotRunning && !m_driver.waitForFinished(10000)) {
            m_driver.kill();
            m_driver.waitForFinished();
        }
    }
    FuseMount(const FuseMount &) = delete;
    FuseMount &operator=(const FuseMount &) = delete;

    bool isMounted() const { return m_mounted; }
    const QString &folder() const { return m_folder; }
    // What the driver said when it did not mount.
    const QString &error() const { return m_error; }

private:
    QString m_folder;
    QString m_error;
    QProcess m_driver;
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
    Driver runs;
    QString driverOptions; // before those that every driver takes
};
// fusefat writes only with "rw+".
inline const ForeignDisk kFatDisk{QStringLiteral("mkfs.vfat"),
                                  {},
                                  QStringLiteral("fusefat"),
                                  Driver::Foreground,
                                  QStringLiteral("rw+,")};
inline const ForeignDisk kExFatDisk{
    QStringLiteral("mkfs.exfat"), {}, QStringLiteral("mount.exfat-fuse"), Driver::Detached, {}};
inline const ForeignDisk kNtfsDisk{
    QStringLiteral("mkntfs"),
    {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-Q")},
    QStringLiteral("ntfs-3g"),
    Driver::Detached,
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
