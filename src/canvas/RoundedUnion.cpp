#include "canvas/RoundedUnion.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corbelia {

namespace {

// Whole pixels below and above a coordinate, without the library's calls
// (which the processors this is built for do not have as one instruction).
inline int below(double v)
{
    const int i = static_cast<int>(v);
    return i > v ? i - 1 : i;
}
inline int above(double v)
{
    const int i = static_cast<int>(v);
    return i < v ? i + 1 : i;
}

double overlap(double a0, double a1, double b0, double b1)
{
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// The area under the unit circle's arc from 0 to u (0 to 1), from a table:
// (u sqrt(1 - u^2) + asin u) / 2, linear between its 4,096 steps: off by
// far less than the 256th of a pixel that coverage keeps.
double unitArc(double u)
{
    constexpr int steps = 4096;
    static const std::vector<float> table = [] {
        std::vector<float> made(steps + 2);
        for (int i = 0; i <= steps + 1; ++i) {
            const double v = std::min(double(i) / steps, 1.0);
            made[static_cast<size_t>(i)] = static_cast<float>((v * std::sqrt(1 - v * v) + std::asin(v)) / 2);
        }
        return made;
    }();
    const double at = std::clamp(u, 0.0, 1.0) * steps;
    const int i = static_cast<int>(at);
    const double f = at - i;
    return table[static_cast<size_t>(i)] * (1 - f) + table[static_cast<size_t>(i) + 1] * f;
}

// The area of [u0, u1] x [v0, v1] (u0, v0 >= 0) inside the circle of
// `radius` about the origin: the full height left of where the arc drops
// below v1, the arc's own area down to v0 between, nothing past it.
double quarterDisc(double u0, double u1, double v0, double v1, double radius)
{
    const double r2 = radius * radius;
    if (u0 * u0 + v0 * v0 >= r2) return 0;
    if (u1 * u1 + v1 * v1 <= r2) return (u1 - u0) * (v1 - v0);
    const auto arcArea = [&](double u) { return r2 * unitArc(u / radius); };
    const double full = std::clamp(v1 < radius ? std::sqrt(r2 - v1 * v1) : 0.0, u0, u1);
    const double gone = std::clamp(std::sqrt(r2 - v0 * v0), u0, u1);
    return (v1 - v0) * (full - u0) + arcArea(gone) - arcArea(full) - v0 * (gone - full);
}

// Fills [from, to) of a row of 32- or 16-bit values with one value, a
// register's worth at a time.
template <typename T>
void fillRow(T* row, int from, int to, T value)
{
#if defined(__SSE2__)
    constexpr int step = 16 / sizeof(T);
    const __m128i many = sizeof(T) == 4 ? _mm_set1_epi32(static_cast<int>(value))
                                        : _mm_set1_epi16(static_cast<short>(value));
    for (; from + step <= to; from += step) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + from), many);
#endif
    for (; from < to; ++from) row[from] = value;
}

inline uint byteMul(uint x, uint a)
{
    uint t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// A colour over a pixel as the raster engine lays a span of `coverage`.
inline void over(uint& pixel, uint colour, uint coverage)
{
    const uint source = coverage >= 255 ? colour : byteMul(colour, coverage);
    pixel = source + byteMul(pixel, 255 - qAlpha(source));
}

// One group's coverage of one row of pixels: the runs some box covers
// wholly, and the rest as sums of parts.
class GroupRow {
public:
    explicit GroupRow(int width)
        : m_width(width)
        , m_sums(static_cast<size_t>(width), 0.0f)
    {
    }

    void whole(int from, int to)
    {
        from = std::max(from, 0);
        to = std::min(to, m_width);
        if (from < to) m_runs.push_back({from, to});
    }
    void part(int x, double amount)
    {
        if (x < 0 || x >= m_width || amount <= 0) return;
        float& sum = m_sums[static_cast<size_t>(x)];
        if (sum == 0) m_touched.push_back(x);
        sum += static_cast<float>(amount);
    }
    // Whether pixels [from, to) lie in one of the joined runs.
    bool inRuns(int from, int to) const
    {
        auto after = std::upper_bound(m_runs.begin(), m_runs.end(), std::pair(from, INT_MAX));
        return after != m_runs.begin() && std::prev(after)->second >= to;
    }
    // Sorts and joins the runs.
    const std::vector<std::pair<int, int>>& join()
    {
        std::sort(m_runs.begin(), m_runs.end());
        size_t kept = 0; // joined in place
        for (const std::pair<int, int>& run : m_runs) {
            if (kept > 0 && run.first <= m_runs[kept - 1].second)
                m_runs[kept - 1].second = std::max(m_runs[kept - 1].second, run.second);
            else
                m_runs[kept++] = run;
        }
        m_runs.resize(kept);
        return m_runs;
    }
    const std::vector<int>& touched() const { return m_touched; }
    // The engine's coverage of a pixel outside the runs: the area in
    // 256ths, whole at 255.
    uint coverage(int x) const
    {
        return static_cast<uint>(std::min(255, static_cast<int>(m_sums[static_cast<size_t>(x)] * 256)));
    }
    void clear()
    {
        for (int x : m_touched) m_sums[static_cast<size_t>(x)] = 0;
        m_touched.clear();
        m_runs.clear();
    }
    // A box's row `y`, in two passes: first its run, then, with the runs
    // of the row joined, its parts outside them (the corners and edges of
    // packed boxes mostly lie inside their neighbours). Between where its
    // left and right edges fall in the row, the row is one run (or one
    // height, in a row it only partly crosses); only the pixels an edge
    // passes through are weighed. The middle rows' edges are straight.
    void add(const QRectF& box, double radius, int y, bool parts)
    {
        const double x0 = box.left(), x1 = box.right(), y0 = box.top(), y1 = box.bottom();
        const double top = std::max<double>(y, y0), bottom = std::min<double>(y + 1, y1);
        const double height = bottom - top;
        if (height <= 0) return;
        if (y >= y0 + radius && y + 1 <= y1 - radius) {
            const int first = above(x0), last = below(x1);
            if (first < last) {
                if (!parts) {
                    whole(first, last);
                } else {
                    if (!inRuns(first - 1, first)) part(first - 1, first - x0);
                    if (!inRuns(last, last + 1)) part(last, x1 - last);
                }
                return;
            }
        }
        // The left edge at a height: on the arcs of the corners, else the side.
        const double upper = y0 + radius, lower = y1 - radius;
        const auto left = [&](double t) {
            const double d = t < upper ? upper - t : t > lower ? t - lower : 0;
            return x0 + radius - std::sqrt(std::max(radius * radius - d * d, 0.0));
        };
        const double a = left(top), b = left(bottom);
        const double most = std::max(a, b);
        const double least = top < lower && bottom > upper ? x0 : std::min(a, b);
        const int inFrom = above(most), inTo = below(x0 + x1 - most);
        const int edgeFrom = below(least), edgeTo = above(x0 + x1 - least);
        const auto weigh = [&](int from, int to) {
            from = std::max(from, 0);
            to = std::min(to, m_width);
            if (from >= to || inRuns(from, to)) return;
            for (int x = from; x < to; ++x) part(x, RoundedUnion::coverage(box, radius, x, y));
        };
        if (inFrom >= inTo) {
            if (parts) weigh(edgeFrom, edgeTo);
            return;
        }
        if (!parts) {
            if (height >= 1) whole(inFrom, inTo);
            return;
        }
        weigh(edgeFrom, inFrom);
        if (height < 1 && !inRuns(std::max(inFrom, 0), std::min(inTo, m_width)))
            for (int x = std::max(inFrom, 0); x < std::min(inTo, m_width); ++x) part(x, height);
        weigh(inTo, edgeTo);
    }

private:
    int m_width;
    std::vector<float> m_sums;
    std::vector<int> m_touched;
    std::vector<std::pair<int, int>> m_runs;
};

} // namespace

double RoundedUnion::coverage(const QRectF& box, double radius, int x, int y)
{
    const double x0 = box.left(), x1 = box.right(), y0 = box.top(), y1 = box.bottom();
    double area = overlap(x, x + 1, x0, x1) * overlap(y, y + 1, y0, y1);
    if (area <= 0) return 0;
    // Each corner's square is taken away and its quarter of a disc put back.
    const double corners[4][2] = {{x0 + radius, y0 + radius}, {x1 - radius, y0 + radius},
                                  {x0 + radius, y1 - radius}, {x1 - radius, y1 - radius}};
    for (int k = 0; k < 4; ++k) {
        const double cx = corners[k][0], cy = corners[k][1];
        const bool left = k % 2 == 0, top = k < 2;
        const double a = left ? std::max<double>(x, x0) : std::max<double>(x, cx);
        const double b = left ? std::min<double>(x + 1, cx) : std::min<double>(x + 1, x1);
        const double c = top ? std::max<double>(y, y0) : std::max<double>(y, cy);
        const double d = top ? std::min<double>(y + 1, cy) : std::min<double>(y + 1, y1);
        if (a >= b || c >= d) continue;
        area -= (b - a) * (d - c);
        const double u0 = left ? cx - b : a - cx, u1 = left ? cx - a : b - cx;
        const double v0 = top ? cy - d : c - cy, v1 = top ? cy - c : d - cy;
        area += quarterDisc(u0, u1, v0, v1, radius);
    }
    return std::clamp(area, 0.0, 1.0);
}

void RoundedUnion::paint(QImage& image, QPoint origin, const std::vector<Group>& groups, double radius)
{
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied) return;
    if (groups.size() > 16) {
        image.fill(Qt::transparent);
        return;
    }
    const int width = image.width(), height = image.height();
    struct Boxes {
        std::vector<QRectF> sorted; // by top, in the image's pixels
        std::vector<double> radii;
        size_t next = 0;
        std::vector<size_t> active;
    };
    std::vector<Boxes> all(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        Boxes& boxes = all[g];
        for (const QRectF& box : groups[g].boxes) {
            const QRectF here = box.translated(-origin);
            if (here.isEmpty() || here.right() <= 0 || here.left() >= width || here.bottom() <= 0 ||
                here.top() >= height)
                continue;
            boxes.sorted.push_back(here);
        }
        std::sort(boxes.sorted.begin(), boxes.sorted.end(),
                  [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
        for (const QRectF& box : boxes.sorted)
            boxes.radii.push_back(std::clamp(radius, 0.0, std::min(box.width(), box.height()) / 2));
    }
    // Where a set of groups all cover a pixel wholly, it is one colour:
    // theirs laid in order over nothing. Made as sets are met.
    std::vector<std::optional<uint>> solids(size_t(1) << groups.size());
    const auto solid = [&](uint set) {
        std::optional<uint>& made = solids[set];
        if (!made) {
            uint pixel = 0;
            for (size_t g = 0; g < groups.size(); ++g)
                if (set & (1u << g)) over(pixel, groups[g].colour, 255);
            made = pixel;
        }
        return *made;
    };
    std::vector<GroupRow> rows(groups.size(), GroupRow(width));
    // Where runs start and end, sorted as one number: x, then starts before
    // ends, then the group.
    std::vector<uint64_t> edges;
    std::vector<uint16_t> wholly(static_cast<size_t>(width)); // the set of groups covering each pixel wholly
    std::vector<int> parts;
    std::vector<int> seen(static_cast<size_t>(width), -1);
    std::vector<uint> touchedBy(static_cast<size_t>(width), 0); // of the row `seen` names
    for (int y = 0; y < height; ++y) {
        uint* pixels = reinterpret_cast<uint*>(image.scanLine(y));
        edges.clear();
        parts.clear();
        for (size_t g = 0; g < groups.size(); ++g) {
            Boxes& boxes = all[g];
            while (boxes.next < boxes.sorted.size() && boxes.sorted[boxes.next].top() < y + 1)
                boxes.active.push_back(boxes.next++);
            std::erase_if(boxes.active, [&](size_t i) { return boxes.sorted[i].bottom() <= y; });
            GroupRow& row = rows[g];
            for (size_t i : boxes.active) row.add(boxes.sorted[i], boxes.radii[i], y, false);
            const std::vector<std::pair<int, int>>& runs = row.join();
            for (size_t i : boxes.active) row.add(boxes.sorted[i], boxes.radii[i], y, true);
            const uint bit = 1u << g;
            for (const std::pair<int, int>& run : runs) {
                edges.push_back(uint64_t(uint32_t(run.first)) << 32 | bit);
                edges.push_back(uint64_t(uint32_t(run.second)) << 32 | bit << 16);
            }
        }
        // The row in spans of one set of whole groups.
        std::sort(edges.begin(), edges.end());
        uint set = 0;
        int from = 0;
        for (const uint64_t edge : edges) {
            const int x = static_cast<int>(edge >> 32);
            const uint bits = static_cast<uint>(edge);
            if (x > from) {
                fillRow(pixels, from, x, set ? solid(set) : 0u);
                fillRow(wholly.data(), from, x, static_cast<uint16_t>(set));
                from = x;
            }
            set = bits < 0x10000 ? set | bits : set & ~(bits >> 16);
        }
        fillRow(pixels, from, width, 0u);
        fillRow(wholly.data(), from, width, uint16_t(0));
        // The pixels an edge passes through outside its own group's runs:
        // each group in order, wholly or in part.
        for (size_t g = 0; g < groups.size(); ++g) {
            const uint bit = 1u << g;
            for (int x : rows[g].touched()) {
                const size_t at = static_cast<size_t>(x);
                if (wholly[at] & bit) continue;
                if (seen[at] != y) {
                    seen[at] = y;
                    touchedBy[at] = 0;
                    parts.push_back(x);
                }
                touchedBy[at] |= bit;
            }
        }
        for (int x : parts) {
            const uint whole = wholly[static_cast<size_t>(x)];
            const uint some = touchedBy[static_cast<size_t>(x)];
            uint pixel = 0;
            for (uint left = whole | some; left; left &= left - 1) {
                const int g = std::countr_zero(left);
                if (whole & (1u << g)) {
                    over(pixel, groups[static_cast<size_t>(g)].colour, 255);
                } else if (const uint coverage = rows[static_cast<size_t>(g)].coverage(x)) {
                    over(pixel, groups[static_cast<size_t>(g)].colour, coverage);
                }
            }
            pixels[x] = pixel;
        }
        for (GroupRow& row : rows) row.clear();
    }
}

} // namespace corbelia
