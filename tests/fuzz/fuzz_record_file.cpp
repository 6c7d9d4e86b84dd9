// Any bytes as a record file. A reading model written apart from the reader, straight from the
// reading rules, is the oracle: the reader finds every value the model finds, and after one
// write every value reads as before but the one written, which reads back. The write keeps the
// old text but for one stretch within a single line.

#include "ini/IniText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using Units = std::u16string;

// The file's text units after its BOM: bytes, or UTF-16 code units (a dangling byte dropped).
Units unitsOf(const QByteArray &bytes, bool *utf8)
{
    Units units;
    const bool little = bytes.startsWith("\xFF\xFE");
    *utf8 = !little && !bytes.startsWith("\xFE\xFF");
    if (*utf8) {
        for (qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0; i < bytes.size(); ++i)
            units += char16_t(uchar(bytes[i]));
        return units;
    }
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
        const uchar first = uchar(bytes[i]), second = uchar(bytes[i + 1]);
        units += little ? char16_t(first | second << 8) : char16_t(first << 8 | second);
    }
    return units;
}

bool isBlank(char16_t unit)
{
    return unit == u' ' || unit == u'\t';
}

Units trimmed(const Units &text)
{
    std::size_t start = 0, end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

Units folded(Units name)
{
    for (char16_t &unit : name) {
        if (unit >= u'A' && unit <= u'Z')
            unit = char16_t(unit + (u'a' - u'A'));
    }
    return name;
}

// Names as written are kept to ask the reader with; a lookup gives only the text.
struct Value {
    Units name;
    Units text;
    bool operator==(const Value &other) const { return text == other.text; }
};
struct Section {
    Units name;
    std::map<Units, Value> values; // by folded key, the first of repeated keys
    bool operator==(const Section &other) const { return values == other.values; }
};
// By folded name; the first of repeated sections, whose keys alone count.
using Model = std::map<Units, Section>;

Model modelOf(const QByteArray &bytes)
{
    bool utf8 = true;
    const Units units = unitsOf(bytes, &utf8);
    Model model;
    Section *current = nullptr;
    for (std::size_t start = 0; start < units.size();) {
        std::size_t end = units.find(u'\n', start);
        const std::size_t next = end == Units::npos ? units.size() : end + 1;
        if (end == Units::npos)
            end = units.size();
        Units line = units.substr(start, end - start);
        start = next;
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();

        const Units content = trimmed(line);
        if (content.empty() || content[0] == u';' || content[0] == u'#')
            continue;
        if (content[0] == u'[') {
            const std::size_t close = content.find(u']', 1);
            const Units name =
                trimmed(content.substr(1, close == Units::npos ? Units::npos : close - 1));
            const bool repeated = model.count(folded(name)) != 0;
            current = repeated ? nullptr : &model[folded(name)];
            if (current)
                current->name = name;
            continue;
        }
        const std::size_t equals = content.find(u'=');
        if (!current || equals == Units::npos)
            continue;
        const Units key = trimmed(content.substr(0, equals));
        Units value = trimmed(content.substr(equals + 1));
        if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') &&
            value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        current->values.emplace(folded(key), Value{key, value});
    }
    return model;
}

// The units as the reader's QString, when they stand for one in the file's encoding.
bool asQString(const Units &units, bool utf8, QString *text)
{
    if (!utf8) {
        // Unit by unit: fromUtf16() would take a leading U+FFFE for a byte-order mark.
        *text = QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
        return true;
    }
    QByteArray bytes;
    for (char16_t unit : units)
        bytes += char(unit);
    // Behind another character a leading U+FEFF stays text: only the file's start has a BOM.
    *text = QString::fromUtf8("x" + bytes).sliced(1);
    return text->toUtf8() == bytes; // names that are no valid UTF-8 cannot be asked for
}

// Each lookup, and the one pass over many sections, finds what the model finds.
void checkReaderAgainst(const Model &model, const QByteArray &bytes)
{
    bool utf8 = true;
    unitsOf(bytes, &utf8);
    const IniText text(bytes);
    QStringList names{QStringLiteral("2018/07/10"), QStringLiteral("10 Jul 2018")};
    for (const auto &[foldedName, section] : model) {
        QString name;
        if (!asQString(section.name, utf8, &name))
            continue;
        names.append(name);
        for (const auto &[foldedKey, value] : section.values) {
            QString key, expected;
            if (!asQString(value.name, utf8, &key))
                continue;
            asQString(value.text, utf8, &expected);
            if (text.value(name, key) != expected)
                std::abort();
        }
    }

    const auto checkOnePass = [&](const QStringList &asked) {
        const QString key = QStringLiteral("KIROKU");
        TextList sections;
        for (const QString &name : asked) {
            sections.text += name;
            sections.endText();
        }
        const std::vector<IniText::ValueSpan> found = text.findValues(sections, key);
        const TextList values = text.decodeValues(found);
        for (std::size_t i = 0; i < found.size(); ++i) {
            const std::optional<QString> expected = text.value(asked[qsizetype(i)], key);
            if (found[i].found() != expected.has_value() ||
                (expected && values[qsizetype(i)] != *expected))
                std::abort();
        }
    };
    checkOnePass(names);
    // Names of one length and without letters, as date keys are, take the pass's shortest way.
    QStringList dates{QStringLiteral("2018/07/10"), QStringLiteral("2018/07/11")};
    for (const QString &name : names) {
        if (name.size() == dates[0].size() &&
            std::none_of(name.begin(), name.end(), [](QChar c) { return c.isLetter(); }))
            dates.append(name);
    }
    checkOnePass(dates);
}

// The old text must appear in the new one but for one stretch within a single line.
bool onlyOneLineDiffers(const QByteArray &beforeBytes, const QByteArray &afterBytes)
{
    bool utf8 = true;
    const Units before = unitsOf(beforeBytes, &utf8), after = unitsOf(afterBytes, &utf8);
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return before.substr(prefix, before.size() - prefix - suffix).find(u'\n') == Units::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const Model before = modelOf(bytes);
    checkReaderAgainst(before, bytes);

    const QString key = QStringLiteral("KIROKU");
    const QString value = QStringLiteral("60.5");
    // Names with letters match in any case and are found another way than those without.
    for (const QString &section : {QStringLiteral("2018/07/10"), QStringLiteral("10 Jul 2018")}) {
        const QByteArray written = IniText::withValue(bytes, section, key, value);
        if (IniText(written).value(section, key) != value)
            std::abort();
        if (!onlyOneLineDiffers(bytes, written))
            std::abort();

        Model expected = before;
        const Units name(reinterpret_cast<const char16_t *>(section.utf16()),
                         std::size_t(section.size()));
        expected[folded(name)].values[u"kiroku"].text = u"60.5";
        if (modelOf(written) != expected)
            std::abort();
    }
    return 0;
}
