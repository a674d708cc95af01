// A highlighter over a PDF's text snaps to the page's lines as poppler lays
// them out, read from the page as the viewer reads it: a page set in two
// columns, and a narrow justified column.
#include "viewers/PDFTestSupport.h"

#include "sketch/SketchPageView.h"
#include "viewers/pdf/PDFTextPick.h"

#include <QBuffer>
#include <QFont>
#include <QMap>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <QTextDocument>
#include <functional>
#include <gtest/gtest.h>
#include <poppler-qt6.h>

using namespace corbelia;

namespace {

// Eight lines of words in each of two columns, 20 points apart from y 60:
// the left from x 40 to at most 250, the right from 280, 30 points past the
// left column's widest line. Rows of both columns share their baselines.
constexpr double left = 40, gutter = 250, right = 280, firstBaseline = 60, pitch = 20;
constexpr int rows = 8;

// A one-page PDF of `size` points, drawn by `draw` in points from its
// top-left corner.
QByteArray onePage(const QSizeF& size, const std::function<void(QPainter&)>& draw)
{
    QByteArray bytes;
    QBuffer sink(&bytes);
    sink.open(QIODevice::WriteOnly);
    QPdfWriter writer(&sink);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(size, QPageSize::Point, {}, QPageSize::ExactMatch));
    writer.setPageMargins({});
    QPainter painter(&writer);
    draw(painter);
    painter.end();
    return bytes;
}

QFont bookFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    return font;
}

// The page, and where each row's line ends in each column.
QByteArray twoColumns(QList<double>& leftEnds, QList<double>& rightEnds)
{
    return onePage({520, 240}, [&](QPainter& painter) {
        painter.setFont(bookFont());
        const QFontMetricsF metrics(bookFont());
        const QStringList words = QStringLiteral("corbel arch lintel keystone vault pier nave apse").split(u' ');
        for (const double x0 : {left, right})
            for (int row = 0; row < rows; ++row) {
                QString line;
                // Lines of differing lengths, each ending before the gutter.
                for (int w = 0; w < 5 + row % 3; ++w) {
                    const QString next = (line.isEmpty() ? QString() : line + u' ') + words[(row + w) % words.size()];
                    if (x0 + metrics.horizontalAdvance(next) > x0 - left + gutter) break;
                    line = next;
                }
                painter.drawText(QPointF(x0, firstBaseline + row * pitch), line);
                (x0 == left ? leftEnds : rightEnds).append(x0 + metrics.horizontalAdvance(line));
            }
    });
}

// A narrow column of long words set justified: its lines spread their few
// words across the column's width.
QByteArray justifiedColumn()
{
    return onePage({340, 160}, [](QPainter& painter) {
        QTextDocument text;
        text.setDefaultFont(bookFont());
        text.setDocumentMargin(0);
        QTextOption justified;
        justified.setAlignment(Qt::AlignJustify);
        text.setDefaultTextOption(justified);
        text.setPlainText(QStringLiteral("Corbelled vaults notwithstanding characteristically extraordinary keystones "
                                         "overhang buttressed clerestories without interruption whatsoever throughout."));
        text.setTextWidth(260);
        painter.translate(40, 40);
        text.drawContents(&painter);
    });
}

// The PDF shown with the highlighter in hand; `swipe` drags it along a path
// in page points and gives the strokes the drawing then holds.
struct Highlighting {
    QTemporaryDir folder;
    std::unique_ptr<test::ShownPDF> shown;
    SketchPageView* overlay = nullptr;

    bool open(const QByteArray& bytes)
    {
        const QString path = folder.filePath(QStringLiteral("page.pdf"));
        test::writeFile(path, bytes);
        shown = std::make_unique<test::ShownPDF>(path, QSize(700, 500), true);
        if (!shown->waitLoaded()) return false;
        if (!test::waitUntil([&] { return (overlay = qobject_cast<SketchPageView*>(shown->pages()->overlay(0))); }))
            return false;
        if (!test::waitUntil([&] { return overlay->drawingScale() > 0; })) return false;
        shown->sketch.setActive(true);
        SketchKit kit = shown->sketch.kit();
        kit.select(SketchKit::Tool::of(Ink::PenID::highlighter));
        shown->sketch.setKit(kit);
        return true;
    }

    QList<SketchStroke> swipe(const QList<QPointF>& path)
    {
        shown->sketch.clearDrawing();
        const double s = overlay->drawingScale();
        auto at = [&](const QPointF& p) { return (p * s).toPoint(); };
        QTest::mousePress(overlay, Qt::LeftButton, {}, at(path.front()));
        for (const QPointF& p : path) QTest::mouseMove(overlay, at(p));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, at(path.back()));
        return shown->sketch.strokes();
    }

    // Saves the window once the page shows dark text in `ink` (page points),
    // for the drawing over it to be looked at.
    bool shotOnceDrawn(const QString& name, const QRectF& ink)
    {
        QImage shot;
        const bool drawn = test::waitUntil(
            [&] {
                shot = shown->window->grab().toImage();
                const double s = overlay->drawingScale();
                const QPoint origin = overlay->mapTo(shown->window.get(), QPoint(0, 0));
                for (double x = ink.left(); x < ink.right(); x += 0.5)
                    for (double y = ink.top(); y < ink.bottom(); y += 0.5) {
                        const QPoint at = origin + (QPointF(x, y) * s).toPoint();
                        if (shot.rect().contains(at) && qGray(shot.pixel(at)) < 120) return true;
                    }
                return false;
            },
            std::chrono::seconds(30));
        shot.save(test::shotPath(name));
        return drawn;
    }
};

// The page x a highlight reaches from and to.
std::pair<double, double> reach(const SketchStroke& line)
{
    double lo = 1e9, hi = -1e9;
    for (const QList<double>& p : line.points) {
        lo = std::min(lo, p[0] / line.zoom);
        hi = std::max(hi, p[0] / line.zoom);
    }
    return {lo, hi};
}

} // namespace

TEST(TextLines, AHighlighterOnAPageInTwoColumnsKeepsToTheColumnItCovers)
{
    QList<double> leftEnds, rightEnds;
    Highlighting highlighting;
    ASSERT_TRUE(highlighting.open(twoColumns(leftEnds, rightEnds)));

    // The drag's path in page points; the row's middle is 4 points above its baseline.
    auto middle = [](int row) { return firstBaseline + row * pitch - 4; };
    struct Case {
        const char* name;
        QList<QPointF> path;
        QList<int> rows;     // the rows highlighted, top first
        double from, to;     // the x range all of them keep within
        QList<double> ends;  // none: clipped to the stroke; else each line taken whole to its end
    };
    // Over more than half of a column's widest line, a sweep takes each
    // line whole; a line that ran on into the other column would be twice
    // as wide and leave the sweep clipped to the stroke instead.
    auto sweep = [&](double x0, int top, int bottom) {
        QList<QPointF> path;
        for (int row = top; row <= bottom; ++row)
            path.append({x0 + 2 + 124.0 * (row - top) / (bottom - top), middle(row)});
        return path;
    };
    const QList<Case> cases{
        // Along the third row of the left column, from its first word.
        {"swipe in the left column", {{left + 4, middle(2)}, {left + 60, middle(2)}, {left + 120, middle(2)}}, {2},
         left - 1, gutter, {}},
        // Down the left column to its last row, which sits beside the first
        // row of the right column.
        {"sweep down the left column", sweep(left, 4, 7), {4, 5, 6, 7}, left - 1, gutter, leftEnds.mid(4, 4)},
        {"swipe in the right column", {{right + 10, middle(0)}, {right + 90, middle(0)}, {right + 150, middle(0)}}, {0},
         right - 1, 520, {}},
        {"sweep down the right column", sweep(right, 1, 3), {1, 2, 3}, right - 1, 520, rightEnds.mid(1, 3)},
    };
    for (const Case& c : cases) {
        const QList<SketchStroke> strokes = highlighting.swipe(c.path);
        ASSERT_EQ(strokes.size(), c.rows.size()) << c.name;
        for (qsizetype i = 0; i < strokes.size(); ++i) {
            const SketchStroke& line = strokes[i];
            ASSERT_FALSE(line.points.isEmpty());
            const auto [lo, hi] = reach(line);
            EXPECT_GE(lo, c.from) << c.name;
            EXPECT_LE(hi, c.to) << c.name << ": a highlight crosses the gutter";
            if (!c.ends.isEmpty()) {
                EXPECT_NEAR(hi, c.ends[i], 1.5) << c.name << ": line " << i << " taken whole";
            }
            EXPECT_NEAR(line.points.front()[1] / line.zoom, middle(c.rows[i]), 3) << c.name << ": row " << c.rows[i];
            EXPECT_LT(line.size / line.zoom, pitch) << c.name << ": one row high";
        }
    }
    // What the last case drew: the right column's first word is drawn.
    EXPECT_TRUE(highlighting.shotOnceDrawn(QStringLiteral("sketch-two-columns-highlight"),
                                           QRectF(right, middle(0) - 4, 30, 8)))
        << "the page's text is drawn";
}

TEST(TextLines, AHighlighterAlongAJustifiedLineWithWideSpacesSnapsToTheWholeLine)
{
    const QByteArray bytes = justifiedColumn();
    // The page's words as the viewer reads them, row by row.
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    ASSERT_TRUE(document);
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    ASSERT_TRUE(page);
    QMap<int, QList<QRectF>> rows;
    for (const PDFTextPick::Word& word : PDFTextPick::words(*page)) rows[qRound(word.box.top())].append(word.box);
    // A line of three words or more whose every space is wider than the line
    // is high. Poppler keeps spaces of up to about one and a half times the
    // type size within a line; past that it parts the words into lines of
    // their own, and each is highlighted as such.
    QList<QRectF> wide;
    for (const QList<QRectF>& row : std::as_const(rows)) {
        bool spaced = row.size() >= 3;
        for (qsizetype i = 1; i < row.size(); ++i) {
            const double space = row[i].left() - row[i - 1].right();
            spaced = spaced && space > row[i].height() && space < 1.5 * bookFont().pixelSize();
        }
        if (spaced) {
            wide = row;
            break;
        }
    }
    ASSERT_FALSE(wide.isEmpty()) << "the column has a line spaced wider than it is high";

    Highlighting highlighting;
    ASSERT_TRUE(highlighting.open(bytes));
    // From inside its first word to inside its last, along its middle.
    const double y = wide.front().center().y();
    const QList<SketchStroke> strokes = highlighting.swipe(
        {{wide.front().left() + 6, y}, {wide.front().right() + 20, y}, {wide.back().right() - 6, y}});
    ASSERT_EQ(strokes.size(), 1) << "one highlight for the one line";
    const auto [lo, hi] = reach(strokes.front());
    EXPECT_NEAR(lo, wide.front().left(), 1) << "from its first word's start";
    EXPECT_NEAR(hi, wide.back().right(), 1) << "to its last word's end";
    EXPECT_NEAR(strokes.front().points.front()[1] / strokes.front().zoom, y, 0.5);
    EXPECT_TRUE(highlighting.shotOnceDrawn(QStringLiteral("sketch-justified-highlight"),
                                           QRectF(wide.front().left(), y - 3, 20, 6)))
        << "the page's text is drawn";
}
