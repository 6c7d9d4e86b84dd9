#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The text of an INI file, read the way hand-edited files are commonly read: section and key
// names match regardless of ASCII case, blanks around names and values are ignored, one pair
// of quotes around a value is dropped, the first of repeated sections or keys wins, and lines
// that are neither sections nor entries are skipped. UTF-8 (with or without a BOM) and UTF-16
// LE or BE with a BOM are understood, with "\r\n" or "\n" line ends; a "\r" at the very end
// ends the last line.
//
// Parsing for lookups indexes the section headers only, without copying the text; a lookup
// reads just the lines of its section. An edit finds its one section by a direct scan, which
// costs less than the index, and keeps every other byte of the file as it was.
class IniText {
public:
    static IniText parse(QByteArray bytes);

    std::optional<QString> value(const QString &section, const QString &key) const;

    // The bytes with key set to value in section, replacing the key's value, adding the key at
    // the end of the section, or adding the section at the end of the file.
    static QByteArray withValue(QByteArray bytes, const QString &section, const QString &key,
                                const QString &value);

private:
    enum class Encoding { Utf8, Utf16Le, Utf16Be };

    // Byte offsets into m_bytes.
    struct Span {
        qsizetype start = 0;
        qsizetype end = 0;
    };
    struct Line {
        Span content;       // without the line end
        qsizetype next = 0; // after the line end
        bool terminated = false;
    };
    struct Header {
        Span name;
        Line line;
    };
    struct Section {
        Span name;
        Line header;
        qsizetype bodyEnd; // where the next section's header starts
    };
    // Replace `removed` bytes at `at` by the encoded text.
    struct Edit {
        qsizetype at;
        qsizetype removed;
        QString inserted;
    };
    struct Entry {
        Span key;
        Span value;           // trimmed, quotes included
        qsizetype valueStart; // right after "="
    };

    explicit IniText(QByteArray bytes);
    void indexSections();
    std::optional<Header> headerFrom(qsizetype lineStart) const;
    std::optional<Header> headerAt(qsizetype lineStart) const;
    qsizetype lineStartOf(qsizetype at) const;
    Line lineAt(qsizetype start) const;
    std::optional<Entry> entryIn(const Line &line) const;
    const Section *find(const QString &section) const;
    std::optional<Section> scanFor(const QString &section) const;
    Edit editFor(const QString &section, const QString &key, const QString &value) const;
    std::optional<Entry> findEntry(const Section &section, const QString &key,
                                   Line *lastFilled) const;

    char16_t unit(qsizetype at) const { return unitIn(m_bytes, at); }
    char16_t unitIn(const QByteArray &bytes, qsizetype at) const
    {
        switch (m_encoding) {
        case Encoding::Utf8:
            return char16_t(uchar(bytes[at]));
        case Encoding::Utf16Le:
            return char16_t(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8);
        case Encoding::Utf16Be:
            break;
        }
        return char16_t(uchar(bytes[at]) << 8 | uchar(bytes[at + 1]));
    }
    // What completes the last line before more lines follow it.
    QString endOfLastLine() const;
    Span trimmed(Span span) const;
    qsizetype indexOf(char16_t unit, Span span) const;
    // The first place at or after `from` where whole code units spell `units`.
    qsizetype indexOfUnits(const QByteArray &units, qsizetype from) const;
    // Whether a name in the file equals one in other (the file itself or an encoded query),
    // regardless of ASCII case.
    bool sameName(Span name, const QByteArray &other, Span otherName) const;
    std::size_t hashOf(const QByteArray &bytes, Span name) const;
    QString decode(Span span) const;
    QByteArray encode(const QString &text) const;

    QByteArray m_bytes;
    Encoding m_encoding = Encoding::Utf8;
    qsizetype m_unitSize = 1;
    qsizetype m_textStart = 0; // after the BOM
    qsizetype m_textEnd = 0;   // before a dangling half UTF-16 code unit
    QString m_lineEnd = QStringLiteral("\n");
    std::vector<Section> m_sections;
    std::vector<int> m_slots; // open addressing over m_sections by name; -1 for empty
};
