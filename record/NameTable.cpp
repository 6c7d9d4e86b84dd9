#include "record/NameTable.h"

#include <algorithm>

NameTable::NameTable(const QByteArray &names, const std::vector<qsizetype> &ends)
    : m_names(names)
    , m_ends(ends)
    , m_firstOfName(ends.size())
{
    // A sparse table, at most an eighth full: asking for a name that is not there, as most
    // headers are not, then mostly ends at an empty first slot. (A quarter full, a fifth of
    // these asks went on, and the 50-year fill took 6% longer.)
    int bits = 4;
    while ((std::size_t(1) << bits) < 8 * ends.size())
        ++bits;
    const std::size_t slotCount = std::size_t(1) << bits;
    m_slots.reset(new Slot[slotCount]);
    std::memset(m_slots.get(), 0, slotCount * sizeof(Slot)); // a slot at a time costs more
    m_shift = 64 - bits;
    m_mask = slotCount - 1;
    for (std::size_t i = 0; i < ends.size(); ++i)
        m_firstOfName[i] = add(int(i));
    chooseEdgeFilter();
}

int NameTable::add(int i)
{
    const QByteArrayView name = nameAt(i);
    const std::uint64_t hash = hashOf(name);
    for (std::size_t slot = hash >> m_shift;; slot = (slot + 1) & m_mask) {
        Slot &candidate = m_slots[slot];
        if (candidate.indexPlusOne == 0) {
            candidate.hash = std::uint32_t(hash);
            candidate.indexPlusOne = i + 1;
            return i;
        }
        if (candidate.hash == std::uint32_t(hash) && nameAt(candidate.indexPlusOne - 1) == name)
            return candidate.indexPlusOne - 1;
    }
}

// Dates share their first or last four bytes with many others (the year, in many locales):
// when all names' first or last four bytes take four values at most, those four tell most
// names that are not there without hashing them.
void NameTable::chooseEdgeFilter()
{
    for (const Edge edge : {Edge::First, Edge::Last}) {
        std::vector<std::uint32_t> words;
        bool fits = true;
        for (std::size_t i = 0; fits && i < m_ends.size(); ++i) {
            const QByteArrayView name = nameAt(int(i));
            if (name.size() < 4)
                return;
            const std::uint32_t word = edgeWord(name, edge);
            if (std::find(words.begin(), words.end(), word) == words.end())
                words.push_back(word);
            fits = words.size() <= m_edgeWords.size();
        }
        if (fits && !words.empty()) {
            m_edgeFilter = edge;
            m_edgeWords.fill(words.front());
            std::copy(words.begin(), words.end(), m_edgeWords.begin());
            return;
        }
    }
}
