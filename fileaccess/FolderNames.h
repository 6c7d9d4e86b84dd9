#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// The names in folder (a descriptor; O_PATH will do) but "." and "..", listed whole before any is
// used: some FUSE file systems skip entries when the folder changes while it is listed. Nothing in
// the folder is opened. Nothing when it cannot be listed (execute permission only, say).
std::optional<QList<QByteArray>> NamesIn(int folder);
