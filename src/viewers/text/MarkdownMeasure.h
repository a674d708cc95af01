#pragma once

#include <QString>
#include <optional>

namespace corbelia {

// The height of a Markdown file's text as the document viewer draws it, for
// the cards that embed the file in a page.
namespace MarkdownMeasure {
// The text's blocks laid out in a column `column` points wide (at the page
// scale of 1.1), with the room the card keeps above and below; 105.6 for a
// text without blocks. Main thread only (it lays out text).
std::optional<double> measure(const QString& text, const QString& path, double column);
// Hands the measure to the page blocks, at start-up.
void registerWithPages();
} // namespace MarkdownMeasure

} // namespace corbelia
