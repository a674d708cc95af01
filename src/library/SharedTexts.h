#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corbelia {

// Texts that repeat across thousands of rows (ids, parent ids, icons, MIME
// types) share one copy in each decoder of a read, for the length of the
// read. Looked up by their raw bytes, so a repeat costs no conversion and no
// allocation: an open table probed in place, since a launch asks it four
// times a row. The table holds only a part of each hash and an entry
// number, and the bytes lie end to end in one buffer, so that a probe stays
// in the cache. Not shared between threads.
class SharedTexts {
public:
    // The number of a text, the same for every repeat of its bytes: 0 for
    // the first text met, 1 for the next, and so on.
    size_t entry(std::string_view bytes)
    {
        const size_t full = std::hash<std::string_view>{}(bytes);
        const auto hash = static_cast<uint32_t>(full);
        if (m_slots.empty()) m_slots.resize(256);
        const size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        for (; m_slots[i].entry; i = (i + 1) & mask) {
            if (m_slots[i].hash != hash) continue;
            const Entry& entry = m_entries[m_slots[i].entry - 1];
            if (std::string_view(m_bytes.data() + entry.offset, entry.size) == bytes) return m_slots[i].entry - 1;
        }
        m_entries.push_back(
            Entry{m_bytes.size(), bytes.size(), QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))});
        m_bytes.append(bytes);
        m_slots[i] = Slot{hash, static_cast<uint32_t>(m_entries.size())};
        if (m_entries.size() * 2 > m_slots.size()) grow();
        return m_entries.size() - 1;
    }
    const QString& text(size_t entry) const { return m_entries[entry].text; }
    QString share(std::string_view bytes) { return text(entry(bytes)); }

private:
    struct Slot {
        uint32_t hash = 0;  // the hash's low half
        uint32_t entry = 0; // 1 + the index in m_entries; 0 when free
    };
    struct Entry {
        size_t offset;
        size_t size;
        QString text;
    };

    // Doubles the table. The low half of the hash picks the slot, so the
    // table never needs the bytes again while it grows.
    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (!slot.entry) continue;
            size_t i = slot.hash & mask;
            while (m_slots[i].entry) i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }
    std::vector<Slot> m_slots; // a power of two long, at most half used
    std::vector<Entry> m_entries;
    std::string m_bytes; // the entries' texts, end to end
};

} // namespace corbelia
