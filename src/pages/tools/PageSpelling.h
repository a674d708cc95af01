#pragma once

#include <QPointF>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QTextBlock;

namespace corbelia {

// Continuous spell checking of page text: the misspelled words of a
// paragraph, drawn with a wavy red line under them as the page paints.
// Code blocks, inline code, links and chips are never checked, nor a word
// still being typed. Each word's verdict is kept, so that a paint asks the
// dictionary only about words it has not seen. Main thread only.
namespace PageSpelling {

// The misspelled words of a paragraph as (start, length) within it,
// leaving out the word that holds `caret` (a position in the paragraph).
std::vector<std::pair<int, int>> misspelled(const QTextBlock& block, std::optional<int> caret = std::nullopt);
// Draws the marks of one paragraph whose layout sits at `point` in the painter's space.
void draw(QPainter& painter, const QTextBlock& block, QPointF point, std::optional<int> caret);

} // namespace PageSpelling

} // namespace corbelia
