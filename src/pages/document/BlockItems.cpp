/*
 * Turns a text document into a flat list of paragraphs and works out from it which ranges count as
 * blocks. Nested blocks and the coarser, non-overlapping groups are two readings of the same list.
 * To move a block, its siblings are looked up first and their positions are then turned into a
 * span and a new order. Nothing here changes the document; ranges and indices hold only until the
 * text is edited.
 */
#include "pages/document/BlockItems.h"

#include "pages/document/PageKeys.h"
#include "pages/document/PageStyle.h"
#include "pages/document/PageTextBridge.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace corbelia {

namespace BlockItems {

namespace {

// A ticked entry counts as an unticked one, so ticking a line doesn't split its list; other kinds
// match only themselves.
bool sameFamily(Block a, Block b)
{
    auto family = [](Block k) {
        if (k == Block::done) return Block::todo;
        return k;
    };
    return family(a) == family(b);
}

// The last paragraph of the quote run that starts at i: quoted lines at
// least as deep as the first.
size_t quoteRunEnd(const std::vector<Paragraph>& ps, size_t i)
{
    // Depth is compared with the first line, not the previous one: quoted depths 1, 2, 1, 0 make a
    // run of three, and the last line starts a new one.
    size_t last = i;
    while (last + 1 < ps.size() && ps[last + 1].quoted && ps[last + 1].depth >= ps[i].depth) ++last;
    return last;
}

} // namespace

std::vector<Paragraph> paragraphs(const QTextDocument* text)
{
    std::vector<Paragraph> out;
    if (!text) return out;
    const int depthKey = PageTextBridge::property(PageKey::depth);
    const int quoteKey = PageTextBridge::property(PageKey::inQuote);
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        Paragraph p;
        // The length counts the closing break, so each range ends where the next begins.
        p.range = {block.position(), block.length()};
        p.block = PageStyle::block(block);
        // A block without the property reads as depth 0.
        p.depth = block.blockFormat().property(depthKey).toLongLong();
        p.quoted = p.block == Block::quote || block.blockFormat().property(quoteKey).toBool();
        out.push_back(p);
    }
    // The last block's line break is the document's own end.
    return out;
}

// For depths 0, 1, 1, 0 with paragraphs of length 5 the items are {0, 15}, {5, 5}, {10, 5} and
// {15, 5}.
std::vector<Range> items(const std::vector<Paragraph>& ps)
{
    std::vector<Range> out;
    size_t i = 0;
    while (i < ps.size()) {
        const Paragraph& first = ps[i];
        size_t last = i;
        if (first.quoted) {
            last = quoteRunEnd(ps, i);
            out.push_back({first.range.location, ps[last].range.end() - first.range.location});
            i = last + 1;
        } else {
            while (last + 1 < ps.size() && ps[last + 1].depth > first.depth) ++last;
            out.push_back({first.range.location, ps[last].range.end() - first.range.location});
            // Advancing by one line rather than past the block lets nested lines become items of
            // their own, so items can overlap. A quote run is skipped whole instead.
            ++i;
        }
    }
    return out;
}

std::vector<Range> groups(const std::vector<Paragraph>& ps)
{
    std::vector<Range> out;
    size_t i = 0;
    while (i < ps.size()) {
        const Paragraph& first = ps[i];
        size_t last = i;
        if (first.quoted) {
            last = quoteRunEnd(ps, i);
        } else if (isList(first.block) && i + 1 < ps.size()) {
            while (last + 1 < ps.size()) {
                const Paragraph& next = ps[last + 1];
                // Anything deeper stays with the list, whatever its kind, while at equal depth the
                // line must continue the same sort of list.
                const bool deeper = next.depth > first.depth;
                const bool sameList = next.depth == first.depth && !next.quoted && isList(next.block) &&
                                      sameFamily(next.block, first.block);
                if (!deeper && !sameList) break;
                ++last;
            }
        }
        out.push_back({first.range.location, ps[last].range.end() - first.range.location});
        // Continuing after the last line used is what keeps groups from overlapping.
        i = last + 1;
    }
    return out;
}

// Relies on ranges sorted by start. The end isn't checked, so an index in a gap or past the last
// range still gets the range before it. Among nested items the one starting latest wins, which is
// the innermost.
std::optional<int> indexContaining(int index, const std::vector<Range>& ranges)
{
    if (ranges.empty()) return std::nullopt;
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), index,
                                        [](int i, const Range& r) { return i < r.location; });
    return after == ranges.begin() ? 0 : int(after - ranges.begin()) - 1;
}

qint64 depthAt(const std::vector<Paragraph>& ps, int location)
{
    for (const Paragraph& p : ps)
        if (p.range.location <= location && location < std::max(p.range.end(), p.range.location + 1))
            return std::max<qint64>(p.depth, 0);
    return 0;
}

// textLength has to include the last block's closing break, as the paragraph ranges do, or a
// top-level item at the end falls outside the window.
std::vector<int> siblings(const std::vector<Paragraph>& ps, const std::vector<Range>& items, int k, int textLength)
{
    if (k < 0 || k >= int(items.size())) return {};
    const qint64 d = depthAt(ps, items[size_t(k)].location);
    Range window{0, textLength};
    for (int j = k - 1; j >= 0; --j) {
        const Range& parent = items[size_t(j)];
        // The end test matters after a quote run: deeper unquoted lines below it aren't part of
        // its item, so it is no parent to them.
        if (depthAt(ps, parent.location) < d && parent.end() >= items[size_t(k)].end()) {
            window = {parent.location + 1, parent.end() - parent.location - 1};
            break;
        }
    }
    std::vector<int> out;
    for (int j = 0; j < int(items.size()); ++j) {
        const Range& r = items[size_t(j)];
        if (depthAt(ps, r.location) == d && r.location >= window.location && r.end() <= window.end())
            out.push_back(j);
    }
    return out;
}

std::optional<Move> plan(const std::vector<Range>& items, const std::vector<int>& siblings, int from, int to)
{
    const int n = int(siblings.size());
    if (from == to || from < 0 || to < 0 || from >= n || to >= n) return std::nullopt;
    const int lo = std::min(from, to), hi = std::max(from, to);
    for (int p = lo; p <= hi; ++p)
        if (siblings[size_t(p)] < 0 || siblings[size_t(p)] >= int(items.size())) return std::nullopt;
    const Range first = items[size_t(siblings[size_t(lo)])];
    const Range last = items[size_t(siblings[size_t(hi)])];
    // The siblings must tile the span: a gap (lines that belong to no
    // sibling) would vanish from the rebuilt text.
    int at = first.location;
    for (int p = lo; p <= hi; ++p) {
        const Range& r = items[size_t(siblings[size_t(p)])];
        // Say items {0, 5}, {5, 10} and {10, 5} have depths 1, 0 and 1. The siblings of the first
        // are items 0 and 2, and moving between them is refused because 10 is not 5.
        if (r.location != at) return std::nullopt;
        at = r.end();
    }
    Move move;
    move.span = {first.location, last.end() - first.location};
    std::vector<int> order(siblings.begin() + lo, siblings.begin() + hi + 1);
    const int moved = siblings[size_t(from)];
    order.erase(order.begin() + (from - lo));
    // The target is the position after removal: siblings 1, 4, 6 moved from 0 to 2 become 4, 6, 1,
    // and from 2 to 0 they become 6, 1, 4.
    order.insert(order.begin() + (to - lo), moved);
    move.order = std::move(order);
    return move;
}

} // namespace BlockItems

} // namespace corbelia
