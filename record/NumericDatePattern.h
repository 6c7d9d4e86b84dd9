#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

// A Qt date pattern made only of numeric fields (d, dd, M, MM, yy, yyyy) and literal text,
// written the way QLocale writes it for a locale with ASCII digits, without a QLocale: the
// history formats 366 date keys at every fill. Patterns with names or other digits have none.
class NumericDatePattern {
public:
    static std::optional<NumericDatePattern> compile(const QString &pattern, const QLocale &locale);

    // Appends the date's text; years outside 1000 to 9999 are the caller's to avoid.
    void appendTo(QString &text, QDate date) const;
    static bool covers(QDate date) { return date.year() >= 1000 && date.year() <= 9999; }

private:
    enum class Field { Literal, Day, Day2, Month, Month2, Year2, Year4 };
    struct Part {
        Field field;
        QString literal;
    };
    std::vector<Part> m_parts;
};
