#include "viewers/documents/PageTableView.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

DocCell cell(const QString& text, qint64 colSpan = 1)
{
    DocCell c;
    c.colSpan = colSpan;
    c.blocks = {DocBlock::paragraph(0, {DocInline::textInline(text)})};
    return c;
}

DocRow row(bool header, std::vector<DocCell> cells)
{
    DocRow r;
    r.header = header;
    r.cells = std::move(cells);
    return r;
}

QImage shot(PageTableView& view, int width, const QString& name)
{
    view.resize(width, view.heightForWidth(width));
    QImage image = view.grab().toImage();
    QDir().mkpath(test::buildDir() + "/shots");
    image.save(test::buildDir() + "/shots/" + name + ".png");
    return image;
}

} // namespace

TEST(PageTableView, PadsCellsByTheirPlaceInTheRow)
{
    struct Case {
        bool head;
        qint64 column, colSpan;
        double pad;
    };
    const std::vector<Case> cases = {
        {true, 0, 1, 24}, {true, 1, 1, 25}, {true, 2, 1, 25},  // header cells
        {false, 0, 1, 25}, {false, 1, 1, 25}, {false, 2, 1, 26}, // the last column has a line beside it
        {false, 1, 2, 26}, {false, 0, 2, 25},
    };
    for (const Case& c : cases) {
        TablePlan::Slot slot;
        slot.head = c.head;
        slot.column = c.column;
        slot.colSpan = c.colSpan;
        EXPECT_EQ(pageCellPad(slot, 3), c.pad) << c.head << " " << c.column << "+" << c.colSpan;
    }
}

TEST(PageTableView, DrawsTheHeaderOnThePanelAndTheBodyInOneBox)
{
    // An empty table is a small panel.
    PageTableView empty({}, 1);
    EXPECT_EQ(empty.laidOut(400).height(), 11);
    EXPECT_EQ(PageTableView({}, 2).laidOut(400).height(), 22);

    const std::vector<DocRow> rows = {
        row(true, {cell("Name"), cell("Amount")}),
        row(true, {cell("Subtitle row"), cell("grey")}),
        row(false, {cell("Apples"), cell("12")}),
        row(false, {cell("Pears"), cell("7")}),
    };
    PageTableView view(rows, 1);
    const QImage image = shot(view, 500, "page-table");
    // The columns fill the width: the panel reaches the right edge.
    EXPECT_EQ(QColor(image.pixel(480, 20)), QColor(244, 244, 247));
    // Header row on the panel, body box white below it.
    const int bodyY = image.height() - 30;
    EXPECT_EQ(QColor(image.pixel(12, bodyY)), QColor(Qt::white));
    // A line between the two body columns, where the second column starts.
    bool line = false;
    for (int x = 150; x < 400 && !line; ++x) {
        const QColor c = image.pixel(x, bodyY);
        line = c.red() < 250 && c.red() > 220 && c.red() == c.blue();
    }
    EXPECT_TRUE(line);
    // Twice the scale, twice the height.
    PageTableView large(rows, 2);
    const QImage big = shot(large, 1000, "page-table-2x");
    EXPECT_NEAR(big.height() - 2, 2 * (image.height() - 2), 4);
}
