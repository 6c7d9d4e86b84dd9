#pragma once

#include "ini/TextList.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// The names a run of lookups asks for, by their bytes, in open addressing over a power-of-two
// table: it exists because the history builds one for 366 names at every fill and asks it for
// every header of the file, where QHash costs several times as much. The names are not copied:
// they must outlive the table.
class NameTable {
public:
    // The names lie one after another in `names`, name i ending at ends[i].
    NameTable(const QByteArray &names, const std::vector<qsizetype> &ends);

    // The first i whose name this is, or -1.
    int find(QByteArrayView name) const
    {
        const std::uint64_t hash = hashOf(name);
        for (std::size_t slot = hash >> m_shift; m_slots[slot].indexPlusOne != 0;
             slot = (slot + 1) & m_mask) {
            const Slot candidate = m_slots[slot];
            if (candidate.hash == std::uint32_t(hash) && nameAt(candidate.indexPlusOne - 1) == name)
                return candidate.indexPlusOne - 1;
        }
        return -1;
    }

    // For name i, the first i with the same name.
    int firstOfName(std::size_t i) const { return m_firstOfName[i]; }

private:
    // Small, so that the table stays in the nearest cache; all zero when empty.
    struct Slot {
        std::uint32_t hash; // the hash's low half; its high bits chose the slot
        int indexPlusOne;
    };

    // Names are dates of ten bytes or so: their first and last eight bytes, multiplied into
    // the high bits.
    static std::uint64_t hashOf(QByteArrayView name)
    {
        std::uint64_t first = 0, last = 0;
        if (name.size() >= 8) {
            std::memcpy(&first, name.data(), 8);
            std::memcpy(&last, name.data() + name.size() - 8, 8);
        } else {
            std::memcpy(&first, name.data(), std::size_t(name.size()));
        }
        return ((first * 0x9E3779B97F4A7C15ull) ^ last ^ std::uint64_t(name.size())) *
               0xC2B2AE3D27D4EB4Full;
    }

    QByteArrayView nameAt(int i) const
    {
        const qsizetype start = StartOf(m_ends, std::size_t(i));
        return QByteArrayView(m_names.constData() + start, m_ends[std::size_t(i)] - start);
    }

    int add(int i);

    const QByteArray &m_names;
    const std::vector<qsizetype> &m_ends;
    std::vector<int> m_firstOfName;
    std::unique_ptr<Slot[]> m_slots;
    int m_shift = 0;
    std::size_t m_mask = 0;
};
