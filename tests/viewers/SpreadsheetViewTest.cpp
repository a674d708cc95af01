/*
 * Checks the spreadsheet preview at two levels: SheetTable's helpers for letters, numbers, paging
 * and widths as plain calls, and SpreadsheetView as a live widget. A sheet arrives some time after
 * show(), so the tests that load one wait for it before reading the view's state. Pages count from
 * zero in calls and from one in the footer.
 */
#include "viewers/SpreadsheetView.h"

#include "viewers/SheetTable.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

void shoot(QWidget& widget, const QString& name)
{
    QDir().mkpath(test::buildDir() + "/shots");
    QCoreApplication::processEvents();
    widget.grab().toImage().save(test::buildDir() + "/shots/" + name + ".png");
}

const QString fixtures = CORBELIA_VIEWER_FIXTURES;

} // namespace

TEST(SheetTable, LettersPagesAndNumbers)
{
    // Letters count without a zero digit: one-letter names fill 0 to 25 and the 676 two-letter
    // names fill 26 to 701, so 702 begins the three-letter ones.
    const std::vector<std::pair<qint64, QString>> letters = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"},
                                                             {701, "ZZ"}, {702, "AAA"}, {-1, ""}};
    for (const auto& [index, text] : letters)
        EXPECT_EQ(SheetTable::columnLetter(index), text) << index;
    for (const char* numeric : {"12", " -3.5", "$1,200", "(42)", "€ 12", ".5"})
        EXPECT_TRUE(SheetTable::looksNumeric(numeric)) << numeric;
    for (const char* text : {"", "  ", "abc", "x12", "-"})
        EXPECT_FALSE(SheetTable::looksNumeric(text)) << text;
    SheetData sheet;
    sheet.columnCount = 1;
    for (int i = 0; i < 250; ++i)
        sheet.rows.push_back({QString::number(i)});
    // Ranges are half open and pages hold 100 rows, so page 2 starts at 200 and is cut at 250.
    // Page 5 would start at 500; both ends fall back to 250 and the range is empty.
    EXPECT_EQ(SheetTable::pageRows(sheet, 2), (std::pair<qint64, qint64>{200, 250}));
    EXPECT_EQ(SheetTable::pageRows(sheet, 5), (std::pair<qint64, qint64>{250, 250}));
    const auto widths = SheetTable::naturalWidths(sheet, 0);
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_EQ(widths[1], 96); // short texts keep the narrowest column
    // Widths summing to 150 are stretched to fill 300, while a sum of 400 is already wider and
    // stays as it is.
    const auto fitted = SheetTable::fitted({50, 100}, 300);
    EXPECT_DOUBLE_EQ(fitted[0] + fitted[1], 300);
    EXPECT_EQ(SheetTable::fitted({200, 200}, 300), (std::vector<double>{200, 200}));
}

TEST(SpreadsheetView, PagesALongSheetAndKeepsItsPlaceAcrossAReload)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath("long.csv");
    QByteArray text = "id,name,amount\n";
    for (int i = 1; i <= 5000; ++i)
        text += QByteArray::number(i) + ",row " + QByteArray::number(i) + "," + QByteArray::number(i * 1.5) + "\n";
    ASSERT_TRUE(test::writeFile(csv, text));
    SpreadsheetView view({csv, text.size(), 1});
    view.resize(900, 640);
    view.show();
    // A failure ends the wait too, so a load that goes wrong is reported by the next check and not
    // after 20 seconds.
    ASSERT_TRUE(test::waitUntil([&] { return view.sheet().has_value() || view.failure(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(view.sheet());
    // Only 1,000 rows are kept, 100 to a page; the footer counts the whole file with its header
    // line.
    EXPECT_EQ(view.sheet()->rows.size(), 1000u);
    EXPECT_EQ(SpreadsheetView::pageCount(*view.sheet()), 10);
    EXPECT_EQ(view.notice(), "Preview limited to the first 1,000 rows, 40 columns, and 2,000 characters per cell.");
    EXPECT_EQ(view.footer(), "5,001 rows · 3 columns · Page 1 of 10");
    shoot(view, "sheet-csv");
    view.showPage(9);
    EXPECT_EQ(view.footer(), "5,001 rows · 3 columns · Page 10 of 10");
    view.showPage(12);
    EXPECT_EQ(view.page(), 9);
    shoot(view, "sheet-csv-page10");
    // A new version reloads and keeps the sheet and the page.
    ASSERT_TRUE(test::writeFile(csv, text + "5001,row 5001,7501.5\n"));
    view.update(csv, 2);
    // The first sheet may still be held during the reload, so the wait is for the new row count.
    ASSERT_TRUE(test::waitUntil([&] { return view.sheet() && view.sheet()->totalRows == 5002; },
                                std::chrono::seconds(20)));
    EXPECT_EQ(view.page(), 9);
    EXPECT_FALSE(view.failure());
}

TEST(SpreadsheetView, PicksSheetsOfAWorkbook)
{
    SpreadsheetView view({fixtures + "/exceljs-basic.xlsx", 0, 1});
    view.resize(900, 500);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.sheet().has_value() || view.failure(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(view.sheet());
    ASSERT_GE(view.names().size(), 2);
    EXPECT_EQ(view.active(), view.names().first());
    EXPECT_TRUE(view.picker()->isVisibleTo(&view));
    shoot(view, "sheet-xlsx");
    view.select("Empty", 0, true);
    ASSERT_TRUE(test::waitUntil([&] { return view.sheet().has_value() && view.active() == "Empty"; }, std::chrono::seconds(20)));
    shoot(view, "sheet-xlsx-empty");
}

TEST(SpreadsheetView, RefusesLargeFilesAndReportsDamage)
{
    QTemporaryDir dir;
    // One byte over 20 MiB. The file is never written: the size handed in is what is large, and
    // opened() is false before the view is shown.
    SpreadsheetView large({dir.filePath("big.xlsx"), 20971521, 1});
    EXPECT_FALSE(large.opened());
    const QString damaged = dir.filePath("damaged.xlsx");
    ASSERT_TRUE(test::writeFile(damaged, "not a zip at all"));
    SpreadsheetView view({damaged, 16, 1});
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.failure().has_value(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(view.failure()->isEmpty());
}
