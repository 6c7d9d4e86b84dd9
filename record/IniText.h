#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// The text of an INI file, read the way hand-edited files are commonly read: section and key
// names match regardless of ASCII case, blanks around names and values are ignored, one pair
// of quotes around a value is dropped, the first of repeated sections or keys wins, and lines
// that are neither sections nor entries are skipped. UTF-8 (with or without a BOM) and UTF-16
// LE with a BOM are understood, with "\r\n" or "\n" line ends.
//
// Changing a value keeps every other byte of the file as it was.
class IniText {
public:
    static IniText parse(QByteArray bytes);

    std::optional<QString> value(const QString &section, const QString &key) const;

    // The file's bytes with key set to value in section, replacing the key's value, adding the
    // key at the end of the section, or adding the section at the end of the file.
    QByteArray withValue(const QString &section, const QString &key, const QString &value) const;

private:
    enum class Encoding { Utf8, Utf16Le };
    enum class Kind { Other, Section, Entry };

    struct Line {
        qsizetype start;      // byte offsets into m_bytes
        qsizetype contentEnd; // before "\r\n" or "\n"
        qsizetype end;        // after the line end
        Kind kind;
        QString name; // section or key, ASCII lower case
        qsizetype valueStart;
    };

    QString decode(qsizetype start, qsizetype end) const;
    QByteArray encode(const QString &text) const;
    qsizetype find(char16_t unit, qsizetype start, qsizetype end) const;
    bool isUnit(qsizetype at, char16_t unit) const;
    void splitLines();

    QByteArray m_bytes;
    Encoding m_encoding = Encoding::Utf8;
    qsizetype m_unitSize = 1;
    qsizetype m_textStart = 0; // after the BOM
    qsizetype m_textEnd = 0;   // before a dangling half UTF-16 code unit
    QString m_lineEnd = QStringLiteral("\n");
    std::vector<Line> m_lines;
    QHash<QString, QHash<QString, QString>> m_values;
};
