#pragma once

#include "library/Node.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <optional>

class QPainter;
class QWidget;

namespace corbelia {

// The icon of a library item by its kind: a folder in its card colour, a
// file's type glyph, a page's own emoji or symbol, a globe for a website.
// Drawn centred in the caller's box. Main thread.
namespace ItemIcon {
void paint(QPainter& painter, const QRectF& box, const Node& node, double size, const QColor& tint);
}

// A text with every occurrence of a query set heavier in a match colour:
// at most 48 marks, none when lower-casing would shift the characters.
// Sizes are base sizes, drawn at 1.1 times.
struct Highlighted {
    QString text;
    QString query;
    double size = 14;
    QColor color;
    QColor match;
    std::optional<double> lineHeight;
    int weight = 400; // of the text outside the marks

    // The marked ranges, in UTF-16 positions of `text`.
    static QList<std::pair<int, int>> marks(const QString& text, const QString& query);
    double multiple() const;
    // The height of one line.
    double lineBox() const { return size * 1.1 * multiple(); }
    // Draws up to `lines` lines into `box` from its top; the last shown line
    // is cut at its end, or in its middle with `middle` (a file name keeps
    // its extension). Returns the height used.
    double paint(QPainter& painter, const QRectF& box, int lines = 1, bool middle = false) const;
    // The natural width of one line.
    double width() const;

private:
    // The marks of `shown` in the heavier face and the match colour.
    QList<QTextLayout::FormatRange> formats(const QString& shown) const;
};

// A picture file's small thumbnail, decoded off the main thread at 120
// pixels and kept by node id for as long as the palette runs; `ready` is
// called on the main thread once it has come. Main thread.
class PaletteThumbs : public QObject {
    Q_OBJECT
public:
    static PaletteThumbs& shared();
    // The picture when it is decoded; asks for it otherwise.
    std::optional<QImage> image(const Node& node);
    static void paint(QPainter& painter, const QRectF& box, const Node& node);

Q_SIGNALS:
    void ready(const QString& id);

private:
    QHash<QString, QImage> m_images;
    QSet<QString> m_asked;
};

} // namespace corbelia
