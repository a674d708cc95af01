/*
 * Holds images in a hash with a running total of their costs, each entry stamped from a counter
 * when stored or found. The oldest stamps go first when space is needed. The public methods that
 * touch entries take the mutex, which trimLocked() expects to be held already.
 */
#include "media/PictureCache.h"

#include <algorithm>
#include <vector>

namespace corbelia {

PictureCache::PictureCache(qint64 limit)
    : m_limit(limit)
{
}

qint64 PictureCache::limitFor(qint64 physical)
{
    constexpr qint64 least = 100'663'296; // 96 MiB
    constexpr qint64 most = 268'435'456;  // 256 MiB
    // 8 GiB gives 128 MiB; 4 GiB would give 64 MiB and is raised to 96.
    return std::clamp(physical / 64, least, most);
}

std::optional<QImage> PictureCache::image(const QString& key)
{
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(key);
    if (found == m_entries.end()) return std::nullopt;
    found->used = ++m_clock;
    return found->image;
}

void PictureCache::insert(const QImage& image, const QString& key, qint64 cost)
{
    std::lock_guard lock(m_mutex);
    ++m_clock;
    auto found = m_entries.find(key);
    // A replaced entry's cost leaves the total before the new one is added, or the total would
    // drift upwards.
    if (found != m_entries.end()) m_total -= found->cost;
    m_entries.insert(key, Entry{image, cost, m_clock});
    m_total += cost;
    // With a limit of 100, reaching 101 trims to 90, so the next inserts need no sorting. The new
    // entry goes last, but goes too if it alone costs more than 90.
    if (m_total > m_limit) trimLocked(m_limit * 9 / 10);
}

void PictureCache::trim(qint64 target)
{
    std::lock_guard lock(m_mutex);
    trimLocked(target);
}

void PictureCache::shrink(double fraction)
{
    std::lock_guard lock(m_mutex);
    trimLocked(static_cast<qint64>(fraction * static_cast<double>(m_total)));
}

void PictureCache::trimLocked(qint64 target)
{
    if (target >= m_total) return;
    // Clearing also drops entries of zero cost, which the loop below would leave.
    if (target < 1) {
        m_entries.clear();
        m_total = 0;
        return;
    }
    std::vector<std::pair<quint64, QString>> byUse;
    byUse.reserve(static_cast<size_t>(m_entries.size()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) byUse.emplace_back(it->used, it.key());
    std::sort(byUse.begin(), byUse.end());
    for (const auto& [used, key] : byUse) {
        if (m_total <= target) break;
        m_total -= m_entries.value(key).cost;
        m_entries.remove(key);
    }
}

qint64 PictureCache::total() const
{
    std::lock_guard lock(m_mutex);
    return m_total;
}

int PictureCache::count() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_entries.size());
}

bool PictureCache::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_entries.contains(key);
}

} // namespace corbelia
