#include "ini/NameTable.h"

NameTable::NameTable(const QByteArray &names, const std::vector<qsizetype> &ends)
    : m_names(names)
    , m_ends(ends)
    , m_firstOfName(ends.size())
{
    // A sparse table, at most an eighth full: asking for a name that is not there, as most
    // headers are not, then mostly ends at an empty first slot.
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
