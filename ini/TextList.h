#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// Texts kept one after another in one string, so that hundreds of them cost two allocations.
struct TextList {
    QString text;
    std::vector<qsizetype> ends; // where each text ends in `text`

    qsizetype size() const { return qsizetype(ends.size()); }
    QStringView operator[](qsizetype i) const
    {
        const qsizetype start = i == 0 ? 0 : ends[std::size_t(i - 1)];
        return QStringView(text).sliced(start, ends[std::size_t(i)] - start);
    }
    // Ends the text appended since the last one ended.
    void endText() { ends.push_back(text.size()); }
};
