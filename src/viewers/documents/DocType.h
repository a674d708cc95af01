#pragma once

#include "office/document/DocInline.h"
#include "viewers/documents/DocStyle.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <vector>

namespace corbelia {

// The document renderer's typography: the fonts of text runs, and where the
// lines of a paragraph end when the renderer, not the text layout, chooses
// them. Positions are UTF-16 offsets into the paragraph's measuring string
// (the text the renderer draws); a position p ends a line just before the
// unit at p. Any thread; the break cache is shared by the process.
namespace DocType {

enum class Wrap {
    pretty,  // the text layout wraps by itself: no positions
    balance, // greedy, but a paragraph of two to six lines is narrowed to even lines
    greedy,  // each line takes as much as fits
};

struct BreakKey {
    QString text; // the runs' marks and texts (see keyText)
    double size = 0;
    QString weight;
    bool editor = false;
    double tracking = 0;
    double s = 1;
    double width = 0;
    Wrap wrap = Wrap::greedy;
    bool operator==(const BreakKey&) const = default;
};
size_t qHash(const BreakKey& key, size_t seed = 0);

// Bold, italic, code and raised or lowered runs measure apart; strike,
// underline, faint and links measure the same and share entries.
QString keyText(const std::vector<DocInline>& inlines);

// The font of a text run at scale `s`: code is monospaced, 0.86 of the size
// and semibold only when bold; raised and lowered runs are 0.83 of it.
QFont runFont(const DocMarks& marks, bool code, const DocStyle& style, double s);
// What a run draws: code gets a thin space at each end.
QString runText(const QString& text, bool code);

// The text the paragraph measures and draws, with each run's font. Line
// breaks are line separators; pictures take no room.
struct Measuring {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};
Measuring measuring(const std::vector<DocInline>& inlines, const DocStyle& style, double tracking, double s);

// The line ends the renderer inserts, ascending; none for `pretty` or no
// width. `width` is already scaled by `s`. Cached by every argument.
std::vector<int> breaks(const std::vector<DocInline>& inlines, const DocStyle& style, Wrap wrap, double tracking,
                        double s, double width);
// The same without the cache.
std::vector<int> measureBreaks(const std::vector<DocInline>& inlines, const DocStyle& style, Wrap wrap,
                               double tracking, double s, double width);

// Entries in the break cache (tests); emptied whole once it holds 4001.
int cachedBreaks();
void clearBreakCache();

} // namespace DocType

} // namespace corbelia
