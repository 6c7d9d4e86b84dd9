#include "fileaccess/NfsViews.h"

#include "fileaccess/FolderNames.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

bool OnNfs(int descriptor)
{
    struct statfs status;
    return ::fstatfs(descriptor, &status) == 0 && status.f_type == NFS_SUPER_MAGIC;
}

bool NamedNoMoreOnServer(int file)
{
    struct statx fresh;
    if (::statx(file, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_NLINK, &fresh) != 0)
        return errno == ESTALE;
    return (fresh.stx_mask & STATX_NLINK) && fresh.stx_nlink == 0;
}

void ReadFolderAnew(int folder)
{
    // The folder's own attributes first: once they have changed, the client drops the listing it
    // holds, and the listing read then replaces each name that leads elsewhere on the server.
    struct statx fresh;
    ::statx(folder, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &fresh);
    NamesIn(folder);
}
