#include "library/ChildLists.h"

#include <algorithm>

namespace corbelia {

namespace {

// UTF-16 code units sort like code points once surrogates are moved above
// U+E000..U+FFFF, and code point order is UTF-8 byte order.
char32_t utf8Rank(char16_t u)
{
    if (u >= 0xD800 && u < 0xE000) return u + 0x2000;
    if (u >= 0xE000) return u - 0x800;
    return u;
}

// Compares two texts in the order of their UTF-8 bytes without converting them.
int compareUtf8Order(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] == pb[i]) continue;
        return utf8Rank(pa[i]) < utf8Rank(pb[i]) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The first four code units' ranks, high to low, with none as 0: two texts
// whose keys differ sort as their keys do, so a sort of child lists seldom
// reads the texts themselves.
quint64 utf8OrderKey(QStringView text)
{
    quint64 key = 0;
    for (qsizetype i = 0; i < 4; ++i)
        key = key << 16 | (i < text.size() ? static_cast<quint64>(utf8Rank(text.utf16()[i])) : 0);
    return key;
}

} // namespace

size_t ChildLists::group(const QString& key)
{
    const auto found = m_groupOf.constFind(key);
    if (found != m_groupOf.cend()) return *found;
    m_groupOf.insert(key, m_keys.size());
    m_keys.push_back(key);
    m_groups.emplace_back();
    return m_keys.size() - 1;
}

void ChildLists::add(size_t group, const QString& id, QStringView position)
{
    m_groups[group].push_back(Entry{utf8OrderKey(position), position, id});
}

QHash<QString, QStringList> ChildLists::build() &&
{
    QHash<QString, QStringList> built;
    built.reserve(static_cast<qsizetype>(m_keys.size()));
    for (size_t g = 0; g < m_keys.size(); ++g) {
        std::vector<Entry>& entries = m_groups[g];
        if (entries.empty()) continue;
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.key != b.key) return a.key < b.key;
            const int c = compareUtf8Order(a.position, b.position);
            if (c != 0) return c < 0;
            return compareUtf8Order(a.id, b.id) < 0;
        });
        QStringList ids;
        ids.reserve(static_cast<qsizetype>(entries.size()));
        for (Entry& e : entries) ids.push_back(std::move(e.id));
        built.insert(m_keys[g], std::move(ids));
    }
    m_groups.clear();
    m_keys.clear();
    m_groupOf.clear();
    return built;
}

} // namespace corbelia
