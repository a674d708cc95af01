#pragma once

#include <QSet>
#include <optional>

class QTextDocument;

namespace corbelia {

// Line breaks of a paragraph chosen ahead for a width: the paragraph is
// measured once on one unbounded line, words are placed greedily, and the
// answer is cached per document, change count, paragraph and width (at
// 1/64 point), so a relayout of unchanged text costs a lookup. Main thread.
namespace PreWrapBreaks {

// Offsets from the paragraph start, each the first character of a line
// after the first; none when a single word is wider than the width (the
// text layout then breaks it itself). `length` may include the paragraph's
// line feed.
std::optional<QSet<int>> breaks(const QTextDocument& document, int location, int length, double width);

// Retires the document's answers. Every change does so by itself once the
// document is seen; a layout that asks while the document tells it of a
// change calls this first, since it hears of the change before anyone else.
void edited(const QTextDocument& document);

// The plain-breaking switch of the timing mode: every break is allowed.
bool& plain();

// Entries the cache holds now (it empties itself past 2,000).
int cached();

} // namespace PreWrapBreaks

} // namespace corbelia
