#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// A Qt date pattern made only of numeric fields (d, dd, M, MM, yy, yyyy) and literal text,
// written the way QLocale writes it with the given digits, without a QLocale: the history
// formats 366 date keys at every fill. Patterns with names have none.
class NumericDatePattern {
public:
    // zeroDigit: the digit 0 of the locale's digits, which follow it in Unicode.
    static std::optional<NumericDatePattern> compile(const QString &pattern, char32_t zeroDigit);

    // Appends the date's text; false, with nothing appended, for a year outside 1000 to 9999.
    bool appendTo(QString &text, QDate date) const;
    // Appends the texts of `count` days from `first` on to text, one after another, and where
    // each ends to ends; false, with nothing appended, when one of them lies outside the years
    // 1000 to 9999.
    bool appendDays(QString &text, std::vector<qsizetype> &ends, QDate first, int count) const;

private:
    enum class Field { Literal, Day, Day2, Month, Month2, Year2, Year4 };

    void append(QString &text, int year, int month, int day) const;
    // Writes the number, zero-padded to minimumDigits, so that it ends at `end`; returns its start.
    char16_t *writeNumber(char16_t *end, int number, int minimumDigits) const;
    void writeDigit(char16_t *at, int digit) const;
    void writeFixed(char16_t *out, int year, int month, int day) const;
    // Writes the number into every place of the field.
    void writeFields(char16_t *out, Field field, int number) const;

    struct Part {
        Field field;
        std::u16string literal;
    };
    std::vector<Part> m_parts;
    // The digit 0 in UTF-16, one unit or two; the others follow it in the last unit.
    char16_t m_zero[2] = {u'0', 0};
    qsizetype m_digitSize = 1;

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
