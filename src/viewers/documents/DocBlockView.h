#pragma once

#include "office/document/DocBlock.h"
#include "viewers/documents/DocStyle.h"
#include "viewers/documents/DocType.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QPainter;

namespace corbelia {

class TableMeasures;

// The address of a link to a place inside the same document.
QString docAnchorURL(const QString& target);
// The target of such an address, none for any other address.
std::optional<QString> docAnchorTarget(const QString& url);

// One block of a document laid out at a width and a scale: the text lines,
// fills, rules and pictures it draws, positioned from its top-left corner
// in screen points. Built once per width, scale and highlighted phrase;
// then only painted and hit-tested. Main thread only (it lays out text).
class DocBlockView {
public:
    struct Context {
        DocStyle style = DocStyle::body();
        double width = 0; // points at scale 1
        double s = 1;
        bool afterSection = false;
        bool anchors = false;              // links to "#..." become anchor links
        std::optional<QString> lit;        // the phrase to highlight
        // What a table block measured in earlier layouts of the same row;
        // none: it measures for this layout alone.
        TableMeasures* measures = nullptr;
    };
    DocBlockView(const DocBlock& block, const Context& context);
    // A table of page content in the page-table look: columns stretched to
    // `width` (points at scale 1), only the first row as a header, the body
    // as one white box with thin lines between its cells.
    static DocBlockView pageTable(const std::vector<DocRow>& rows, double width, double s);

    double height() const { return m_height; }
    double width() const { return m_width; }
    // How wide the drawing is, in screen points: more than the block's
    // width for a table whose columns do not fit, which then scrolls
    // sideways inside the block's width.
    double drawnWidth() const { return std::max(m_drawnWidth, m_context.width * m_context.s); }
    bool scrollsSideways() const { return drawnWidth() > m_context.width * m_context.s + 0.5 * m_context.s; }
    // What painting does with a picture that is not decoded yet: it draws
    // the grey fill in its place, and `ready` runs on the main thread when
    // the picture can be drawn (while `context` lives), so the owner paints
    // again. Painted without one, a picture is decoded on the spot.
    struct PictureWait {
        QObject* context = nullptr;
        std::function<void()> ready;
    };
    // A table inside the block (in a quote, in a cell of another table)
    // wider than its place: it shows through a frame of that place's width
    // and scrolls sideways in it, by an offset its owner keeps, one per
    // such table in `nested()` order (missing ones are 0).
    struct Sideways {
        QRectF frame;     // block coordinates, screen points
        double drawn = 0; // the table's own width
        // The parts of the block's drawing that are the table's, by index.
        std::pair<size_t, size_t> fills, ticks, pictures, texts, overlays;
    };
    const std::vector<Sideways>& nested() const { return m_nested; }
    // The innermost nested table whose frame holds a point, or none.
    std::optional<size_t> nestedAt(QPointF point, const std::vector<double>& offsets = {}) const;
    void paint(QPainter& painter, QPointF origin, const PictureWait& wait, const std::vector<double>& offsets = {}) const;
    void paint(QPainter& painter, QPointF origin) const;
    // The link under a point given relative to the block's top-left corner.
    std::optional<QString> linkAt(QPointF point, const std::vector<double>& offsets = {}) const;

    // Selecting text: one text of the block at a time, by character
    // positions in its layout.
    struct Spot {
        size_t text = 0;
        int position = 0;
    };
    // The text whose lines hold a point, and the position there.
    std::optional<Spot> textAt(QPointF point, const std::vector<double>& offsets = {}) const;
    // The position in a given text nearest a point anywhere: before its
    // start above it, past its end below it.
    int positionIn(size_t text, QPointF point, const std::vector<double>& offsets = {}) const;
    struct Selected {
        size_t text = 0;
        int from = 0, to = 0;
        bool operator==(const Selected&) const = default;
    };
    void setSelected(std::optional<Selected> selected) { m_selected = selected; }
    // What the block shows to assistive technology, in drawing order: its
    // texts, its pictures ("Picture" unless they say what they show) and
    // its task boxes ("Checked" or "Unchecked"); rectangles in block
    // coordinates.
    struct Element {
        enum class Kind { text, picture, link, box };
        Kind kind = Kind::text;
        QString name;
        QRectF rect;
        bool checked = false;
    };
    std::vector<Element> elements() const;
    // The block's links in reading order, for keys and readers: the words or
    // picture that carry each, its target, and where it lies (one rectangle
    // per line it takes, block coordinates).
    struct LinkPlace {
        QString name;
        QString target;
        std::vector<QRectF> rects;
    };
    std::vector<LinkPlace> links() const;
    const std::optional<Selected>& selected() const { return m_selected; }
    // The selected characters as plain text, line breaks as line feeds.
    QString selectedText() const;

    // Text runs to a laid-out paragraph: fonts from the marks, links, the
    // phrase highlighted; `width` in screen points.
    struct Link {
        int start = 0, length = 0;
        QString target;
    };
    // A strike line of faint text, drawn in its own lighter grey: where it
    // lies above the baseline and how thick it is, in the run's font.
    struct Strike {
        int start = 0, length = 0;
        double above = 0, thickness = 1;
    };
    struct Text {
        std::shared_ptr<QTextLayout> layout;
        QPointF at;
        std::vector<Link> links;
        std::vector<Strike> strikes;
        // Where the measure's own line ends were put into the layout's
        // text: they are no part of what is copied.
        std::vector<int> addedBreaks;
    };
    struct Fill {
        Fill(QRectF rect, QColor color, double radius = 0, std::optional<QColor> stroke = std::nullopt,
             double strokeWidth = 1)
            : rect(rect), color(color), radius(radius), stroke(stroke), strokeWidth(strokeWidth) {}
        QRectF rect;
        QColor color;
        double radius = 0;
        std::optional<QColor> stroke;
        double strokeWidth = 1;
    };
    struct Picture {
        QRectF rect;
        std::shared_ptr<const class DocPicture> picture;
    };
    struct Box {
        QRectF rect;
        bool checked = false;
    };

private:
    DocBlockView() = default;
    void layTable(const DocBlock& block);
    void layPageTable(const std::vector<DocRow>& rows, double width);
    // A cell's blocks stacked at the inner context's width.
    static DocBlockView cellView(const std::vector<DocBlock>& blocks, const Context& inner);
    double addInlines(const std::vector<DocInline>& runs, const DocStyle& style, double tracking, double width,
                      QPointF at, DocType::Wrap wrap);
    double addText(const std::vector<DocInline>& runs, const DocStyle& style, double tracking, double width,
                   QPointF at, DocType::Wrap wrap);
    // `spacing`: letter spacing of its own for some of the characters.
    double addPlain(const QString& text, const QFont& font, const QColor& color, double lineHeight,
                    double width, QPointF at, bool wrap, const QList<QTextLayout::FormatRange>& spacing = {});
    void addItem(const DocBlock& block);
    void addTask(const DocBlock& block);
    void addQuote(const DocBlock& block);
    void addCode(const DocBlock& block);
    void adopt(const DocBlockView& inner, QPointF offset);
    void highlight(const QTextLayout& layout, QList<QTextLayout::FormatRange>& formats) const;

    Context m_context;
    double m_height = 0;
    double m_width = 0;
    double m_drawnWidth = 0;
    std::optional<Selected> m_selected;
    std::vector<Box> m_boxes; // task boxes, for assistive technology
    std::vector<Fill> m_fills;   // drawn first
    std::vector<Text> m_texts;
    std::vector<Picture> m_pictures;
    std::vector<Fill> m_overlays; // drawn last
    std::vector<QColor> m_textColors; // one per text
    std::vector<QRectF> m_ticks;      // ticked task boxes
    std::vector<Sideways> m_nested;
    // How far an item of one of the lists is moved sideways, and the frame
    // it is seen through, for the nested tables it belongs to.
    struct Shift {
        double dx = 0;
        std::optional<QRectF> clip;
    };
    Shift shiftOf(std::pair<size_t, size_t> Sideways::*list, size_t index, const std::vector<double>& offsets) const;
};

} // namespace corbelia
