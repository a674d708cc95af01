// A highlighter over a page set in two columns snaps to the lines of the
// column it covers, read from the page by poppler as the viewer reads it.
#include "viewers/PDFTestSupport.h"

#include "sketch/SketchPageView.h"

#include <QBuffer>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Eight lines of words in each of two columns, 20 points apart from y 60:
// the left from x 40 to at most 250, the right from 280, 30 points past the
// left column's widest line. Rows of both columns share their baselines.
constexpr double left = 40, gutter = 250, right = 280, firstBaseline = 60, pitch = 20;
constexpr int rows = 8;

// The page, and where each row's line ends in each column.
QByteArray twoColumns(QList<double>& leftEnds, QList<double>& rightEnds)
{
    QByteArray bytes;
    QBuffer sink(&bytes);
    sink.open(QIODevice::WriteOnly);
    QPdfWriter writer(&sink);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(520, 240), QPageSize::Point, {}, QPageSize::ExactMatch));
    writer.setPageMargins({});
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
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
    painter.end();
    return bytes;
}

} // namespace

TEST(TextLines, AHighlighterOnAPageInTwoColumnsKeepsToTheColumnItCovers)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("columns.pdf"));
    QList<double> leftEnds, rightEnds;
    test::writeFile(path, twoColumns(leftEnds, rightEnds));
    test::ShownPDF shown(path, {700, 500}, true);
    ASSERT_TRUE(shown.waitLoaded());
    SketchPageView* overlay = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (overlay = qobject_cast<SketchPageView*>(shown.pages()->overlay(0))); }));
    ASSERT_TRUE(test::waitUntil([&] { return overlay->drawingScale() > 0; }));
    shown.sketch.setActive(true);
    SketchKit kit = shown.sketch.kit();
    kit.select(SketchKit::Tool::of(Ink::PenID::highlighter));
    shown.sketch.setKit(kit);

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
        shown.sketch.clearDrawing();
        const double s = overlay->drawingScale();
        auto at = [&](const QPointF& p) { return (p * s).toPoint(); };
        QTest::mousePress(overlay, Qt::LeftButton, {}, at(c.path.front()));
        for (const QPointF& p : c.path) QTest::mouseMove(overlay, at(p));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, at(c.path.back()));
        const QList<SketchStroke>& strokes = shown.sketch.strokes();
        ASSERT_EQ(strokes.size(), c.rows.size()) << c.name;
        for (qsizetype i = 0; i < strokes.size(); ++i) {
            const SketchStroke& line = strokes[i];
            ASSERT_FALSE(line.points.isEmpty());
            double lo = 1e9, hi = -1e9;
            for (const QList<double>& p : line.points) {
                lo = std::min(lo, p[0] / line.zoom);
                hi = std::max(hi, p[0] / line.zoom);
            }
            EXPECT_GE(lo, c.from) << c.name;
            EXPECT_LE(hi, c.to) << c.name << ": a highlight crosses the gutter";
            if (!c.ends.isEmpty()) {
                EXPECT_NEAR(hi, c.ends[i], 1.5) << c.name << ": line " << i << " taken whole";
            }
            EXPECT_NEAR(line.points.front()[1] / line.zoom, middle(c.rows[i]), 3) << c.name << ": row " << c.rows[i];
            EXPECT_LT(line.size / line.zoom, pitch) << c.name << ": one row high";
        }
    }
    // What the last case drew, over the page once it is drawn, to be looked at.
    QImage shot;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            shot = shown.window->grab().toImage();
            // Dark pixels in the right column's first word.
            const double s = overlay->drawingScale();
            const QPoint origin = overlay->mapTo(shown.window.get(), QPoint(0, 0));
            for (double x = right; x < right + 30; x += 0.5)
                for (double y = middle(0) - 4; y < middle(0) + 4; y += 0.5) {
                    const QPoint at = origin + (QPointF(x, y) * s).toPoint();
                    if (shot.rect().contains(at) && qGray(shot.pixel(at)) < 120) return true;
                }
            return false;
        },
        std::chrono::seconds(30)))
        << "the page's text is drawn";
    shot.save(test::shotPath(QStringLiteral("sketch-two-columns-highlight")));
}
