#pragma once

#include "library/Block.h"

#include <optional>
#include <vector>

class QTextDocument;

namespace corbelia {

// What the block gutter counts as blocks of a page's text. Pure; any thread
// that owns the document.
namespace BlockItems {

struct Range {
    int location = 0;
    int length = 0;
    int end() const { return location + length; }
    bool operator==(const Range&) const = default;
};

struct Paragraph {
    Range range; // with its closing line break
    Block block = Block::p;
    qint64 depth = 0;
    bool quoted = false; // a quote, or a line inside one
};

std::vector<Paragraph> paragraphs(const QTextDocument* text);

// The blocks the handles, the block menu and the drag act on: a paragraph
// with the deeper lines under it (so items nest), or a run of quoted lines.
// In text order, no two starting at one place.
std::vector<Range> items(const std::vector<Paragraph>& paragraphs);
// The blocks drops snap to: a whole list with its nested lines, a quote
// run, or one paragraph. They follow each other without overlapping.
std::vector<Range> groups(const std::vector<Paragraph>& paragraphs);

// The last range starting at or before `index`; 0 before every range; none
// for no ranges.
std::optional<int> indexContaining(int index, const std::vector<Range>& ranges);

// The depth at an item's start, never below 0.
qint64 depthAt(const std::vector<Paragraph>& paragraphs, int location);

// The items of item k's depth inside its parent (the nearest shallower item
// reaching to k's end), item k among them; empty for an item past the end.
std::vector<int> siblings(const std::vector<Paragraph>& paragraphs, const std::vector<Range>& items, int k,
                          int textLength);

// Moving the item at position `from` of `siblings` to position `to`: the
// span it rewrites and the items in their new order. None when the move
// does nothing, or when the siblings do not cover the span whole: text
// between them would be lost, so such a move is refused.
struct Move {
    Range span;
    std::vector<int> order; // item indices, in their new order
};
std::optional<Move> plan(const std::vector<Range>& items, const std::vector<int>& siblings, int from, int to);

} // namespace BlockItems

} // namespace corbelia
