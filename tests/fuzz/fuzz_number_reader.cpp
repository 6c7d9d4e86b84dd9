// Checks the number reader against a regular expression that transcribes its grammar: a text
// is accepted exactly when it matches (and its value fits a double), and an accepted text's
// value is what std::from_chars reads from its canonical form.

#include "measurement/NumberReader.h"

#include <QRegularExpression>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Five groups come out: sign, whole digits, fraction digits, exponent sign, exponent digits. Each
// digit group may be empty, so expectedValue() must still refuse a match without digits. \z,
// unlike $, doesn't let a final newline through.
QRegularExpression grammarFor(QChar separator)
{
    // Unescaped, the point would match any character.
    const QString point = QRegularExpression::escape(QString(separator));
    return QRegularExpression(QStringLiteral("\\A *([+-]?)([0-9]*)(?:%1([0-9]*))?"
                                             "(?:[eE]([+-]?)([0-9]*))? *\\z")
                                  .arg(point));
}

// With a comma as separator, " -1,5E+3" becomes "-1.5e3" and gives -1500.
std::optional<double> expectedValue(const QString &text, const QRegularExpression &grammar)
{
    const QRegularExpressionMatch match = grammar.match(text);
    // "+", "." and "e5" match the grammar but hold no digit before the exponent.
    if (!match.hasMatch() || (match.captured(2).isEmpty() && match.captured(3).isEmpty()))
        return std::nullopt;
    // from_chars takes no leading plus and knows only the point, so a plus is dropped and the
    // separator replaced.
    QString canonical = (match.captured(1) == u'-' ? QStringLiteral("-") : QString()) +
                        match.captured(2) + u'.' + match.captured(3);
    // An exponent mark without digits is left out: "2e+" reads as 2.
    if (!match.captured(5).isEmpty())
        canonical += u'e' + (match.captured(4) == u'-' ? QStringLiteral("-") : QString()) +
                     match.captured(5);
    const std::string ascii = canonical.toStdString();
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // A value out of double's range, such as 1e999, ends here as an error.
    if (error != std::errc() || end != ascii.data() + ascii.size())
        return std::nullopt;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // Static, so that each pattern is built once and not for every input.
    static const QRegularExpression point = grammarFor(u'.');
    static const QRegularExpression comma = grammarFor(u',');
    // The first byte's lowest bit picks the separator; the rest is the text.
    const bool useComma = data[0] & 1;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const std::optional<double> read = ParseNumber(text, useComma ? u',' : u'.');
    const std::optional<double> expected = expectedValue(text, useComma ? comma : point);
    if (read.has_value() != expected.has_value())
        std::abort();
    // -0.0 == 0.0 holds, so only the sign bit tells "-0" from "0".
    if (read && (*read != *expected || std::signbit(*read) != std::signbit(*expected)))
        std::abort();
    return 0;
}
