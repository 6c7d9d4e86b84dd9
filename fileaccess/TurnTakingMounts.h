#pragma once

// Whether copies of the program saving through the mount that holds folder (a descriptor) and
// through any other view of the same files can take turns, so that what a save reads under the
// lock file is the file as it is now.
//
// Not through rclone: its own cache answers for the folder's names and sizes, for minutes
// (--dir-cache-time) after another view has changed them, and it makes a name that another view
// has made meanwhile as if it were new (O_EXCL asks only that cache), so the lock file decides
// nothing there; with --vfs-cache-mode writes a save reaches the server only seconds after it has
// returned. No flag to open or read with reaches past that cache. Every other file system the
// program was tried on asks the server, or the disk, when a name is made or opened.
bool CanTakeTurns(int folder);
