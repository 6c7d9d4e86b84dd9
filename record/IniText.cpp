#include "IniText.h"

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString asciiLower(QStringView text)
{
    QString lower = text.toString();
    for (QChar &c : lower) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lower;
}

QString unquote(QStringView value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2).toString();
    return value.toString();
}

} // namespace

IniText IniText::parse(QByteArray bytes)
{
    IniText text;
    text.m_bytes = std::move(bytes);
    if (text.m_bytes.startsWith("\xFF\xFE")) {
        text.m_encoding = Encoding::Utf16Le;
        text.m_unitSize = 2;
        text.m_textStart = 2;
    } else if (text.m_bytes.startsWith("\xEF\xBB\xBF")) {
        text.m_textStart = 3;
    }
    // A dangling half code unit at the end belongs to no line and stays where it is.
    text.m_textEnd =
        text.m_bytes.size() - (text.m_bytes.size() - text.m_textStart) % text.m_unitSize;
    text.splitLines();
    return text;
}

void IniText::splitLines()
{
    bool lineEndKnown = false;
    QHash<QString, QString> *section = nullptr;

    for (qsizetype start = m_textStart; start < m_textEnd;) {
        const qsizetype newline = find(u'\n', start, m_textEnd);
        const qsizetype end = newline < 0 ? m_textEnd : newline + m_unitSize;
        qsizetype contentEnd = newline < 0 ? m_textEnd : newline;
        if (newline >= 0 && contentEnd - m_unitSize >= start &&
            isUnit(contentEnd - m_unitSize, u'\r'))
            contentEnd -= m_unitSize;
        if (newline >= 0 && !lineEndKnown) {
            m_lineEnd = contentEnd == newline ? QStringLiteral("\n") : QStringLiteral("\r\n");
            lineEndKnown = true;
        }

        Line line{start, contentEnd, end, Kind::Other, {}, -1};
        const QString content = decode(start, contentEnd);
        const QStringView trimmed = trimBlanks(content);
        if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.indexOf(u']');
            line.kind = Kind::Section;
            line.name = asciiLower(trimBlanks(trimmed.mid(1, close < 0 ? -1 : close - 1)));
            // Entries of a repeated section are never found: the first one wins.
            section = m_values.contains(line.name) ? nullptr : &m_values[line.name];
        } else if (!trimmed.startsWith(u';') && !trimmed.startsWith(u'#') &&
                   trimmed.contains(u'=')) {
            const qsizetype equals = content.indexOf(u'=');
            line.kind = Kind::Entry;
            line.name = asciiLower(trimBlanks(QStringView(content).left(equals)));
            line.valueStart = find(u'=', start, contentEnd) + m_unitSize;
            if (section && !section->contains(line.name))
                section->insert(line.name,
                                unquote(trimBlanks(QStringView(content).mid(equals + 1))));
        }
        m_lines.push_back(std::move(line));
        start = end;
    }
}

std::optional<QString> IniText::value(const QString &section, const QString &key) const
{
    const auto sectionIt = m_values.constFind(asciiLower(section));
    if (sectionIt == m_values.cend())
        return std::nullopt;
    const auto keyIt = sectionIt->constFind(asciiLower(key));
    if (keyIt == sectionIt->cend())
        return std::nullopt;
    return *keyIt;
}

QByteArray IniText::withValue(const QString &section, const QString &key,
                              const QString &value) const
{
    const QString sectionName = asciiLower(section);
    const QString keyName = asciiLower(key);
    const QString entry = key + u'=' + value;

    auto header = m_lines.cbegin();
    while (header != m_lines.cend() &&
           !(header->kind == Kind::Section && header->name == sectionName))
        ++header;

    QByteArray result = m_bytes;
    if (header == m_lines.cend()) {
        const bool unterminated =
            !m_lines.empty() && m_lines.back().end == m_lines.back().contentEnd;
        QString appended = unterminated ? m_lineEnd : QString();
        appended += u'[' + section + u']' + m_lineEnd + entry + m_lineEnd;
        return result.insert(m_textEnd, encode(appended));
    }

    auto lastFilled = header;
    for (auto line = header + 1; line != m_lines.cend() && line->kind != Kind::Section; ++line) {
        if (line->kind == Kind::Entry && line->name == keyName)
            return result.replace(line->valueStart, line->contentEnd - line->valueStart,
                                  encode(value));
        if (!trimBlanks(decode(line->start, line->contentEnd)).isEmpty())
            lastFilled = line;
    }
    const bool unterminated = lastFilled->end == lastFilled->contentEnd;
    return result.insert(lastFilled->end,
                         encode(unterminated ? m_lineEnd + entry : entry + m_lineEnd));
}

QString IniText::decode(qsizetype start, qsizetype end) const
{
    if (m_encoding == Encoding::Utf8)
        return QString::fromUtf8(m_bytes.constData() + start, end - start);
    QString text((end - start) / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto low = static_cast<uchar>(m_bytes[start + 2 * i]);
        const auto high = static_cast<uchar>(m_bytes[start + 2 * i + 1]);
        text[i] = QChar(char16_t(low | high << 8));
    }
    return text;
}

QByteArray IniText::encode(const QString &text) const
{
    if (m_encoding == Encoding::Utf8)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

bool IniText::isUnit(qsizetype at, char16_t unit) const
{
    if (m_encoding == Encoding::Utf8)
        return m_bytes[at] == char(unit);
    return m_bytes[at] == char(unit & 0xFF) && m_bytes[at + 1] == char(unit >> 8);
}

qsizetype IniText::find(char16_t unit, qsizetype start, qsizetype end) const
{
    if (m_encoding == Encoding::Utf8) {
        const qsizetype at = m_bytes.indexOf(char(unit), start);
        return at >= 0 && at < end ? at : -1;
    }
    for (qsizetype at = start; at + 1 < end; at += 2) {
        if (isUnit(at, unit))
            return at;
    }
    return -1;
}
