#include "canvas/cards/RoundedUnion.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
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

// Lays `colour` over pixels [from, to) of a row, as the raster engine lays
// a source pixel over its destination. What lies under a run is mostly one
// colour (the paper's, with dots here and there), whose result is made
// once.
void layRun(uint* row, int from, int to, uint colour)
{
    if (from >= to || colour == 0) return;
    const uint rest = 255 - qAlpha(colour);
    if (rest == 0) {
        fillRow(row, from, to, colour);
        return;
    }
    const uint under = row[from];
    const uint laid = colour + byteMul(under, rest);
    uint other = under, otherLaid = laid;
    const auto lay = [&](uint& pixel) {
        if (pixel == under) {
            pixel = laid;
        } else {
            if (pixel != other) {
                other = pixel;
                otherLaid = colour + byteMul(other, rest);
            }
            pixel = otherLaid;
        }
    };
#if defined(__SSE2__)
    // Sixteen pixels at a time, four at a time where some differ.
    const __m128i many = _mm_set1_epi32(static_cast<int>(under));
    const __m128i result = _mm_set1_epi32(static_cast<int>(laid));
    for (; from + 16 <= to; from += 16) {
        auto* at = reinterpret_cast<__m128i*>(row + from);
        const __m128i same[4] = {_mm_cmpeq_epi32(_mm_loadu_si128(at), many),
                                 _mm_cmpeq_epi32(_mm_loadu_si128(at + 1), many),
                                 _mm_cmpeq_epi32(_mm_loadu_si128(at + 2), many),
                                 _mm_cmpeq_epi32(_mm_loadu_si128(at + 3), many)};
        const __m128i all = _mm_and_si128(_mm_and_si128(same[0], same[1]), _mm_and_si128(same[2], same[3]));
        if (_mm_movemask_epi8(all) == 0xffff) {
            for (int i = 0; i < 4; ++i) _mm_storeu_si128(at + i, result);
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            if (_mm_movemask_epi8(same[i]) == 0xffff) {
                _mm_storeu_si128(at + i, result);
            } else {
                uint* pixels = row + from + 4 * i;
                for (int k = 0; k < 4; ++k) lay(pixels[k]);
            }
        }
    }
#endif
    for (; from < to; ++from) lay(row[from]);
}

// Whole rows from a coordinate, kept within what an int holds.
int rowAbove(double v)
{
    return static_cast<int>(std::clamp(std::ceil(v), -1e9, 1e9));
}
int rowBelow(double v)
{
    return static_cast<int>(std::clamp(std::floor(v), -1e9, 1e9));
}

// One group's coverage of one row of pixels [left, right): the runs some
// box covers wholly, and the rest as sums of parts.
class GroupRow {
public:
    // Starts on the pixels [left, left + width), with no parts.
    void start(int left, int width)
    {
        m_left = left;
        m_right = left + width;
        m_sums.resize(static_cast<size_t>(width), 0.0f);
        m_runs.clear();
        m_lastRuns.clear();
    }

    void whole(int from, int to)
    {
        from = std::max(from, m_left);
        to = std::min(to, m_right);
        if (from < to) m_runs.push_back({from, to});
    }
    void part(int x, double amount)
    {
        if (x < m_left || x >= m_right || amount <= 0) return;
        float& sum = m_sums[static_cast<size_t>(x - m_left)];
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
    void join()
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
    }
    const std::vector<std::pair<int, int>>& runs() const { return m_runs; }
    const std::vector<int>& touched() const { return m_touched; }
    // The engine's coverage of a pixel outside the runs: the area in
    // 256ths, whole at 255.
    uint coverage(int x) const
    {
        return static_cast<uint>(std::min(255, static_cast<int>(m_sums[static_cast<size_t>(x - m_left)] * 256)));
    }
    // Lets go of the parts, keeping the runs.
    void clearParts()
    {
        for (int x : m_touched) m_sums[static_cast<size_t>(x - m_left)] = 0;
        m_touched.clear();
    }
    // Starts a row's runs, keeping the last row's to compare.
    void startRuns()
    {
        m_lastRuns.swap(m_runs);
        m_runs.clear();
    }
    bool sameRuns() const { return m_runs == m_lastRuns; }

    // Where a box's row `y` lies: its run, and the pixels its edges pass
    // through. The rows between the corners are alike.
    struct Reach {
        bool straight = false, none = false;
        double height = 0;
        int inFrom = 0, inTo = 0, edgeFrom = 0, edgeTo = 0;
    };
    static Reach reach(const RoundedUnion::Box& box, int y)
    {
        Reach r;
        if (y >= box.straightFrom && y < box.straightTo) {
            r.straight = true;
            return r;
        }
        const double x0 = box.rect.left(), x1 = box.rect.right(), y0 = box.rect.top(), y1 = box.rect.bottom();
        const double radius = box.radius;
        const double top = std::max<double>(y, y0), bottom = std::min<double>(y + 1, y1);
        r.height = bottom - top;
        if (r.height <= 0) {
            r.none = true;
            return r;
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
        r.inFrom = above(most);
        r.inTo = below(x0 + x1 - most);
        r.edgeFrom = below(least);
        r.edgeTo = above(x0 + x1 - least);
        return r;
    }
    // The first pass of a box's row: its run. Between where its left and
    // right edges fall in the row, the row is one run (none in a row it
    // only partly crosses).
    void addRun(const RoundedUnion::Box& box, const Reach& r)
    {
        if (r.straight)
            whole(box.first, box.last);
        else if (!r.none && r.inFrom < r.inTo && r.height >= 1)
            whole(r.inFrom, r.inTo);
    }
    // Whether the box adds no part to the row: all the pixels it would
    // weigh lie in the joined runs (the corners and edges of packed boxes
    // mostly lie inside their neighbours).
    bool hidden(const RoundedUnion::Box& box, const Reach& r) const
    {
        const auto covered = [&](int from, int to) {
            from = std::max(from, m_left);
            to = std::min(to, m_right);
            return from >= to || inRuns(from, to);
        };
        if (r.straight)
            return (box.first - box.rect.left() <= 0 || covered(box.first - 1, box.first)) &&
                   (box.rect.right() - box.last <= 0 || covered(box.last, box.last + 1));
        if (r.none) return true;
        if (r.inFrom >= r.inTo) return covered(r.edgeFrom, r.edgeTo);
        return covered(r.edgeFrom, r.inFrom) && (r.height >= 1 || covered(r.inFrom, r.inTo)) &&
               covered(r.inTo, r.edgeTo);
    }
    // The second pass, with the row's runs joined: the box's parts outside
    // them. Only the pixels an edge passes through are weighed.
    void addParts(const RoundedUnion::Box& box, const Reach& r, int y)
    {
        const double x0 = box.rect.left(), x1 = box.rect.right();
        if (r.straight) {
            if (!inRuns(box.first - 1, box.first)) part(box.first - 1, box.first - x0);
            if (!inRuns(box.last, box.last + 1)) part(box.last, x1 - box.last);
            return;
        }
        if (r.none) return;
        const auto weigh = [&](int from, int to) {
            from = std::max(from, m_left);
            to = std::min(to, m_right);
            if (from >= to || inRuns(from, to)) return;
            for (int x = from; x < to; ++x) part(x, RoundedUnion::coverage(box.rect, box.radius, x, y));
        };
        if (r.inFrom >= r.inTo) {
            weigh(r.edgeFrom, r.edgeTo);
            return;
        }
        weigh(r.edgeFrom, r.inFrom);
        const int from = std::max(r.inFrom, m_left), to = std::min(r.inTo, m_right);
        if (r.height < 1 && !inRuns(from, to))
            for (int x = from; x < to; ++x) part(x, r.height);
        weigh(r.inTo, r.edgeTo);
    }

private:
    int m_left = 0, m_right = 0;
    std::vector<float> m_sums; // all nought outside a row's parts

    std::vector<int> m_touched;
    std::vector<std::pair<int, int>> m_runs, m_lastRuns;
};

// A row's plan: spans of one set of whole groups.
struct Span {
    int from, to;
    uint set;
};

struct Scratch {
    std::vector<GroupRow> rows;
    std::vector<Span> spans;
    // The pixels an edge passes through outside its own group's runs, with
    // their picture over nothing.
    std::vector<std::pair<int, uint>> edgePixels;
    // Where runs start and end, sorted as one number: x, then starts before
    // ends, then the group.
    std::vector<uint64_t> edges;
    std::vector<int> parts;
    std::vector<uint> under;
    std::vector<GroupRow::Reach> reaches;
    std::vector<uint64_t> seen; // the last row (counted from 1) that met each pixel
    std::vector<uint> touchedBy;
    uint64_t rowsMade = 0;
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

RoundedUnion::RoundedUnion(const std::vector<Group>& groups, double radius)
{
    if (groups.size() > 16) return;
    for (const Group& group : groups) {
        std::vector<Box> boxes;
        boxes.reserve(static_cast<size_t>(group.boxes.size()));
        for (const QRectF& rect : group.boxes) {
            if (rect.isEmpty()) continue;
            Box box;
            box.rect = rect;
            box.radius = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
            box.first = above(rect.left());
            box.last = below(rect.right());
            // A row y lies between the corners when y >= top + radius and
            // y + 1 <= bottom - radius.
            if (box.first < box.last) {
                box.straightFrom = rowAbove(rect.top() + box.radius);
                box.straightTo = rowBelow(rect.bottom() - box.radius);
            }
            boxes.push_back(box);
        }
        std::stable_sort(boxes.begin(), boxes.end(),
                         [](const Box& a, const Box& b) { return a.rect.top() < b.rect.top(); });
        m_groups.push_back(std::move(boxes));
        m_colours.push_back(group.colour);
    }
    // Where a set of groups all cover a pixel wholly, it is one colour:
    // theirs laid in order over nothing (the last over the rest).
    m_solids.assign(size_t(1) << m_groups.size(), 0);
    for (size_t set = 1; set < m_solids.size(); ++set) {
        const int last = std::bit_width(set) - 1;
        uint pixel = m_solids[set & ~(size_t(1) << last)];
        over(pixel, m_colours[static_cast<size_t>(last)], 255);
        m_solids[set] = pixel;
    }
}

void RoundedUnion::layOver(QImage& image, QPoint origin) const
{
    if (image.isNull() || m_groups.empty() ||
        (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32))
        return;
    const int width = image.width(), height = image.height();
    const int left = origin.x(), right = left + width;
    const size_t count = m_groups.size();
    // What a box adds to a row of its group beside its run: nothing, the
    // parts of a row between its corners (alike from row to row), or parts
    // of its own to weigh.
    enum class Adds : uint8_t { nothing, straight, weighed };
    struct Active {
        size_t next = 0;           // the first box not yet reached
        std::vector<size_t> boxes; // reached and not passed, in the order reached
        std::vector<Adds> adds;    // what each box added to the row kept, by box
    };
    std::vector<Active> active(count);
    for (size_t g = 0; g < count; ++g) active[g].adds.assign(m_groups[g].size(), Adds::weighed);
    // Each thread's own rows and lists, kept from band to band; the rows'
    // sums are let go of at the end.
    thread_local Scratch scratch;
    std::vector<GroupRow>& rows = scratch.rows;
    rows.resize(count);
    for (GroupRow& groupRow : rows) groupRow.start(left, width);
    std::vector<Span>& spans = scratch.spans;
    std::vector<std::pair<int, uint>>& edgePixels = scratch.edgePixels;
    std::vector<uint64_t>& edges = scratch.edges;
    std::vector<int>& parts = scratch.parts;
    std::vector<uint>& under = scratch.under;
    std::vector<GroupRow::Reach>& reaches = scratch.reaches;
    std::vector<uint64_t>& seen = scratch.seen;
    std::vector<uint>& touchedBy = scratch.touchedBy; // of the row `seen` names
    seen.resize(static_cast<size_t>(width), 0);
    touchedBy.resize(static_cast<size_t>(width), 0);
    // The row's plan (its spans and edge pixels), kept while the rows below
    // repeat it.
    bool planned = false;
    const auto wholly = [&](int x) {
        auto after = std::upper_bound(spans.begin(), spans.end(), x, [](int at, const Span& s) { return at < s.from; });
        return after != spans.begin() && std::prev(after)->to > x ? std::prev(after)->set : 0u;
    };
    for (int row = 0; row < height; ++row) {
        const int y = origin.y() + row;
        const uint64_t stamp = ++scratch.rowsMade;
        bool repeats = planned;
        for (size_t g = 0; g < count; ++g) {
            const std::vector<Box>& boxes = m_groups[g];
            Active& here = active[g];
            bool changed = false;
            for (; here.next < boxes.size() && boxes[here.next].rect.top() < y + 1; ++here.next) {
                const QRectF& rect = boxes[here.next].rect;
                if (rect.right() <= left || rect.left() >= right || rect.bottom() <= y) continue;
                here.boxes.push_back(here.next);
                changed = true;
            }
            changed = std::erase_if(here.boxes, [&](size_t i) { return boxes[i].rect.bottom() <= y; }) > 0 || changed;
            GroupRow& groupRow = rows[g];
            reaches.clear();
            groupRow.startRuns();
            for (size_t i : here.boxes) {
                reaches.push_back(GroupRow::reach(boxes[i], y));
                groupRow.addRun(boxes[i], reaches.back());
            }
            groupRow.join();
            // The row repeats the one above when its runs do and each box
            // adds what it added there: nothing, or the parts of a row
            // between its corners.
            bool kept = planned && !changed && groupRow.sameRuns();
            for (size_t k = 0; k < here.boxes.size(); ++k) {
                const GroupRow::Reach& reach = reaches[k];
                const Box& box = boxes[here.boxes[k]];
                const Adds adds = groupRow.hidden(box, reach) ? Adds::nothing
                                  : reach.straight            ? Adds::straight
                                                              : Adds::weighed;
                Adds& before = here.adds[here.boxes[k]];
                kept = kept && adds != Adds::weighed && adds == before;
                before = adds;
            }
            if (kept) continue;
            repeats = false;
            groupRow.clearParts();
            for (size_t k = 0; k < here.boxes.size(); ++k)
                groupRow.addParts(boxes[here.boxes[k]], reaches[k], y);
        }
        if (!repeats) {
            // The row in spans of one set of whole groups.
            edges.clear();
            for (size_t g = 0; g < count; ++g) {
                const uint bit = 1u << g;
                for (const std::pair<int, int>& run : rows[g].runs()) {
                    edges.push_back(uint64_t(uint32_t(run.first - left)) << 32 | bit);
                    edges.push_back(uint64_t(uint32_t(run.second - left)) << 32 | bit << 16);
                }
            }
            std::sort(edges.begin(), edges.end());
            spans.clear();
            uint set = 0;
            int from = left;
            for (const uint64_t edge : edges) {
                const int x = static_cast<int>(edge >> 32) + left;
                const uint bits = static_cast<uint>(edge);
                if (x > from) {
                    if (set) spans.push_back({from, x, set});
                    from = x;
                }
                set = bits < 0x10000 ? set | bits : set & ~(bits >> 16);
            }
            // The pixels an edge passes through outside its own group's
            // runs: each group in order, wholly or in part.
            parts.clear();
            for (size_t g = 0; g < count; ++g) {
                const uint bit = 1u << g;
                for (int x : rows[g].touched()) {
                    if (wholly(x) & bit) continue;
                    const size_t at = static_cast<size_t>(x - left);
                    if (seen[at] != stamp) {
                        seen[at] = stamp;
                        touchedBy[at] = 0;
                        parts.push_back(x);
                    }
                    touchedBy[at] |= bit;
                }
            }
            edgePixels.clear();
            for (int x : parts) {
                const uint whole = wholly(x);
                const uint some = touchedBy[static_cast<size_t>(x - left)];
                uint pixel = 0;
                for (uint rest = whole | some; rest; rest &= rest - 1) {
                    const int g = std::countr_zero(rest);
                    if (whole & (1u << g)) {
                        over(pixel, m_colours[static_cast<size_t>(g)], 255);
                    } else if (const uint coverage = rows[static_cast<size_t>(g)].coverage(x)) {
                        over(pixel, m_colours[static_cast<size_t>(g)], coverage);
                    }
                }
                edgePixels.push_back({x, pixel});
            }
            planned = true;
        }
        // The plan laid over the row: the edge pixels over what lay there
        // before the spans were.
        uint* pixels = reinterpret_cast<uint*>(image.scanLine(row));
        under.clear();
        for (const auto& [x, pixel] : edgePixels) under.push_back(pixels[x - left]);
        for (const Span& span : spans) layRun(pixels, span.from - left, span.to - left, m_solids[span.set]);
        for (size_t i = 0; i < edgePixels.size(); ++i) {
            const auto [x, pixel] = edgePixels[i];
            pixels[x - left] = pixel + byteMul(under[i], 255 - qAlpha(pixel));
        }
    }
    for (GroupRow& groupRow : rows) groupRow.clearParts();
}

} // namespace corbelia
