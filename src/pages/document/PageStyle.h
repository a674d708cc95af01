#pragma once

#include "library/Block.h"
#include "pages/document/PageSettings.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

class QTextDocument;
class QTextBlock;
class QTextCharFormat;

namespace corbelia {

class AttributedText;

// What a page looks like and every number, font and colour page text is
// drawn with. A page's text stores only meaning (block kinds, depths,
// marks); fonts, paragraph metrics and colours are derived here from that
// meaning and the page's look, and rewritten whenever text is restyled.
class PageStyle {
public:
    struct Look {
        PageSettings::Font family = PageSettings::Font::standard;
        bool small = false;
        bool glass = false;
        bool notes = false;
        bool operator==(const Look&) const = default;
    };

    // Design sizes are drawn this much larger.
    static constexpr double textScale = 1.1;

    struct Metrics {
        double size = 0;
        double lineHeightMultiple = 0;
        double weight = 0;   // a numeric weight (AppKitWeight)
        double tracking = 0; // a fraction of the size
    };
    struct Spacing {
        double padTop = 0;
        double padBottom = 0;
        double marginBefore = 0;
        double marginAfter = 0;
        bool operator==(const Spacing&) const = default;
    };
    // The page colours.
    struct Palette {
        QColor fg, fg2, fg3, fg4, accent, fill, line, line2, code, codeEdge, shell, shellEdge, card, ring,
            grid, done, tick, kw, str, com, num, fn;
    };

    // Unscaled body size: 13 in notes, 14 for mono or small text, else 15.
    static double bodySize(const Look& look);
    static Metrics metrics(Block block, const Look& look);
    // round(size x multiple), both the minimum and the maximum line height.
    static double lineHeight(Block block, const Look& look);
    static Spacing spacing(Block block, const Look& look);
    static Spacing spacing(Block block, std::optional<Block> previous, std::optional<Block> next,
                           const Look& look);
    static double indent(Block block, qint64 depth);
    static constexpr double quoteIndent = 20.9;
    static constexpr double codeTailIndent = -15.4;

    static QFont font(Block block, bool bold, bool italic, bool code, const Look& look);
    static QFont serifFont(double size, bool bold, bool italic);
    static QFont notesFont(bool italic, double size, double weight);
    // A font by family name, or none when it is not installed.
    static std::optional<QFont> namedFont(const QString& family, double size);
    // The font of block-attachment paragraphs, whose line terminator takes no room.
    static const QFont& attachmentFont();
    // Letter spacing of `points` on a run of page text (a page's body or a
    // table's cell), which joins no letters: "fi" stays two glyphs.
    static void setTracking(QTextCharFormat& format, double points);

    // The numbering text of an ordered-list item: decimal, letters, Roman
    // numerals by depth modulo 3.
    static QString listMarker(qint64 number, qint64 depth);

    static const Palette& standardPalette();
    static const Palette& glassPalette();
    static const Palette& palette(const Look& look);

    // Which look each text storage has, so that restyling finds it; a
    // storage that goes away drops its look. Main thread only.
    static void registerLook(const Look& look, const QTextDocument* document);
    static Look look(const QTextDocument* document);

    // Restyling of the editor's text storage from its meaning: paragraph
    // formats, fonts, colours, strike lines and backgrounds. Writes only
    // what differs, so restyling unchanged text leaves the storage alone.
    // Every paragraph meeting [start, start + length), or all of them.
    static void restyle(QTextDocument* document, int start, int length, bool whole,
                        const std::optional<Look>& look = std::nullopt);
    // From the paragraph before an edit to the paragraph after it.
    static void restyleAround(QTextDocument* document, int location, int length);
    static void restyleParagraph(QTextDocument* document, const QTextBlock& block, const Look& look,
                                 const Palette& palette);
    // The kind of the paragraph at an index (a plain paragraph when absent
    // or unknown).
    static Block block(int index, const QTextDocument* document);
    static Block block(const QTextBlock& block);
    // The spacing of the paragraph at an index with the storage's look; a
    // block attachment there gives (0, 0, its space before, its space after).
    static Spacing spacing(int index, const QTextDocument* document);
};

} // namespace corbelia
