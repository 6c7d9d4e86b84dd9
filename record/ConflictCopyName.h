#pragma once

#include <QStringView>

// Whether name is that of a copy that a sync tool made of the file fileName beside it, when two
// machines changed the file before they had synced. BASE and .EXT are fileName split at its last
// dot (none: both the dot and EXT are empty):
//
//   Syncthing            BASE.sync-conflict-YYYYMMDD-HHMMSS-DEVICE.EXT   DEVICE: 7 of A-Z and 2-7
//   Nextcloud, ownCloud  BASE (conflicted copy YYYY-MM-DD HHMMSS).EXT
//   Dropbox              BASE (NAME's conflicted copy YYYY-MM-DD).EXT    NAME: anything, not empty
//                        BASE (NAME's conflicted copy YYYY-MM-DD) (N).EXT   N: 1, 2, ..., a later
//                                                                           copy of that day
//
// Each Y, M, D, H and S is an ASCII digit. Letter case counts, as the tools write the names.
bool IsConflictCopyName(QStringView fileName, QStringView name);
