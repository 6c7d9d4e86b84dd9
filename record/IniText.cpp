#include "record/IniText.h"

#include "record/FindFirstOf.h"
#include "record/NameTable.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <string.h>

namespace {

char16_t asciiLower(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
}

bool isBlank(char16_t unit)
{
    return unit == u' ' || unit == u'\t';
}

constexpr auto isAsciiLetter = [](QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
};

// The length in bytes that all the names share, when none has a "]", a line end, or a blank at
// either end, so that a header's name of that length is just the bytes before its "]"; else 0.
qsizetype plainLength(const QByteArray &names, const std::vector<qsizetype> &ends)
{
    const qsizetype length = ends.empty() ? 0 : ends[0];
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const qsizetype start = i == 0 ? 0 : ends[i - 1];
        if (ends[i] - start != length)
            return 0;
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    for (qsizetype start = 0; start < names.size(); start += length) {
        if (blank(names[start]) || blank(names[start + length - 1]))
            return 0;
    }
    return names.contains(']') || names.contains('\n') ? 0 : length;
}

} // namespace

IniText::IniText(QByteArray bytes)
    : m_bytes(std::move(bytes))
{
    if (m_bytes.startsWith("\xFF\xFE") || m_bytes.startsWith("\xFE\xFF")) {
        m_encoding = m_bytes.startsWith("\xFF") ? Encoding::Utf16Le : Encoding::Utf16Be;
        m_unitSize = 2;
        m_textStart = 2;
    } else if (m_bytes.startsWith("\xEF\xBB\xBF")) {
        m_textStart = 3;
    }
    // A dangling half code unit at the end belongs to no line and stays where it is.
    m_textEnd = m_bytes.size() - (m_bytes.size() - m_textStart) % m_unitSize;

    const qsizetype firstNewline = indexOf(u'\n', {m_textStart, m_textEnd});
    const qsizetype firstEnd = firstNewline < 0 ? m_textEnd : firstNewline;
    if (firstEnd > m_textStart && unit(firstEnd - m_unitSize) == u'\r')
        m_lineEnd = QStringLiteral("\r\n");
}

// Only header lines matter here, so the search jumps from one "[" to the next.
template <typename Visit> void IniText::forEachHeader(Visit visit) const
{
    if (m_encoding == Encoding::Utf8) {
        forEachHeaderInBytes(visit);
        return;
    }
    for (qsizetype bracket = indexOf(u'[', {m_textStart, m_textEnd}); bracket >= 0;) {
        const std::optional<Header> header = headerAt(lineStartOf(bracket));
        if (header && !visit(*header))
            return;
        bracket = indexOf(u'[', {lineAt(bracket).next, m_textEnd});
    }
}

// The same search on bytes, for UTF-8 text, nearly every record file: the history visits every
// header, and through unit() each costs several times as much (bench/README.md). The line's end
// is left to be found for the few headers whose sections are read.
template <typename Visit> void IniText::forEachHeaderInBytes(Visit visit) const
{
    const char *const text = m_bytes.constData();
    forEachHeaderBracket([&](const char *bracket, const char *lineStart) -> const char * {
        const char *stop = nullptr;
        const Span name = headerNameAt(bracket, &stop);
        return visit(Header{name, lineStart - text}) ? stop : nullptr;
    });
}

template <typename Visit> void IniText::forEachHeaderBracket(Visit visit) const
{
    const char *const begin = m_bytes.constData() + m_textStart;
    const char *const end = m_bytes.constData() + m_textEnd;
    for (const char *bracket = FindFirstOf(begin, end, '['); bracket != end;) {
        const char *lineStart = bracket;
        while (lineStart > begin && (lineStart[-1] == ' ' || lineStart[-1] == '\t'))
            --lineStart;
        const char *searchOn = bracket + 1;
        if (lineStart == begin || lineStart[-1] == '\n') { // not a "[" within a line
            searchOn = visit(bracket, lineStart);
            if (!searchOn)
                return;
        }
        bracket = FindFirstOf(searchOn, end, '[');
    }
}

IniText::Span IniText::headerNameAt(const char *bracket, const char **stop) const
{
    const char *const text = m_bytes.constData();
    const char *const end = text + m_textEnd;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const char *nameStart = bracket + 1;
    *stop = FindFirstOf(nameStart, end, ']', '\n');
    const char *nameEnd = *stop;
    if ((nameEnd == end || *nameEnd == '\n') && nameEnd > nameStart && nameEnd[-1] == '\r')
        --nameEnd;
    while (nameStart < nameEnd && blank(*nameStart))
        ++nameStart;
    while (nameEnd > nameStart && blank(nameEnd[-1]))
        --nameEnd;
    return {nameStart - text, nameEnd - text};
}

std::optional<IniText::Header> IniText::headerAt(qsizetype lineStart) const
{
    qsizetype bracket = lineStart;
    while (bracket < m_textEnd && isBlank(unit(bracket)))
        bracket += m_unitSize;
    if (bracket == m_textEnd || unit(bracket) != u'[')
        return std::nullopt;
    const Line line = lineAt(lineStart);
    const Span inside{bracket + m_unitSize, trimmed(line.content).end};
    const qsizetype close = indexOf(u']', inside);
    return Header{trimmed({inside.start, close < 0 ? inside.end : close}), lineStart};
}

qsizetype IniText::lineStartOf(qsizetype at) const
{
    while (at > m_textStart && unit(at - m_unitSize) != u'\n')
        at -= m_unitSize;
    return at;
}

IniText::Line IniText::lineAt(qsizetype start) const
{
    Line line;
    line.content.start = start;
    const qsizetype newline = indexOf(u'\n', {start, m_textEnd});
    line.terminated = newline >= 0;
    line.next = line.terminated ? newline + m_unitSize : m_textEnd;
    line.content.end = line.terminated ? newline : m_textEnd;
    // A "\r" at the very end counts as a line end too, as it will once a line is added.
    if (line.content.end > start && unit(line.content.end - m_unitSize) == u'\r')
        line.content.end -= m_unitSize;
    return line;
}

std::optional<IniText::Entry> IniText::entryIn(Span content) const
{
    if (content.start == content.end || unit(content.start) == u'[' ||
        unit(content.start) == u';' || unit(content.start) == u'#')
        return std::nullopt;
    const qsizetype equals = indexOf(u'=', content);
    if (equals < 0)
        return std::nullopt;
    return Entry{trimmed({content.start, equals}), trimmed({equals + m_unitSize, content.end}),
                 equals + m_unitSize};
}

std::optional<IniText::Header> IniText::scanFor(const QString &section) const
{
    const QByteArray query = encode(section);
    // Without letters, whose case may differ, a header's name is the query's very units, and
    // searching for them skips the many headers of other days.
    const bool hasAsciiLetter = std::any_of(section.begin(), section.end(), isAsciiLetter);
    if (!query.isEmpty() && !hasAsciiLetter) {
        // A line has one header at most, so the search goes on at the next line.
        for (qsizetype at = indexOfUnits(query, m_textStart); at >= 0;
             at = indexOfUnits(query, lineAt(at).next)) {
            const std::optional<Header> header = headerAt(lineStartOf(at));
            if (header && sameName(header->name, query, {0, query.size()}))
                return header;
        }
        return std::nullopt;
    }

    std::optional<Header> found;
    forEachHeader([&](const Header &header) {
        if (sameName(header.name, query, {0, query.size()}))
            found = header;
        return !found;
    });
    return found;
}

// A section's body runs up to the next header line.
std::optional<IniText::Entry> IniText::findEntry(const Header &section, const QByteArray &key,
                                                 Line *lastFilled) const
{
    *lastFilled = lineAt(section.lineStart);
    for (qsizetype start = lastFilled->next; start < m_textEnd;) {
        const Line line = lineAt(start);
        const Span content = trimmed(line.content);
        if (content.start < content.end && unit(content.start) == u'[')
            break;
        const std::optional<Entry> entry = entryIn(content);
        if (entry && sameName(entry->key, key, {0, key.size()}))
            return entry;
        if (content.start < content.end)
            *lastFilled = line;
        start = line.next;
    }
    return std::nullopt;
}

IniText::Span IniText::unquoted(Span value) const
{
    const qsizetype length = (value.end - value.start) / m_unitSize;
    if (length >= 2 && (unit(value.start) == u'"' || unit(value.start) == u'\'') &&
        unit(value.end - m_unitSize) == unit(value.start))
        return {value.start + m_unitSize, value.end - m_unitSize};
    return value;
}

std::optional<QString> IniText::value(const QString &section, const QString &key) const
{
    const std::optional<Header> found = scanFor(section);
    if (!found)
        return std::nullopt;
    Line lastFilled;
    const std::optional<Entry> entry = findEntry(*found, encode(key), &lastFilled);
    if (!entry)
        return std::nullopt;
    return decode(unquoted(entry->value));
}

std::vector<IniText::ValueSpan> IniText::findValues(const TextList &sections,
                                                    const QString &key) const
{
    // The names as the file would spell them, in one buffer, folded to lower case when any has
    // a letter (otherwise a header with letters cannot match, and nothing needs folding).
    bool foldCase = false;
    std::vector<qsizetype> ends;
    QByteArray names = encodeAll(sections, &ends, &foldCase);
    if (foldCase)
        names = folded(names, {0, names.size()});
    const NameTable index(names, ends); // a name asked for twice is found once

    const QByteArray keyUnits = encode(key);
    const QByteArray keyEquals = keyUnits + encode(u"=");
    std::vector<ValueSpan> values(ends.size());
    std::vector<bool> seen(ends.size()); // the first section of a name counts alone
    const auto take = [&](const Header &header, int hit) {
        if (hit < 0 || seen[hit])
            return;
        seen[hit] = true;
        // As the program writes it, the key opens the section's first line: that line is then
        // the entry findEntry would find, without its walk.
        const qsizetype newline = indexOf(u'\n', {header.name.end, m_textEnd});
        const qsizetype body = newline < 0 ? m_textEnd : newline + m_unitSize;
        Span value;
        Line lastFilled;
        if (m_textEnd - body >= keyEquals.size() &&
            std::memcmp(m_bytes.constData() + body, keyEquals.constData(),
                        std::size_t(keyEquals.size())) == 0)
            value = unquoted(trimmed({body + keyEquals.size(), lineAt(body).content.end}));
        else if (const std::optional<Entry> entry = findEntry(header, keyUnits, &lastFilled))
            value = unquoted(entry->value);
        else
            return;
        values[hit].start = value.start;
        values[hit].end = value.end;
    };
    const auto nameIn = [&](const QByteArray &bytes, Span name) {
        return QByteArrayView(bytes.constData() + name.start, name.end - name.start);
    };

    const qsizetype length =
        m_encoding == Encoding::Utf8 && !foldCase ? plainLength(names, ends) : 0;
    if (length == 0) {
        QByteArray foldedName;
        forEachHeader([&](const Header &header) {
            if (!foldCase) {
                take(header, index.find(nameIn(m_bytes, header.name)));
            } else {
                foldedName = folded(m_bytes, header.name);
                take(header, index.find(foldedName));
            }
            return true;
        });
    } else {
        // Where "]" follows the name's length, the name is exactly those bytes if it is one of
        // the names, and otherwise none of them (each has that length and no "]"): the search
        // for the name's end is left to the other headers.
        const char *const text = m_bytes.constData();
        const char *const end = text + m_textEnd;
        forEachHeaderBracket([&](const char *bracket, const char *lineStart) -> const char * {
            const char *const name = bracket + 1;
            if (end - name > length && name[length] == ']') {
                take({{name - text, name + length - text}, lineStart - text},
                     index.find(QByteArrayView(name, length)));
                return name + length;
            }
            const char *stop = nullptr;
            const Header header{headerNameAt(bracket, &stop), lineStart - text};
            take(header, index.find(nameIn(m_bytes, header.name)));
            return stop;
        });
    }
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = values[std::size_t(index.firstOfName(i))];
    return values;
}

TextList IniText::decodeValues(const std::vector<ValueSpan> &values) const
{
    TextList decoded;
    decoded.ends.reserve(values.size());
    const char *const bytes = m_bytes.constData();
    if (m_encoding == Encoding::Utf8) {
        // Nearly always ASCII, a unit for each byte, written in one pass without a check first.
        qsizetype total = 0;
        for (const ValueSpan value : values)
            total += value.found() ? value.end - value.start : 0;
        decoded.text.resize(total);
        char16_t *const begin = reinterpret_cast<char16_t *>(decoded.text.data());
        char16_t *out = begin;
        uchar allBytes = 0;
        for (const ValueSpan value : values) {
            for (qsizetype at = value.start; at < value.end; ++at) {
                allBytes |= uchar(bytes[at]);
                *out++ = uchar(bytes[at]);
            }
            decoded.ends.push_back(out - begin);
        }
        if (allBytes < 0x80)
            return decoded;
        decoded = TextList();
    }
    for (const ValueSpan value : values) {
        if (value.found())
            decoded.text.append(decode({value.start, value.end}));
        decoded.endText();
    }
    return decoded;
}

QByteArray IniText::withValue(QByteArray bytes, const QString &section, const QString &key,
                              const QString &value)
{
    IniText text(std::move(bytes));
    const Edit edit = text.editFor(section, key, value);
    return text.m_bytes.replace(edit.at, edit.removed, text.encode(edit.inserted));
}

IniText::Edit IniText::editFor(const QString &section, const QString &key,
                               const QString &value) const
{
    const QString entry = key + u'=' + value;
    const std::optional<Header> found = scanFor(section);
    if (!found)
        return {m_textEnd, 0,
                endOfLastLine() + u'[' + section + u']' + m_lineEnd + entry + m_lineEnd};

    Line lastFilled;
    if (const std::optional<Entry> existing = findEntry(*found, encode(key), &lastFilled)) {
        const qsizetype valueEnd = lineAt(existing->valueStart).content.end;
        return {existing->valueStart, valueEnd - existing->valueStart, value};
    }
    return {lastFilled.next, 0,
            lastFilled.terminated ? entry + m_lineEnd : endOfLastLine() + entry};
}

QString IniText::endOfLastLine() const
{
    if (m_textEnd == m_textStart || unit(m_textEnd - m_unitSize) == u'\n')
        return QString();
    // A lone "\r" already ends the line; doubling it would put a "\r" into the line's text.
    return unit(m_textEnd - m_unitSize) == u'\r' ? QStringLiteral("\n") : m_lineEnd;
}

IniText::Span IniText::trimmed(Span span) const
{
    while (span.start < span.end && isBlank(unit(span.start)))
        span.start += m_unitSize;
    while (span.end > span.start && isBlank(unit(span.end - m_unitSize)))
        span.end -= m_unitSize;
    return span;
}

qsizetype IniText::indexOf(char16_t wanted, Span span) const
{
    if (m_encoding == Encoding::Utf8) {
        const char *const text = m_bytes.constData();
        const char *const at = FindFirstOf(text + span.start, text + span.end, char(wanted));
        return at == text + span.end ? -1 : at - text;
    }
    for (qsizetype at = span.start; at < span.end; at += 2) {
        if (unit(at) == wanted)
            return at;
    }
    return -1;
}

qsizetype IniText::indexOfUnits(const QByteArray &units, qsizetype from) const
{
    const char *text = m_bytes.constData();
    while (from < m_textEnd) {
        const void *found = ::memmem(text + from, std::size_t(m_textEnd - from), units.constData(),
                                     std::size_t(units.size()));
        if (!found)
            return -1;
        const qsizetype at = static_cast<const char *>(found) - text;
        if ((at - m_textStart) % m_unitSize == 0)
            return at;
        from = at + 1; // the bytes found straddle two code units
    }
    return -1;
}

bool IniText::sameName(Span name, const QByteArray &other, Span otherName) const
{
    if (name.end - name.start != otherName.end - otherName.start)
        return false;
    if (std::memcmp(m_bytes.constData() + name.start, other.constData() + otherName.start,
                    std::size_t(name.end - name.start)) == 0)
        return true; // the same case, as in the files the program writes
    for (qsizetype i = 0; i < name.end - name.start; i += m_unitSize) {
        if (asciiLower(unit(name.start + i)) != asciiLower(unitIn(other, otherName.start + i)))
            return false;
    }
    return true;
}

QByteArray IniText::folded(const QByteArray &bytes, Span name) const
{
    QByteArray lower = bytes.mid(name.start, name.end - name.start);
    // In UTF-16 the letter is the unit's low byte, whose partner byte is zero.
    const qsizetype low = m_encoding == Encoding::Utf16Be ? 1 : 0;
    for (qsizetype at = 0; at < lower.size(); at += m_unitSize) {
        const char16_t letter = unitIn(lower, at);
        if (letter != asciiLower(letter))
            lower[at + low] = char(asciiLower(letter));
    }
    return lower;
}

QString IniText::decode(Span span) const
{
    if (m_encoding == Encoding::Utf8) {
        // A U+FEFF that opens a value is part of it: only the file's first bytes are a BOM.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        return decoder(QByteArrayView(m_bytes).sliced(span.start, span.end - span.start));
    }
    QString text((span.end - span.start) / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(unit(span.start + 2 * i));
    return text;
}

QByteArray IniText::encodeAll(const TextList &texts, std::vector<qsizetype> *ends,
                              bool *hasAsciiLetter) const
{
    ends->reserve(std::size_t(texts.size()));
    QByteArray bytes;
    if (m_encoding == Encoding::Utf8) {
        // Nearly always ASCII, a byte for each unit, written in one pass without a check first.
        bytes.resize(texts.text.size());
        char *const begin = bytes.data();
        // Written so that the compiler does it in vectors: no branch, no bool.
        unsigned allUnits = 0, letters = 0;
        const char16_t *const units = reinterpret_cast<const char16_t *>(texts.text.constData());
        const qsizetype size = texts.text.size();
        for (qsizetype i = 0; i < size; ++i) {
            const unsigned unit = units[i];
            allUnits |= unit;
            letters |= unsigned((unit | 0x20) - 'a') < 26u ? 1u : 0u;
            begin[i] = char(unit);
        }
        if (allUnits < 0x80) {
            ends->assign(texts.ends.begin(), texts.ends.end());
            *hasAsciiLetter = letters != 0;
            return bytes;
        }
        bytes.clear();
    }
    *hasAsciiLetter = false;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        appendEncoded(bytes, texts[i]);
        ends->push_back(bytes.size());
        *hasAsciiLetter =
            *hasAsciiLetter || std::any_of(texts[i].begin(), texts[i].end(), isAsciiLetter);
    }
    return bytes;
}

QByteArray IniText::encode(QStringView text) const
{
    QByteArray bytes;
    appendEncoded(bytes, text);
    return bytes;
}

void IniText::appendEncoded(QByteArray &bytes, QStringView text) const
{
    if (m_encoding == Encoding::Utf8) {
        if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
            const qsizetype at = bytes.size();
            bytes.resize(at + text.size());
            std::transform(text.begin(), text.end(), bytes.begin() + at,
                           [](QChar c) { return char(c.unicode()); });
        } else {
            bytes.append(text.toUtf8());
        }
        return;
    }
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        if (m_encoding == Encoding::Utf16Le)
            bytes.append(low).append(high);
        else
            bytes.append(high).append(low);
    }
}
