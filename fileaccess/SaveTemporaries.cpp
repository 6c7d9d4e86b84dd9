#include "fileaccess/SaveTemporaries.h"

#include "fileaccess/FolderNames.h"
#include "fileaccess/RetryWhileBusy.h"

#include <QRandomGenerator>

#include <unistd.h>

namespace {

constexpr qsizetype kUniqueDigits = 16;

bool isHexDigits(QByteArrayView text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool isTemporaryOf(QByteArrayView entry, const QByteArray &name)
{
    if (entry == name + ".tmp")
        return true;
    const qsizetype prefix = name.size() + 1, suffix = 4;
    return entry.size() == prefix + kUniqueDigits + suffix && entry.startsWith(name + '.') &&
           entry.endsWith(".tmp") && isHexDigits(entry.sliced(prefix, kUniqueDigits));
}

} // namespace

QByteArray NewTemporaryName(const QByteArray &name)
{
    const quint64 unique = QRandomGenerator::system()->generate64();
    return name + '.' + QByteArray::number(unique, 16).rightJustified(kUniqueDigits, '0') + ".tmp";
}

void RemoveTemporaries(int folder, const QByteArray &name)
{
    QList<QByteArray> found;
    if (const std::optional<QList<QByteArray>> names = NamesIn(folder)) {
        for (const QByteArray &entry : *names) {
            if (isTemporaryOf(entry, name))
                found << entry;
        }
    } else {
        // Where the folder cannot be listed, the one name earlier versions used is tried blind;
        // where it can, the listing shows it when it is there, and nothing is tried in vain.
        found << name + ".tmp";
    }
    for (const QByteArray &temporary : found)
        RemoveName(folder, temporary.constData());
}
