#pragma once

#include "record/TextList.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// A Qt date pattern made only of numeric fields (d, dd, M, MM, yy, yyyy) and literal text,
// written the way QLocale writes it for a locale with ASCII digits, without a QLocale: the
// history formats 366 date keys at every fill. Patterns with names or other digits have none.
class NumericDatePattern {
public:
    static std::optional<NumericDatePattern> compile(const QString &pattern, const QLocale &locale);

    // Appends the date's text; false, with nothing appended, for a year outside 1000 to 9999.
    bool appendTo(QString &text, QDate date) const;
    // Appends the texts of `count` days from `first` on; false, with nothing appended, when one
    // of them lies outside the years 1000 to 9999.
    bool appendDays(TextList &texts, QDate first, int count) const;

private:
    enum class Field { Literal, Day, Day2, Month, Month2, Year2, Year4 };

    void append(QString &text, int year, int month, int day) const;
    void writeFixed(char16_t *out, int year, int month, int day) const;
    // Writes the number into every place of the field.
    void writeFields(char16_t *out, Field field, int number) const;

    struct Part {
        Field field;
        std::u16string literal;
    };
    std::vector<Part> m_parts;

    // When every field has a fixed width (dd, MM, yy, yyyy), as in most locales: the text with
    // room for the fields, which a date's text copies and then fills with its digits.
    struct FixedField {
        qsizetype at;
        Field field;
    };
    std::u16string m_fixedText;
    std::vector<FixedField> m_fixedFields;
    bool m_fixed = false;
};
