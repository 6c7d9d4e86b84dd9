#pragma once

#include "ini/IniText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The copies that sync tools make of the record file beside it when two machines saved before
// they had synced (their names: record/ConflictCopyName.h). The records that only they hold are
// the user's too: the history shows them and the next save writes them into the record file, so
// that no day hides in a copy. A copy itself is never changed or removed.
//
// Which copies count: those beside the file that the record file's path leads to, its link
// followed as a save follows it, since the sync tool makes them beside the real file. Only the
// folder's names are listed, once, and nothing is opened but a conflict copy's name. Passed over,
// changing nothing, is a copy that:
//   - is not a regular file at that very name: a FIFO, a device, a folder, or a link, wherever it
//     leads (a sync tool makes a regular file; a link is someone else's doing);
//   - cannot be read, or is larger than a record file may be;
//   - is binary (IniText::isBinary) or holds no record: no section with the record's key.
//
// Which record of a day wins: the record file's, whenever it holds the day; else that of the first
// copy, in the order of their names, that holds it.
struct ConflictCopy {
    QString name;                               // beside the record file
    std::vector<IniText::SectionValue> records; // never empty
};

// The conflict copies of the record file, in the order of their names; none where its folder
// cannot be found or listed.
std::vector<ConflictCopy> ReadConflictCopies(const QString &recordFilePath);

struct RecordsWithCopies {
    QByteArray bytes;      // the record file's own, then the records that only copies hold
    QStringList takenFrom; // the copies that gave those records
};
// The record file's bytes with the records that only the copies hold, each set as a save sets a
// day's value (IniText::withMissingValues), every other byte kept.
RecordsWithCopies WithRecordsOfCopies(QByteArray recordFile,
                                      const std::vector<ConflictCopy> &copies);

// When a window says that records were taken from such copies.
enum class CopiesTakenBy { History, Save };
// What it says, once for each copy: which copies, where they lie and what became of the records.
QString CopiesTakenMessage(const QStringList &takenFrom, CopiesTakenBy takenBy);
