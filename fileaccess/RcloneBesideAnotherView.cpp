#include "fileaccess/RcloneBesideAnotherView.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace {

// What a line of the mount table says: "ID PARENT MAJOR:MINOR ROOT POINT ... - TYPE SOURCE ...".
struct Mount {
    QByteArray id;
    QByteArray device;
    QByteArray type;
    bool local = false; // rclone's remote is a folder of this machine
    QByteArray remote;  // "server" of "server:path"
    QByteArray path;    // the remote's folder, without a trailing '/'
};

// rclone names its mount's source "remote:path", ":backend:path" or, for a local folder, the
// folder's absolute path.
void splitSource(const QByteArray &source, Mount *mount)
{
    const qsizetype colon = source.startsWith('/') ? -1 : source.indexOf(':', 1);
    mount->local =
        source.startsWith('/') || source.startsWith(":local:") || source.startsWith(":local,");
    mount->remote = source.left(colon);
    mount->path = colon < 0 ? source : source.mid(colon + 1);
    while (mount->path.size() > 1 && mount->path.endsWith('/'))
        mount->path.chop(1);
}

std::optional<Mount> parse(const QByteArray &line)
{
    const qsizetype separator = line.indexOf(" - ");
    const QList<QByteArray> before = line.left(separator).split(' ');
    const QList<QByteArray> after = line.mid(separator + 3).split(' ');
    if (separator < 0 || before.size() < 5 || after.size() < 2)
        return std::nullopt;
    Mount mount{before[0], before[2], after[0], false, {}, {}};
    splitSource(after[1], &mount);
    return mount;
}

// Whether one folder holds the other, or they are one. An empty path is the remote's top.
bool overlap(const QByteArray &a, const QByteArray &b)
{
    const auto holds = [](const QByteArray &outer, const QByteArray &inner) {
        return outer.isEmpty() || outer == "/" || inner == outer || inner.startsWith(outer + '/');
    };
    return holds(a, b) || holds(b, a);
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

bool RcloneBesideAnotherView(const QByteArray &mountTable, const QByteArray &id)
{
    QList<Mount> rclone;
    for (const QByteArray &line : mountTable.split('\n')) {
        if (const auto mount = parse(line); mount && mount->type == kRcloneMountType)
            rclone.append(*mount);
    }
    const auto own = std::find_if(rclone.cbegin(), rclone.cend(),
                                  [&](const Mount &mount) { return mount.id == id; });
    if (own == rclone.cend())
        return false;
    if (own->local)
        return true;
    // A bind mount of this mount shares its device, and with it its cache: not another view.
    return std::any_of(rclone.cbegin(), rclone.cend(), [&](const Mount &other) {
        return other.device != own->device && other.remote == own->remote &&
               overlap(other.path, own->path);
    });
}

bool RcloneBesideAnotherView(int folder)
{
    // rclone's mounts are FUSE mounts, whose device, like that of any file system without a disk
    // of its own, has major number 0: the mount table is read only for those. The number is
    // taken from what the kernel holds, so that no network mount is asked (statfs would be).
    struct statx folderStatus;
    if (::statx(folder, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE, &folderStatus) == 0 &&
        folderStatus.stx_dev_major != 0)
        return false;
    // Without /proc (a sandbox that hides it) the mount cannot be told; the lock file decides,
    // as everywhere else.
    const QByteArray id = mountOf(folder);
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (id.isEmpty() || !table.open(QIODevice::ReadOnly))
        return false;
    return RcloneBesideAnotherView(table.readAll(), id);
}
