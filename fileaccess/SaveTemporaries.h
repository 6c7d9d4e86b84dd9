#pragma once

#include <QByteArray>

// The files a save writes beside the file it replaces before they take its name. Each save's has
// a name of its own, NAME.<16 hex digits>.tmp, so that a copy that lost its lock file while it
// was stopped (a suspended machine, a hung network call) can only ever move its own file into
// place, never another copy's unfinished one.
//
// A copy makes its temporary only while it holds the lock file, and its temporary is gone (renamed
// or removed) before it lets go; so a temporary can outlive its save only where the lock file
// outlived it too: the copy was killed, or stopped until another took the lock over. Whoever takes
// a lock file over therefore removes every such file before it opens the file to read it: a save
// written by a copy that has since lost the lock then either took the name before that, and is in
// what the holder reads, or finds its file gone and fails, so that it cannot replace a save the
// holder goes on to report as done. A lock file made where none stood finds nothing that matters,
// and the folder is not listed. It holds as far as the holder sees the folder as it is: a view
// that lists it from a cache may hide a stopped copy's temporary, and one that cannot be listed
// (execute permission only) shows none.

// A name that no other save uses, for a temporary of the file at name.
QByteArray NewTemporaryName(const QByteArray &name);

// Removes, without following links, every temporary of a save of name in folder, and the one
// temporary name that earlier versions of the program used (NAME.tmp). What cannot be removed (a
// sticky folder's file of another user) stays.
void RemoveTemporaries(int folder, const QByteArray &name);
