#pragma once

#include <QByteArray>

// The mount type of rclone's mounts, as /proc/self/mountinfo names it.
inline constexpr char kRcloneMountType[] = "fuse.rclone";

// Whether the folder (a descriptor) is on an rclone mount while this machine shows its files
// another way too. A save there is refused: the lock file cannot decide.
//
// Why: rclone answers for names and sizes from its own cache, for minutes (--dir-cache-time)
// after another view changed them. Its O_EXCL asks only that cache, so it makes a lock file that
// another view holds as if it were new. No setting of rclone's closes that gap: with no time in
// that cache, an O_EXCL through each view at once still both succeed. Through one mount that is
// the folder's only view, every change passes that cache, and the lock file decides as on any
// FUSE mount.
//
// A second view is one the mount table shows:
// - another rclone mount (another device) of the same remote, whose path holds this mount's path
//   or lies inside it;
// - or this mount's remote is a folder of this machine ("/path", ":local:/path"), which is itself
//   a view.
// The server's own folder on another machine, and a remote named in rclone's configuration whose
// type is local, cannot be seen from here.
bool RcloneBesideAnotherView(int folder);

// The rule above, on a mount table as /proc/self/mountinfo gives it, for the mount numbered id.
bool RcloneBesideAnotherView(const QByteArray &mountTable, const QByteArray &id);
