#include "ini/IniText.h"

#include "ini/CodeUnits.h"
#include "ini/FindByte.h"
#include "ini/NameTable.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

char16_t asciiLower(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
}

bool isBlank(char16_t unit)
{
    return unit == u' ' || unit == u'\t';
}

// Where the line of the "[" at bracket starts when only blanks stand before it on its line, as
// a header's "[" does; nullptr when it stands within a line.
template <typename Units> const char *headerLineStart(const char *begin, const char *bracket)
{
    constexpr qsizetype size = Units::kSize;
    const char *lineStart = bracket;
    while (lineStart > begin && Units::unit(lineStart - size) != u'\n' &&
           isBlank(Units::unit(lineStart - size)))
        lineStart -= size;
    if (lineStart > begin && Units::unit(lineStart - size) != u'\n')
        return nullptr;
    return lineStart;
}

constexpr auto isAsciiLetter = [](QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
};

// The byte length that all the names share, when none is empty or has a "]", a line end, or a
// blank at either end; else 0.
qsizetype plainLength(const QString &names, const std::vector<qsizetype> &nameEnds,
                      const std::vector<qsizetype> &byteEnds)
{
    for (std::size_t i = 0; i < byteEnds.size(); ++i) {
        const qsizetype start = StartOf(nameEnds, i);
        const qsizetype end = nameEnds[i];
        if (byteEnds[i] - StartOf(byteEnds, i) != byteEnds[0] || start == end ||
            isBlank(names[start].unicode()) || isBlank(names[end - 1].unicode()))
            return 0;
    }
    return byteEnds.empty() || names.contains(u']') || names.contains(u'\n') ? 0 : byteEnds[0];
}

// Whether a header names this section only where its bytes stand in the file as they are: a name
// that has no ASCII letter to match in another case, no blank at either end to be trimmed, and no
// "]", "\r" or line end, which a header's name cannot end with.
bool isExactName(const QString &name)
{
    const auto breaksName = [](QChar c) {
        return isAsciiLetter(c) || c == u']' || c == u'\r' || c == u'\n';
    };
    return !name.isEmpty() && !isBlank(name.front().unicode()) && !isBlank(name.back().unicode()) &&
           std::none_of(name.begin(), name.end(), breaksName);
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

// Only header lines matter here, so the search jumps from one "[" to the next. A header is a
// line whose first unit but blanks is "["; its name runs to the first "]" or the line's end,
// without the blanks around it. Given plainLength, the byte length that every name asked for
// has when none of them has a "]", a line end or a blank at either end, a header closed by "]"
// at that length is taken as those bytes, which are one of the names exactly when its name is.
template <typename Units, typename Visit>
void IniText::scanHeaders(qsizetype plainLength, Visit visit) const
{
    const char *const text = m_bytes.constData();
    const char *const begin = text + m_textStart;
    const char *const end = text + m_textEnd;
    constexpr qsizetype size = Units::kSize;
    const auto blank = [](const char *at) { return isBlank(Units::unit(at)); };
    const auto header = [&](const char *nameStart, const char *nameEnd, const char *lineStart,
                            const char *stop) {
        return Header{{nameStart - text, nameEnd - text}, lineStart - text, stop - text};
    };
    for (const char *bracket = Units::find(begin, end, u'['); bracket != end;) {
        const char *const lineStart = headerLineStart<Units>(begin, bracket);
        const char *const nameStart = bracket + size;
        if (!lineStart) {
            bracket = Units::find(nameStart, end, u'['); // a "[" within a line
            continue;
        }
        const char *stop = nameStart + plainLength;
        if (plainLength > 0 && end - nameStart > plainLength && Units::unit(stop) == u']') {
            if (!visit(header(nameStart, stop, lineStart, stop)))
                return;
        } else {
            stop = nameStart;
            while (stop < end && Units::unit(stop) != u']' && Units::unit(stop) != u'\n')
                stop += size;
            const char *nameEnd = stop;
            // The "\r" of a line end, or one at the very end, ends a name that no "]" closes.
            if ((stop == end || Units::unit(stop) == u'\n') && nameEnd > nameStart &&
                Units::unit(nameEnd - size) == u'\r')
                nameEnd -= size;
            const char *trimmedStart = nameStart;
            while (trimmedStart < nameEnd && blank(trimmedStart))
                trimmedStart += size;
            while (nameEnd > trimmedStart && blank(nameEnd - size))
                nameEnd -= size;
            if (!visit(header(trimmedStart, nameEnd, lineStart, stop)))
                return;
        }
        bracket = Units::find(stop, end, u'['); // a line holds one header at most
    }
}

template <typename Visit> void IniText::forEachHeader(Visit visit, qsizetype plainLength) const
{
    switch (m_encoding) {
    case Encoding::Utf8:
        scanHeaders<Utf8Units>(plainLength, visit);
        break;
    case Encoding::Utf16Le:
        scanHeaders<Utf16Units<true>>(plainLength, visit);
        break;
    case Encoding::Utf16Be:
        scanHeaders<Utf16Units<false>>(plainLength, visit);
        break;
    }
}

qsizetype IniText::headerLineStartAt(qsizetype bracket) const
{
    const char *const text = m_bytes.constData();
    const char *lineStart = nullptr;
    switch (m_encoding) {
    case Encoding::Utf8:
        lineStart = headerLineStart<Utf8Units>(text + m_textStart, text + bracket);
        break;
    case Encoding::Utf16Le:
        lineStart = headerLineStart<Utf16Units<true>>(text + m_textStart, text + bracket);
        break;
    case Encoding::Utf16Be:
        lineStart = headerLineStart<Utf16Units<false>>(text + m_textStart, text + bracket);
        break;
    }
    return lineStart ? lineStart - text : -1;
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
    if (isExactName(section))
        return headerNamed(query);
    std::optional<Header> found;
    forEachHeader([&](const Header &header) {
        if (sameName(header.name, query, {0, query.size()}))
            found = header;
        return !found;
    });
    return found;
}

// The name's bytes are searched for at once, and only where they stand is it asked whether they
// are a header's name: whatever a header holds around its name, blanks, a "\r" before the line
// end, the name's bytes are in the file as they are in the query.
std::optional<IniText::Header> IniText::headerNamed(const QByteArray &name) const
{
    const char *const text = m_bytes.constData();
    const auto blankAt = [&](qsizetype at) { return isBlank(unit(at)); };
    for (qsizetype from = m_textStart;;) {
        const qsizetype at =
            FindBytes(text + from, text + m_textEnd, name.constData(), std::size_t(name.size())) -
            text;
        if (at == m_textEnd)
            return std::nullopt;
        from = at + 1;
        if ((at - m_textStart) % m_unitSize != 0) // across two UTF-16 units
            continue;
        qsizetype bracket = at - m_unitSize;
        while (bracket >= m_textStart && blankAt(bracket))
            bracket -= m_unitSize;
        if (bracket < m_textStart || unit(bracket) != u'[')
            continue;
        const qsizetype lineStart = headerLineStartAt(bracket);
        if (lineStart < 0)
            continue; // a "[" within a line
        qsizetype stop = at + name.size();
        while (stop < m_textEnd && blankAt(stop))
            stop += m_unitSize;
        const bool lineEndsAfterCr =
            stop < m_textEnd && unit(stop) == u'\r' &&
            (stop + m_unitSize == m_textEnd || unit(stop + m_unitSize) == u'\n');
        if (lineEndsAfterCr)
            stop += m_unitSize;
        else if (stop < m_textEnd && unit(stop) != u']' && unit(stop) != u'\n')
            continue; // a longer name
        return Header{{at, at + name.size()}, lineStart, stop};
    }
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
    // Out of the header search's way: most headers are not asked for.
    const auto take = [&](const Header &header, int hit) Q_DECL_COLD_FUNCTION {
        seen[std::size_t(hit)] = true;
        // As the program writes it, the key opens the section's first line: that line is then
        // the entry findEntry would find, without its walk.
        const qsizetype newline = indexOf(u'\n', {header.nameStop, m_textEnd});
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

    const auto lookUp = [&](const Header &header, QByteArrayView name) {
        const int hit = index.find(name);
        if (hit >= 0 && !seen[std::size_t(hit)])
            take(header, hit);
        return true;
    };
    if (foldCase) {
        QByteArray foldedName;
        forEachHeader([&](const Header &header) {
            foldedName = folded(m_bytes, header.name);
            return lookUp(header, foldedName);
        });
    } else {
        forEachHeader(
            [&](const Header &header) { return lookUp(header, nameIn(m_bytes, header.name)); },
            plainLength(sections.text, sections.ends, ends));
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

std::vector<IniText::SectionValue> IniText::valuesOfEverySection(const QString &key) const
{
    const QByteArray keyUnits = encode(key);
    std::vector<SectionValue> values;
    QSet<QByteArray> seen; // names folded, as a lookup matches them
    forEachHeader([&](const Header &header) {
        const QByteArray name = folded(m_bytes, header.name);
        if (seen.contains(name))
            return true;
        seen.insert(name);
        Line lastFilled;
        if (const std::optional<Entry> entry = findEntry(header, keyUnits, &lastFilled))
            values.push_back({decode(header.name), decode(unquoted(entry->value))});
        return true;
    });
    return values;
}

bool IniText::isBinary() const
{
    return indexOf(u'\0', {m_textStart, m_textEnd}) >= 0;
}

QByteArray IniText::withValue(QByteArray bytes, const QString &section, const QString &key,
                              const QString &value)
{
    IniText text(std::move(bytes));
    const Edit edit = text.editFor(section, key, value);
    const QByteArray inserted = text.encode(edit.inserted);
    QByteArray &old = text.m_bytes;
    if (inserted.size() == edit.removed) // in place, with no copy unless the bytes are shared
        return old.replace(edit.at, edit.removed, inserted);
    // Written once at its final size: a copy grown by the insertion asks the allocator for more
    // than it keeps, which for a long file is fresh pages to fault in at every save.
    QByteArray spliced(old.size() - edit.removed + inserted.size(), Qt::Uninitialized);
    char *out = std::copy_n(old.constData(), edit.at, spliced.data());
    out = std::copy_n(inserted.constData(), inserted.size(), out);
    std::copy(old.constData() + edit.at + edit.removed, old.constData() + old.size(), out);
    return spliced;
}

QByteArray IniText::withMissingValues(QByteArray bytes, const QString &key,
                                      const std::vector<SectionValue> &values)
{
    TextList sections;
    for (const SectionValue &value : values) {
        sections.text += value.section;
        sections.endText();
    }
    const std::vector<ValueSpan> found = IniText(bytes).findValues(sections, key);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!found[i].found())
            bytes = withValue(std::move(bytes), values[i].section, key, values[i].value);
    }
    return bytes;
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
        const void *at = std::memchr(m_bytes.constData() + span.start, int(wanted),
                                     std::size_t(span.end - span.start));
        return at ? static_cast<const char *>(at) - m_bytes.constData() : -1;
    }
    for (qsizetype at = span.start; at < span.end; at += 2) {
        if (unit(at) == wanted)
            return at;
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
    *hasAsciiLetter = std::any_of(texts.text.begin(), texts.text.end(), isAsciiLetter);
    if (m_encoding == Encoding::Utf8) {
        QByteArray bytes = texts.text.toUtf8();
        if (bytes.size() == texts.text.size()) { // all ASCII: a byte for each unit
            ends->assign(texts.ends.begin(), texts.ends.end());
            return bytes;
        }
    }
    QByteArray bytes;
    ends->reserve(std::size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        appendEncoded(bytes, texts[i]);
        ends->push_back(bytes.size());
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
