/*
 * Reads a folder's entries through a directory stream of its own, leaving the caller's descriptor
 * open.
 */
#include "fileaccess/FolderNames.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

std::optional<QList<QByteArray>> NamesIn(int folder)
{
    // An O_PATH descriptor cannot be listed, so "." is opened anew through it.
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries) {
        // fdopendir() takes the descriptor over only when it succeeds.
        if (listed >= 0)
            ::close(listed);
        return std::nullopt;
    }
    QList<QByteArray> names;
    while (const struct dirent *entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names << QByteArray(entry->d_name);
    }
    ::closedir(entries);
    return names;
}
