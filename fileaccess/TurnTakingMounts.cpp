#include "fileaccess/TurnTakingMounts.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Mount types, as /proc/self/mountinfo names them, whose views may be stale when a save reads.
const QList<QByteArray> kLateViews{"fuse.rclone"};

// The type of the mount numbered id, from its line in /proc/self/mountinfo: "ID PARENT ... -
// TYPE SOURCE OPTIONS". Empty when it cannot be read.
QByteArray mountType(const QByteArray &id)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray wanted = id + ' ';
    for (const QByteArray &line : table.readAll().split('\n')) {
        const qsizetype separator = line.indexOf(" - ");
        if (line.startsWith(wanted) && separator > 0)
            return line.mid(separator + 3).split(' ').value(0);
    }
    return QByteArray();
}

// The number of the mount that holds the open file, from "mnt_id:" in its /proc/self/fdinfo.
QByteArray mountOf(int descriptor)
{
    QFile info(QStringLiteral("/proc/self/fdinfo/%1").arg(descriptor));
    if (!info.open(QIODevice::ReadOnly))
        return QByteArray();
    for (const QByteArray &line : info.readAll().split('\n')) {
        if (line.startsWith("mnt_id:"))
            return line.mid(7).trimmed();
    }
    return QByteArray();
}

} // namespace

bool CanTakeTurns(int folder)
{
    // Every late view is a FUSE mount, whose device, like that of any file system without a disk
    // of its own, has major number 0: the mount table is read only for those. The number is
    // taken from what the kernel holds, so that no network mount is asked (statfs would be).
    struct statx folderStatus;
    if (::statx(folder, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE, &folderStatus) == 0 &&
        folderStatus.stx_dev_major != 0)
        return true;
    const QByteArray mount = mountOf(folder);
    // Without /proc (a sandbox that hides it) the mount cannot be told; the lock file decides,
    // as everywhere else.
    return mount.isEmpty() || !kLateViews.contains(mountType(mount));
}
