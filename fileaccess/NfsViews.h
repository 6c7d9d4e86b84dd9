#pragma once

// What an NFS client holds of a folder can be older than the server's, and not only for its
// attribute cache's few seconds. While the client holds a delegation of a file, it trusts every
// name it has looked up that leads there. The server recalls no delegation from the client that
// itself replaces or removes the file, and two mounts of one export on one machine (nosharecache)
// are one client. So a name opened through one of them may give a file that the other has since
// replaced: one that the server names no more.
//
// Only the server can tell, and only a save under its lock asks it, on NFS alone (statfs's
// magic): whether the file it has opened still has a link there (statx with AT_STATX_FORCE_SYNC).
// Where it has none, the folder is read anew, which puts the server's names in the place of those
// the client held, and the name is opened again.

// Whether descriptor is on an NFS mount.
bool OnNfs(int descriptor);

// Whether the server names file, open through an NFS mount, no more (no link left, or a handle
// that it no longer knows).
bool NamedNoMoreOnServer(int file);

// Reads the names of folder (a descriptor, O_PATH will do) anew from the server, so that the next
// look-up of a name that has changed asks it.
void ReadFolderAnew(int folder);
