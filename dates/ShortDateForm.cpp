/*
 * Finds a locale's short date form by building its name from language, script and territory codes
 * and searching rows of a constant table for it. The first row that lists the name supplies
 * pattern and zero digit; without one, both come from the running Qt.
 */
#include "dates/ShortDateForm.h"

#include <string>
#include <string_view>

namespace {

struct FormLocales {
    const char16_t *pattern;
    char32_t zeroDigit;
    std::string_view locales; // names, each followed by a blank
};

constexpr FormLocales kQt64Forms[] = {
#include "dates/ShortDateForms.inc"
};

bool holds(std::string_view names, const std::string &name)
{
    for (std::size_t at = names.find(name); at != std::string_view::npos;
         at = names.find(name, at + 1)) {
        // Only a whole name counts: "C" also occurs in "zh_Hans_CN", but after an underscore. The
        // blank that follows each name keeps the second index within the text.
        if ((at == 0 || names[at - 1] == ' ') && names[at + name.size()] == ' ')
            return true;
    }
    return false;
}

} // namespace

ShortDateForm ShortDateFormOf(const QLocale &locale)
{
    const std::string name = ShortDateFormName(locale).toStdString();
    for (const FormLocales &row : kQt64Forms) {
        if (holds(row.locales, name))
            return {QString::fromUtf16(row.pattern), row.zeroDigit};
    }
    // The locale's zero digit is a string; its first code point is taken, or U'0' if it is empty.
    return {locale.dateFormat(QLocale::ShortFormat), locale.zeroDigit().toUcs4().value(0, U'0')};
}

QString ShortDateFormName(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return QStringLiteral("C");
    return QLocale::languageToCode(locale.language()) + u'_' +
           QLocale::scriptToCode(locale.script()) + u'_' +
           QLocale::territoryToCode(locale.territory());
}
