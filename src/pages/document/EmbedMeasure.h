#pragma once

#include <QHash>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

class Library;
struct Node;

// The heights of embed cards, worked out without loading the embedded
// item: estimates from the item's kind, its picture's size or its text,
// the last height each embedded page reported, and the largest card. The
// caches are program-wide and never emptied. Main thread only.
namespace EmbedMeasure {
constexpr double largest = 475.2;    // no card is taller
constexpr double headerOnly = 57.2;  // a card that shows its header alone
constexpr double gone = 189.2;       // an item no longer there, or in the Trash

// The first present of the estimate, the card's reported fit and the height
// remembered for the item, else the largest card; never above the largest.
double embedHeight(const Library& library, const QString& id, std::optional<double> fit, double width);
// None for folders and pages (they report their own height).
std::optional<double> embedEstimate(const Library& library, const QString& id, double width);
// A file's picture size in pixels, cached by path and modification time.
std::optional<QSizeF> embedPictureSize(const QString& path);
// A text file's measured height at a width (before the card's own 63.8),
// cached by path, modification time and whole width; none for HTML.
std::optional<double> embedTextHeight(const QString& path, bool markdown, double width);
// The height a text file's text needs at a width; none for a file that is
// not here, unreadable, over 8192 bytes, or neither UTF-8 nor Latin 1.
std::optional<double> measureTextFile(const QString& path, bool markdown, double width);
// Measures Markdown text as its document blocks are drawn, at a column
// width; set by the document viewers. Without it Markdown files get no measure.
std::function<std::optional<double>(const QString& text, const QString& path, double column)>& markdownMeasure();
// The last height each embedded page reported, by item id.
QHash<QString, double>& rememberedHeights();
// Whether a file item cannot be shown: missing, without a file, or gone from disk.
bool fileUnavailable(const Library& library, const Node& node);
} // namespace EmbedMeasure

} // namespace corbelia
