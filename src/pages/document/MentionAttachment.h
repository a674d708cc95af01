#pragma once

#include "library/Node.h"
#include "pages/document/AttributedText.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>

class QPainter;

namespace corbelia {

class ItemLookup;

// The chip that shows a mention of another library item inside page text:
// the item's icon and title in a rounded pill, fixed when the chip is made.
class MentionAttachment : public TextAttachment {
public:
    static constexpr double glyphSize = 15.4;

    // The only way a chip is made: the item's title and glyph as `items`
    // knows them, else the label; main thread (reads the library).
    static std::shared_ptr<MentionAttachment> make(const QString& nodeID, const QString& label, const ItemLookup& items,
                                                   bool glass, bool notes);

    const QString& nodeID() const { return m_nodeID; }
    const QString& label() const { return m_label; }
    bool glass() const { return m_glass; }
    const QString& title() const { return m_title; }
    const QImage& glyph() const { return m_glyph; } // null when none could be made
    bool notes() const { return m_notes; }
    const QFont& nameFont() const { return m_nameFont; }
    double drawnHeight() const { return m_notes ? 22 : 26; }
    // x 0, y the font's descender (negative), the chip's width and the font's height.
    const QRectF& bounds() const { return m_bounds; }
    // How far the chip reaches below the line's baseline: the font's descent,
    // so the pill sits centred on the words around it.
    double baselineDrop() const { return -m_bounds.y(); }

    // Draws the chip into a painter whose y grows downwards.
    void draw(QPainter& painter, const QRectF& rect, bool hovered, bool selected) const;
    // The chip's picture, drawn not selected; at the given device pixel ratio.
    QImage image(bool hovered, double scale = 2) const;
    // Whether the item, as `items` knows it now, still has the icon source
    // the glyph was made from.
    bool isCurrent(const ItemLookup& items) const;
    // The bounds inside a notes editor's line of that width and head indent.
    QRectF notesBounds(double lineWidth, double headIndent) const;

    static QImage glyph(const std::optional<Node>& node, double size);
    static QString glyphKey(const std::optional<Node>& node, double size);
    static const QFont& defaultFont();
    // Rendered page icons and file glyphs by glyph key, for the whole process.
    static QHash<QString, QImage>& glyphCache();

private:
    MentionAttachment() = default;

    QString m_nodeID;
    QString m_label;
    bool m_glass = false;
    QString m_title;
    QImage m_glyph;
    QString m_drawnFrom;
    bool m_notes = false;
    QFont m_nameFont;
    QRectF m_bounds;
};

} // namespace corbelia
