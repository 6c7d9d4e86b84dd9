/*
 * Collects the records held in a sync tool's conflict copies and merges them into the record
 * file's bytes in memory. ReadConflictCopies supplies the copies in name order, and
 * WithRecordsOfCopies relies on that order to decide which copy wins a day. CopiesTakenMessage
 * then words the list of copies that contributed.
 */
#include "record/ConflictCopies.h"

#include "fileaccess/FolderEntry.h"
#include "fileaccess/FolderNames.h"
#include "fileaccess/ReadRegularFile.h"
#include "record/ConflictCopyName.h"
#include "record/IniFile.h"
#include "record/RecordFile.h"

#include <QFile>

#include <algorithm>

namespace {

// The copy's records; none when it is passed over.
std::vector<IniText::SectionValue> recordsIn(int folder, const QByteArray &name)
{
    RegularFileContents contents = ReadRegularFileNamed(folder, name, kMaxRecordFileSize);
    if (contents.state != RegularFileContents::State::Read)
        return {};
    const IniText text(std::move(contents.bytes));
    return text.isBinary() ? std::vector<IniText::SectionValue>()
                           : text.valuesOfEverySection(kRecordKey);
}

} // namespace

std::vector<ConflictCopy> ReadConflictCopies(const QString &recordFilePath)
{
    const FolderEntry entry = FindEntry(QFile::encodeName(TIniFile(recordFilePath).FileName()));
    // A missing record file is let through, so its copies are still found.
    if (entry.kind == FolderEntry::Kind::Unusable)
        return {};
    std::optional<QList<QByteArray>> names = NamesIn(entry.folder.get());
    if (!names)
        return {};
    // A folder listing has no dependable order; sorting the raw names makes the same copy win each
    // time.
    std::sort(names->begin(), names->end());
    const QString fileName = QFile::decodeName(entry.name);
    std::vector<ConflictCopy> copies;
    for (const QByteArray &name : *names) {
        const QString copyName = QFile::decodeName(name);
        if (!IsConflictCopyName(fileName, copyName))
            continue;
        // The raw name opens the file, since decoding might not turn back into the same bytes.
        std::vector<IniText::SectionValue> records = recordsIn(entry.folder.get(), name);
        if (!records.empty())
            copies.push_back({copyName, std::move(records)});
    }
    return copies;
}

RecordsWithCopies WithRecordsOfCopies(QByteArray recordFile,
                                      const std::vector<ConflictCopy> &copies)
{
    RecordsWithCopies merged{std::move(recordFile), {}};
    for (const ConflictCopy &copy : copies) {
        const qsizetype before = merged.bytes.size();
        // Each copy is merged into the result of those before it. If the file holds day 1, copy A
        // days 1 and 2, and copy B day 2, A gives day 2 and B adds nothing, so only A is listed.
        merged.bytes =
            IniText::withMissingValues(std::move(merged.bytes), kRecordKey, copy.records);
        // A record set where there was none always adds bytes.
        if (merged.bytes.size() != before)
            merged.takenFrom << copy.name;
    }
    return merged;
}

QString CopiesTakenMessage(const QStringList &takenFrom, CopiesTakenBy takenBy)
{
    const QString found =
        QStringLiteral("同期ソフトが作った %1 のコピーに、%1 にない日の記録がありました。");
    const QString done =
        takenBy == CopiesTakenBy::History
            ? QStringLiteral("今までの結果には、その記録も表示しています。次に保存するときに "
                             "%1 へ書き加えます。コピーは変えずに残します。")
            : QStringLiteral("その記録を %1 に書き加えました。コピーは変えずに残してあります。");
    const QString where = QStringLiteral("\n\n記録を取り出したコピー (%1 と同じフォルダー):\n");
    // The parts are joined first so that one arg call fills every %1. The copy names come after
    // it, so a "%1" in a name stays as it is.
    return (found + done + where).arg(kRecordFileName) + takenFrom.join(u'\n');
}
