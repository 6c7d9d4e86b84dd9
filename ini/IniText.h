#pragma once

#include "ini/CodeUnits.h"
#include "ini/TextList.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The text of an INI file, read the way hand-edited files are commonly read: section and key
// names match regardless of ASCII case, blanks around names and values are ignored, one pair
// of quotes around a value is dropped, the first of repeated sections or keys wins, and lines
// that are neither sections nor entries are skipped. UTF-8 (with or without a BOM) and UTF-16
// LE or BE with a BOM are understood, with "\r\n" or "\n" line ends; a "\r" at the very end
// ends the last line. Only the file's first bytes can be a BOM: a U+FEFF anywhere else is text.
//
// Nothing is indexed or copied: a lookup searches the text for its section, and a run of
// lookups (findValues) visits every header once. An edit keeps every other byte as it was.
class IniText {
public:
    explicit IniText(QByteArray bytes);

    // One lookup. The program reads through findValues and edits through withValue; this is
    // the plain reading that the one-pass reader is checked against.
    std::optional<QString> value(const QString &section, const QString &key) const;

    // Where a value lies in the text, without its quotes.
    struct ValueSpan {
        qsizetype start = 0;
        qsizetype end = -1; // -1: no such section or key
        bool found() const { return end >= 0; }
    };
    // The value of key in each of the sections, as value() finds it, in one pass over the text.
    std::vector<ValueSpan> findValues(const TextList &sections, const QString &key) const;
    // The values decoded; one not found is empty.
    TextList decodeValues(const std::vector<ValueSpan> &values) const;

    struct SectionValue {
        QString section;
        QString value;
    };
    // The value of key in every section, as value() finds it: only the first section of a name
    // counts, and one without the key gives nothing. In the file's order, each name as its first
    // header spells it.
    std::vector<SectionValue> valuesOfEverySection(const QString &key) const;

    // Whether the text holds a U+0000, which no text file does: the bytes are not INI text in an
    // encoding understood (UTF-16 without its BOM, read as UTF-8, among them).
    bool isBinary() const;

    const QByteArray &bytes() const { return m_bytes; }

    // The bytes with key set to value in section, replacing the key's value, adding the key at
    // the end of the section, or adding the section at the end of the file.
    static QByteArray withValue(QByteArray bytes, const QString &section, const QString &key,
                                const QString &value);
    // The bytes with key set, as withValue sets it, in each of the sections that holds no value
    // for key yet. No two of the sections have the same name (as valuesOfEverySection gives them).
    static QByteArray withMissingValues(QByteArray bytes, const QString &key,
                                        const std::vector<SectionValue> &values);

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
        qsizetype lineStart = 0; // blanks before the "[" included
        qsizetype nameStop = 0;  // the "]" or line end that ends the name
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

    // Calls visit(header) for the headers in the file's order while it returns true: the one
    // search for headers, which the lookup, the one-pass history and the edit all use.
    template <typename Visit> void forEachHeader(Visit visit, qsizetype plainLength = 0) const;
    template <typename Units, typename Visit>
    void scanHeaders(qsizetype plainLength, Visit visit) const;
    // Where the line of the "[" at bracket starts, or -1 when the "[" stands within a line.
    qsizetype headerLineStartAt(qsizetype bracket) const;
    Line lineAt(qsizetype start) const;
    std::optional<Entry> entryIn(Span trimmedLine) const;
    std::optional<Header> scanFor(const QString &section) const;
    // scanFor for a name that only its own bytes can match (no ASCII letter, no outer blank, no
    // "]", "\r" or line end), encoded.
    std::optional<Header> headerNamed(const QByteArray &name) const;
    std::optional<Entry> findEntry(const Header &section, const QByteArray &key,
                                   Line *lastFilled) const;
    Span unquoted(Span value) const;
    Edit editFor(const QString &section, const QString &key, const QString &value) const;
    // What completes the last line before more lines follow it.
    QString endOfLastLine() const;

    char16_t unit(qsizetype at) const { return unitIn(m_bytes, at); }
    char16_t unitIn(const QByteArray &bytes, qsizetype at) const
    {
        const char *p = bytes.constData() + at;
        if (m_encoding == Encoding::Utf8)
            return Utf8Units::unit(p);
        if (m_encoding == Encoding::Utf16Le)
            return Utf16Units<true>::unit(p);
        return Utf16Units<false>::unit(p);
    }
    Span trimmed(Span span) const;
    qsizetype indexOf(char16_t unit, Span span) const;
    // Whether a name in the file equals one in other (the file itself or an encoded query),
    // regardless of ASCII case.
    bool sameName(Span name, const QByteArray &other, Span otherName) const;
    // The name's bytes with ASCII letters in lower case.
    QByteArray folded(const QByteArray &bytes, Span name) const;
    QString decode(Span span) const;
    QByteArray encode(QStringView text) const;
    // The texts encoded one after another, with where each ends and whether any has an ASCII
    // letter.
    QByteArray encodeAll(const TextList &texts, std::vector<qsizetype> *ends,
                         bool *hasAsciiLetter) const;
    void appendEncoded(QByteArray &bytes, QStringView text) const;

    QByteArray m_bytes;
    Encoding m_encoding = Encoding::Utf8;
    qsizetype m_unitSize = 1;
    qsizetype m_textStart = 0; // after the BOM
    qsizetype m_textEnd = 0;   // before a dangling half UTF-16 code unit
    QString m_lineEnd = QStringLiteral("\n");
};
