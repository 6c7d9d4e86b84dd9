#include "record/ConflictCopyName.h"

#include <algorithm>

namespace {

// Whether unit fits one place of a shape: "9" stands for an ASCII digit, "A" for a letter A-Z or a
// digit 2-7 (Syncthing's device IDs are base32), anything else for itself.
bool fits(QChar unit, QChar shape)
{
    const char16_t code = unit.unicode();
    if (shape == u'9')
        return code >= u'0' && code <= u'9';
    if (shape == u'A')
        return (code >= u'A' && code <= u'Z') || (code >= u'2' && code <= u'7');
    return unit == shape;
}

bool hasShape(QStringView text, QStringView shape)
{
    return text.size() == shape.size() && std::equal(text.begin(), text.end(), shape.begin(), fits);
}

// Nothing, or " (N)" with N a whole number from 1 on, without leading zeros.
bool isCopyNumberOrNone(QStringView text)
{
    if (text.isEmpty())
        return true;
    if (text.size() < 4 || !text.startsWith(u" (") || !text.endsWith(u')') || text[2] == u'0')
        return false;
    const QStringView number = text.sliced(2, text.size() - 3);
    return std::all_of(number.begin(), number.end(), [](QChar unit) { return fits(unit, u'9'); });
}

// What stands between BASE and .EXT.
bool isConflictMark(QStringView mark)
{
    if (hasShape(mark, u".sync-conflict-99999999-999999-AAAAAAA") ||
        hasShape(mark, u" (conflicted copy 9999-99-99 999999)"))
        return true;
    // Dropbox's NAME may hold anything: the last "'s conflicted copy " ends it.
    constexpr QStringView kDropbox = u"'s conflicted copy ";
    constexpr QStringView kDate = u"9999-99-99)";
    const qsizetype nameEnd = mark.lastIndexOf(kDropbox);
    if (!mark.startsWith(u" (") || nameEnd <= 2)
        return false;
    const QStringView rest = mark.sliced(nameEnd + kDropbox.size());
    return rest.size() >= kDate.size() && hasShape(rest.first(kDate.size()), kDate) &&
           isCopyNumberOrNone(rest.sliced(kDate.size()));
}

} // namespace

bool IsConflictCopyName(QStringView fileName, QStringView name)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QStringView base = dot < 0 ? fileName : fileName.first(dot);
    const QStringView extension = dot < 0 ? QStringView() : fileName.sliced(dot);
    if (fileName.isEmpty() || name.size() <= fileName.size() || !name.startsWith(base) ||
        !name.endsWith(extension))
        return false;
    return isConflictMark(name.sliced(base.size(), name.size() - fileName.size()));
}
