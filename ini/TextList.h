#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// Where item i starts in a list kept as the ends of its items: where the one before it ends.
inline qsizetype StartOf(const std::vector<qsizetype> &ends, std::size_t i)
{
    return i == 0 ? 0 : ends[i - 1];
}

// Texts kept one after another in one string, so that hundreds of them cost two allocations.
struct TextList {
    QString text;
    std::vector<qsizetype> ends; // where each text ends in `text`

    qsizetype size() const { return qsizetype(ends.size()); }
    QStringView operator[](qsizetype i) const
    {
        const qsizetype start = StartOf(ends, std::size_t(i));
        return QStringView(text).sliced(start, ends[std::size_t(i)] - start);
    }
    // Ends the text appended since the last one ended.
    void endText() { ends.push_back(text.size()); }
};
