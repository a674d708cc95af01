/*
 * Keeps slide pictures in memory up to a byte limit and works out the slide column's geometry. A
 * hash finds each entry, a list orders entries by use, and each entry holds its place in that
 * list, so a hit moves it to the fresh end without a search. The public methods take the lock
 * themselves; key() and evict() do not, and evict() runs with it already held.
 */
#include "viewers/slides/SlideImages.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace corbelia {

SlideImages& SlideImages::shared()
{
    static SlideImages images;
    return images;
}

QString SlideImages::key(const QString& stamp, int slide, int pixels)
{
    return stamp + QLatin1Char('#') + QString::number(slide) + QLatin1Char('@') + QString::number(pixels);
}

std::optional<QImage> SlideImages::image(const QString& stamp, int slide, int pixels)
{
    QMutexLocker lock(&m_lock);
    const auto it = m_entries.find(key(stamp, slide, pixels));
    if (it == m_entries.end())
        return std::nullopt;
    m_order.splice(m_order.end(), m_order, it->order);
    return it->image;
}

std::optional<QImage> SlideImages::nearest(const QString& stamp, int slide, int pixels)
{
    QMutexLocker lock(&m_lock);
    const QString slideKey = stamp + QLatin1Char('#') + QString::number(slide);
    auto widths = m_widths.find(slideKey);
    if (widths == m_widths.end())
        return std::nullopt;
    std::vector<int>& list = *widths;
    // Eviction leaves m_widths alone, so widths whose pictures have gone are dropped here, on the
    // next lookup.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](int w) { return !m_entries.contains(key(stamp, slide, w)); }),
               list.end());
    if (list.empty()) {
        m_widths.erase(widths);
        return std::nullopt;
    }
    int best = list.front();
    for (int w : list)
        if (std::abs(static_cast<qint64>(w) - pixels) < std::abs(static_cast<qint64>(best) - pixels))
            best = w;
    auto& entry = m_entries[key(stamp, slide, best)];
    m_order.splice(m_order.end(), m_order, entry.order);
    return entry.image;
}

bool SlideImages::hasAny(const QString& stamp, int slide)
{
    // This asks for the narrowest picture and, as a side effect, marks it as just used.
    return nearest(stamp, slide, 0).has_value();
}

void SlideImages::store(const QImage& image, const QString& stamp, int slide, int pixels)
{
    QMutexLocker lock(&m_lock);
    const QString k = key(stamp, slide, pixels);
    if (const auto it = m_entries.find(k); it != m_entries.end()) {
        m_cost -= it->cost;
        m_order.erase(it->order);
        m_entries.erase(it);
    }
    // A picture of 4096 by 2304 at 4 bytes a pixel costs 37,748,736 bytes, so five fit within
    // costLimit and a sixth pushes out the oldest.
    const qint64 cost = static_cast<qint64>(image.bytesPerLine()) * image.height();
    m_order.push_back(k);
    m_entries.insert(k, Entry{image, cost, std::prev(m_order.end())});
    m_cost += cost;
    std::vector<int>& widths = m_widths[stamp + QLatin1Char('#') + QString::number(slide)];
    if (std::find(widths.begin(), widths.end(), pixels) == widths.end())
        widths.push_back(pixels);
    evict();
}

void SlideImages::evict()
{
    // The newest picture stays even when it alone exceeds the limit.
    while (m_cost > m_limit && m_order.size() > 1) {
        const auto it = m_entries.find(m_order.front());
        m_order.pop_front();
        if (it != m_entries.end()) {
            m_cost -= it->cost;
            m_entries.erase(it);
        }
    }
}

qint64 SlideImages::cost() const
{
    QMutexLocker lock(&m_lock);
    return m_cost;
}

namespace SlideLayout {

QSizeF slideSize(double width, double height, double top, double ratio)
{
    // b is the width at which one slide fills the height. A view of 1000 by 500 with top 26.4 and
    // ratio 0.5625 gives 810 by 456; at height 700, b is about 1166, so the width limit of 947.2
    // applies and gives 947 by 533. When b is 80 or less, the width decides too.
    const double b = (height - top - gap) / ratio;
    const double w0 = (b < width - 3 * gap && b > 80) ? b : width - 3 * gap;
    const double w = std::max(std::floor(w0), 40.0);
    return QSizeF(w, std::round(ratio * w));
}

double columnHeight(int count, double slideHeight, double top)
{
    return top + count * slideHeight + std::max(count - 1, 0) * gap + gap;
}

int pixelWidth(double backingScale, double slideWidth, double magnification)
{
    // Scale 2 and width 947 make 1894, rounded up to 1920. Magnification below 1 counts as 1, so
    // zooming out asks for no smaller pictures.
    const double raw = std::ceil(backingScale * slideWidth * std::max(magnification, 1.0) / 128) * 128;
    return static_cast<int>(std::clamp(raw, 128.0, 4096.0));
}

bool goodEnough(int have, int wanted)
{
    // For a wanted 1920, widths from 1728 to 3072 pass.
    return have >= 0.9 * wanted && have <= 1.6 * wanted;
}

std::pair<int, int> visible(double minY, double maxY, double top, double pitch, int count)
{
    // The gap under a slide counts as that slide. With top 26.4 and pitch 550.6, the span 600 to
    // 1300 gives slides 1 and 2. A count of 0 still gives 0, so callers must check for an empty
    // deck before indexing.
    auto hold = [count](double v) { return std::clamp(static_cast<int>(std::floor(v)), 0, std::max(count - 1, 0)); };
    return {hold((minY - top) / pitch), hold((maxY - top) / pitch)};
}

int current(double midY, double top, double pitch, int count)
{
    return std::clamp(static_cast<int>(std::floor((midY - top) / pitch)) + 1, 1, std::max(count, 1));
}

} // namespace SlideLayout

} // namespace corbelia
