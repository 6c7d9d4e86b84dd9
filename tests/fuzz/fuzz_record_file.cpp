// Any bytes as a record file: reading never fails, and after one write the value reads back
// while every other line stays as it was.

#include "IniText.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

// The file's text units: bytes, or UTF-16 code units after a UTF-16 LE BOM.
std::u16string unitsOf(const QByteArray &bytes)
{
    std::u16string units;
    if (bytes.startsWith("\xFF\xFE")) {
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            units += char16_t(uchar(bytes[i]) | uchar(bytes[i + 1]) << 8);
        if (bytes.size() % 2)
            units += char16_t(0xFF00 | uchar(bytes.back())); // keeps a dangling byte apart
    } else {
        for (char byte : bytes)
            units += char16_t(uchar(byte));
    }
    return units;
}

// The old text must appear in the new one but for one stretch within a single line.
bool onlyOneLineDiffers(const std::u16string &before, const std::u16string &after)
{
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return before.substr(prefix, before.size() - prefix - suffix).find(u'\n') ==
           std::u16string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString key = QStringLiteral("KIROKU");
    const QString value = QStringLiteral("60.5");
    // Names with letters match in any case and are found another way than those without.
    for (const QString &section : {QStringLiteral("2018/07/10"), QStringLiteral("10 Jul 2018")}) {
        IniText::parse(bytes).value(section, key);
        const QByteArray written = IniText::withValue(bytes, section, key, value);

        if (IniText::parse(written).value(section, key) != value)
            std::abort();
        if (!onlyOneLineDiffers(unitsOf(bytes), unitsOf(written)))
            std::abort();
    }
    return 0;
}
