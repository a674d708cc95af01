/*
 * Checks the spreadsheet preview from its table arithmetic up to a live view driven by mouse, keys
 * and wheel. Most view tests write a CSV to a temporary directory or open a workbook, then poll
 * until a sheet or a failure turns up, since the constructor does not wait for the read. Pages
 * count from zero in code and from one in the footer, and the header line counts as a row. A
 * SheetPick handed to the view receives the rows, the pick and the sideways scroll position; menu
 * actions and the copy key both end in the application's one clipboard.
 */
#include "viewers/documents/SpreadsheetView.h"
#include "viewers/documents/SheetPicker.h"
#include "interface/MenuCenter.h"
#include "interface/MenuLayer.h"

#include "viewers/documents/SheetPick.h"
#include "viewers/documents/SheetTable.h"
#include "viewers/documents/ToolButtons.h"
#include "support/NamedChild.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QWheelEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Saves a picture for people to look at. The result of the save is not checked, so a picture that
// cannot be written does not fail a test.
void shoot(QWidget& widget, const QString& name)
{
    // QImage::save does not create directories, so the folder has to exist first.
    QDir().mkpath(test::buildDir() + "/shots");
    // Runs pending layout and update events, so the picture shows the state the test has just set
    // up.
    QCoreApplication::processEvents();
    widget.grab().toImage().save(test::buildDir() + "/shots/" + name + ".png");
}

const QString fixtures = test::sourcePath(u"tests/viewers/fixtures");

// Sends the press straight to the viewport, which is where a scroll area receives its mouse
// events. No release follows: the tests using this expect the pick to change on the press alone.
void press(QWidget* viewport, QPointF at)
{
    QMouseEvent event(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

// Goes to the table, not to its viewport. Sending the event directly needs no keyboard focus, so
// the test does not depend on the window being active.
void copyKey(QWidget* table)
{
    QKeyEvent event(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    QCoreApplication::sendEvent(table, &event);
}

} // namespace

// The static helpers need no widget, so letters, number detection, page bounds and widths are
// tested on plain values.
TEST(SheetTable, LettersPagesAndNumbers)
{
    // Letters run like a count without a zero digit: 26 one-letter names cover 0 to 25, the 676
    // two-letter names cover 26 to 701, and 702 starts the three-letter ones. A negative index
    // gives an empty text.
    const std::vector<std::pair<qint64, QString>> letters = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"},
                                                             {701, "ZZ"}, {702, "AAA"}, {-1, ""}};
    for (const auto& [index, text] : letters)
        EXPECT_EQ(SheetTable::columnLetter(index), text) << index;
    // Leading spaces, signs, currency marks, thousands separators and accounting brackets still
    // count as a number.
    for (const char* numeric : {"12", " -3.5", "$1,200", "(42)", "€ 12", ".5"})
        EXPECT_TRUE(SheetTable::looksNumeric(numeric)) << numeric;
    // A sign without a digit is text, and so is a digit that follows a letter.
    for (const char* text : {"", "  ", "abc", "x12", "-"})
        EXPECT_FALSE(SheetTable::looksNumeric(text)) << text;
    SheetData sheet;
    sheet.columnCount = 1;
    for (int i = 0; i < 250; ++i)
        sheet.rows.push_back({QString::number(i)});
    // The bounds are half open and a page holds 100 rows, so page 2 of 250 rows is cut to
    // 200..250. A page past the end gives the empty range 250..250, which a loop can walk without
    // a check of its own.
    EXPECT_EQ(SheetTable::pageRows(sheet, 2), (std::pair<qint64, qint64>{200, 250}));
    EXPECT_EQ(SheetTable::pageRows(sheet, 5), (std::pair<qint64, qint64>{250, 250}));
    // Index 0 is the row-number column, so one data column gives two widths.
    const auto widths = SheetTable::naturalWidths(sheet, 0);
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_EQ(widths[1], 96); // short texts keep the narrowest column
    // Widths are only ever widened to fill the space: 50 + 100 grows to 300, while 200 + 200
    // already exceeds 300 and stays, leaving the rest to sideways scrolling.
    const auto fitted = SheetTable::fitted({50, 100}, 300);
    EXPECT_DOUBLE_EQ(fitted[0] + fitted[1], 300);
    EXPECT_EQ(SheetTable::fitted({200, 200}, 300), (std::vector<double>{200, 200}));
}

// The file is longer than the preview's row limit, so the total in the footer and the rows held in
// memory differ.
TEST(SpreadsheetView, PagesALongSheetAndKeepsItsPlaceAcrossAReload)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath("long.csv");
    QByteArray text = "id,name,amount\n";
    // 5,000 lines below the header make 5,001 rows in all.
    for (int i = 1; i <= 5000; ++i)
        text += QByteArray::number(i) + ",row " + QByteArray::number(i) + "," + QByteArray::number(i * 1.5) + "\n";
    ASSERT_TRUE(test::writeFile(csv, text));
    SpreadsheetView view({csv, text.size(), 1, {}});
    view.resize(900, 640);
    view.show();
    // Ending the wait on a failure too lets a broken read fail at the next assertion instead of
    // running out the 20 seconds.
    ASSERT_TRUE(test::waitUntil([&] { return view.sheet().has_value() || view.failure(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(view.sheet());
    // Only the first 1,000 rows are kept, which makes 10 pages of 100. The footer still reports
    // all 5,001.
    EXPECT_EQ(view.sheet()->rows.size(), 1000u);
    EXPECT_EQ(SpreadsheetView::pageCount(*view.sheet()), 10);
    EXPECT_EQ(view.notice(), "Preview limited to the first 1,000 rows, 40 columns, and 2,000 characters per cell.");
    EXPECT_EQ(view.footer(), "5,001 rows · 3 columns · Page 1 of 10");
    shoot(view, "sheet-csv");
    view.showPage(9);
    EXPECT_EQ(view.footer(), "5,001 rows · 3 columns · Page 10 of 10");
    // The last page is 9, so asking for 12 leaves the view there.
    view.showPage(12);
    EXPECT_EQ(view.page(), 9);
    shoot(view, "sheet-csv-page10");
    // A new version reloads and keeps the sheet and the page.
    ASSERT_TRUE(test::writeFile(csv, text + "5001,row 5001,7501.5\n"));
    // The second argument is the version, raised from 1 to 2 while the path stays the same.
    view.update(csv, 2);
    // The old sheet may still be present while the new one is read, so having a sheet proves
    // nothing here. The new total, 5,001 plus the added line, does.
    ASSERT_TRUE(test::waitUntil([&] { return view.sheet() && view.sheet()->totalRows == 5002; },
                                std::chrono::seconds(20)));
    EXPECT_EQ(view.page(), 9);
    EXPECT_FALSE(view.failure());
}

// The pager shows on every sheet, its buttons enabled only where there is a
// page to go to, their circles 2.2 apart.
TEST(SpreadsheetView, ThePagerShowsOnEverySheetWithItsButtonsEnabledWhereTheyLead)
{
    struct Case {
        int rows; // below the header
        int page;
        bool previous, next;
    };
    QTemporaryDir dir;
    // The header takes a place on the first page: 99 lines below it make exactly 100 rows and one
    // page, while 249 make 250 rows and three pages, numbered 0 to 2.
    for (const Case& c : {Case{99, 0, false, false}, Case{1, 0, false, false}, Case{249, 0, false, true},
                          Case{249, 1, true, true}, Case{249, 2, true, false}}) {
        // The name carries the row count, so the three cases with 249 rows write the same content
        // to the same path.
        const QString csv = dir.filePath(QStringLiteral("rows-%1.csv").arg(c.rows));
        QByteArray text = "id,name\n";
        for (int i = 1; i <= c.rows; ++i) text += QByteArray::number(i) + ",row " + QByteArray::number(i) + "\n";
        ASSERT_TRUE(test::writeFile(csv, text));
        SpreadsheetView view({csv, text.size(), 1, {}});
        view.resize(700, 500);
        view.show();
        ASSERT_TRUE(
            test::waitUntil([&] { return view.sheet().has_value() || view.failure(); }, std::chrono::seconds(20)));
        view.showPage(c.page);
        // Lets the pager settle after the page change before its buttons are looked up and
        // measured.
        QCoreApplication::processEvents();
        auto* previous = test::shownNamed<ToolIcon>(view, QStringLiteral("Previous page"));
        auto* next = test::shownNamed<ToolIcon>(view, QStringLiteral("Next page"));
        ASSERT_TRUE(previous && next) << c.rows << " rows";
        EXPECT_EQ(previous->isEnabled(), c.previous) << c.rows << " rows, page " << c.page;
        EXPECT_EQ(next->isEnabled(), c.next) << c.rows << " rows, page " << c.page;
        // Two circles of equal size have their centres one side plus the gap apart. The half point
        // allows for geometry in whole pixels.
        EXPECT_NEAR(next->geometry().center().x() - previous->geometry().center().x(), ToolIcon::side + 2.2, 0.5);
        if (c.rows == 99) shoot(view, "sheet-one-page");
    }
}

TEST(SpreadsheetView, PicksSheetsOfAWorkbook)
{
    // The size is given as 0 and the workbook still opens, so the size passed in need not match
    // the file.
    SpreadsheetView view({fixtures + "/exceljs-basic.xlsx", 0, 1, {}});
    view.resize(900, 500);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.sheet().has_value() || view.failure(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(view.sheet());
    // With fewer than two sheets there would be nothing to switch to below.
    ASSERT_GE(view.names().size(), 2);
    EXPECT_EQ(view.active(), view.names().first());
    SheetPicker* picker = view.picker();
    EXPECT_TRUE(picker->isVisibleTo(&view));
    EXPECT_EQ(picker->accessibleName(), "Sheet: " + view.active());
    EXPECT_EQ(picker->height(), 35);
    shoot(view, "sheet-xlsx");

    // The picker is the application's own menu, one checked row per sheet.
    picker->click();
    MenuCenter& menus = MenuCenter::shared();
    ASSERT_TRUE(menus.isOpen(QStringLiteral("sheet-picker")));
    EXPECT_EQ(menus.current()->width, 240);
    EXPECT_EQ(menus.current()->placement, MenuPlacement::bottomStart);
    QStringList titles;
    // Keeps a copy of the action, so it can still run after the menu and its entries are closed.
    std::function<void()> pickEmpty;
    for (const MenuEntry& entry : menus.current()->entries) {
        titles << entry.item.title;
        EXPECT_EQ(entry.item.icon, QStringLiteral("tablecells"));
        EXPECT_EQ(entry.item.checked, entry.item.title == view.active()) << entry.item.title.toStdString();
        if (entry.item.title == "Empty") pickEmpty = entry.item.action;
    }
    EXPECT_EQ(titles, view.names());
    EXPECT_TRUE(picker->lit()) << "lit while its menu is open";
    // Taken while the menu is open, because the capsule's colour is read from this image further
    // down.
    const QImage open = view.grab().toImage();
    shoot(view, "sheet-picker-open");
    // Four pixels in from the left at half height lies on the capsule, clear of the picker's text.
    const QPoint inside = picker->mapTo(&view, QPoint(4, picker->height() / 2));
    EXPECT_EQ(open.pixelColor(inside), QColor(0xF2, 0xF2, 0xF7)) << "the capsule";
    // Calling an empty std::function throws, so a workbook without a sheet named "Empty" has to
    // stop the test here.
    ASSERT_TRUE(pickEmpty);
    // The menu is closed before the action runs, so the picker's light must be out by the time the
    // new sheet is checked.
    menus.close();
    pickEmpty();
    // Waits for the new name and a loaded sheet together, so the checks below do not run halfway
    // through the switch.
    ASSERT_TRUE(test::waitUntil([&] { return view.sheet().has_value() && view.active() == "Empty"; }, std::chrono::seconds(20)));
    EXPECT_EQ(picker->accessibleName(), QStringLiteral("Sheet: Empty"));
    EXPECT_FALSE(picker->lit());
    shoot(view, "sheet-xlsx-empty");
}

// The sheet menu as a person sees it in a window: the menu layer draws it
// 240 points wide just under the picker, one row per sheet, the capsule lit behind
// the picker while it is open.
TEST(SpreadsheetView, TheSheetMenuDropsUnderThePickerInTheWindow)
{
    // Declared before the view, so the view is destroyed first and takes itself out of its parent.
    // In the other order the window would delete a child that lives on the stack.
    QWidget window;
    window.resize(900, 560);
    SpreadsheetView view({fixtures + "/exceljs-basic.xlsx", 0, 1, {}}, &window);
    view.setGeometry(0, 0, 900, 560);
    // Created after the view because a later sibling is stacked above an earlier one; the menu has
    // to cover the table. The window owns it.
    auto* layer = new MenuLayer(&window);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.sheet().has_value() || view.failure(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(view.sheet());
    SheetPicker* picker = view.picker();
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, QPoint(picker->width() / 2, picker->height() / 2));
    MenuCenter& menus = MenuCenter::shared();
    ASSERT_TRUE(menus.isOpen(QStringLiteral("sheet-picker")));
    // Mapped into window coordinates, the same space the menu's frame is compared in.
    const QRect below = QRect(picker->mapTo(&window, QPoint(0, 0)), picker->size());
    // Shot once the opening has played out.
    ASSERT_TRUE(test::waitUntil([&] { return menus.panelFrame().width() > 0 && !layer->animating(); }));
    const QRectF frame = menus.panelFrame();
    EXPECT_NEAR(frame.width(), 240 * 1.1, 0.5); // menus draw their widths at the app's 1.1
    EXPECT_NEAR(frame.left(), below.left(), 1) << "leading edges line up";
    // QRect::bottom() is the last row of pixels inside the rectangle, not the edge after it.
    EXPECT_GE(frame.top(), below.bottom()) << "it drops under the picker";
    EXPECT_LT(frame.top(), below.bottom() + 20);
    // A lower bound only: the rows are counted at their unscaled height, and the frame may be
    // taller.
    EXPECT_GE(frame.height(), double(view.names().size()) * MenuPanel::rowHeight);
    QDir().mkpath(test::buildDir() + "/shots");
    const QImage shot = window.grab().toImage();
    shot.save(test::buildDir() + "/shots/sheet-picker-menu.png");
    // Under the menu's rows the table no longer shows: its surface covers it.
    const QPoint middle = frame.center().toPoint();
    EXPECT_NE(shot.pixelColor(middle), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(below.left() + 4, below.center().y()), QColor(0xF2, 0xF2, 0xF7)) << "the capsule";
    menus.close();
    QCoreApplication::processEvents();
}

TEST(SpreadsheetView, RefusesLargeFilesAndReportsDamage)
{
    QTemporaryDir dir;
    // 20,971,521 is 20 MiB plus one byte. No such file is written, so the refusal rests on the
    // given size and not on reading anything.
    SpreadsheetView large({dir.filePath("big.xlsx"), 20971521, 1, {}});
    EXPECT_FALSE(large.opened());
    const QString damaged = dir.filePath("damaged.xlsx");
    ASSERT_TRUE(test::writeFile(damaged, "not a zip at all"));
    // 16 is the true length of the text written above, far below the size limit, so the failure
    // comes from the content.
    SpreadsheetView view({damaged, 16, 1, {}});
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.failure().has_value(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(view.failure()->isEmpty());
}

TEST(SheetTable, HitsColumnsAndCutsTooltips)
{
    // Row-number column 40, then 100 and 200 wide, drawn at 1.1.
    const std::vector<double> widths = {40, 100, 200};
    struct Case {
        double x, scrollX;
        std::optional<qint64> column;
    };
    // The edges at scale 1.1 are 44, 154 and 374, and each belongs to the column on its right.
    // With scrollX at 106.6 the row-number band, 44 wide, ends at 144 and so starts at 100, which
    // is 6.6 before scrollX. A point left of the band, such as 20, counts as column 0.
    const std::vector<Case> cases = {
        {0, 0, std::nullopt},    {43.9, 0, std::nullopt},  {44, 0, 0},   {153.9, 0, 0},
        {154, 0, 1},             {373.9, 0, 1},            {374, 0, std::nullopt},
        // Scrolled sideways, the row numbers stick at the visible left edge.
        {100, 106.6, std::nullopt}, {143.9, 106.6, std::nullopt}, {144, 106.6, 0}, {20, 106.6, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SheetTable::column(c.x, 1.1, widths, c.scrollX), c.column) << c.x << " at " << c.scrollX;

    // A tooltip needs both a column at the 384 cap and a text too long for it: 30 characters get
    // one, 24 do not. A very long text is cut to 140 characters plus an ellipsis.
    const QString thirty(30, QLatin1Char('x'));
    EXPECT_FALSE(SheetTable::tooltip(thirty, 200)); // the column was not capped
    EXPECT_EQ(SheetTable::tooltip(thirty, 384), thirty);
    EXPECT_FALSE(SheetTable::tooltip(QString(24, QLatin1Char('x')), 384));
    EXPECT_EQ(SheetTable::tooltip(QString(200, QLatin1Char('y')), 384), QString(140, QLatin1Char('y')) + "…");
    // Characters are what a reader counts: a flag of two code points is one.
    QString flagged;
    // Twenty flags are 40 code points and 80 UTF-16 units. Counting either of those would put the
    // text past the 30 characters that earn a tooltip above.
    for (int i = 0; i < 20; ++i)
        flagged += QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    EXPECT_FALSE(SheetTable::tooltip(flagged, 384)) << "20 flags are 20 characters";
}

// Follows one pick through its whole life: filling, picking, building the menu, copying, clearing
// and destruction.
TEST(SheetPick, CopiesCellsAndRows)
{
    SheetPick pick;
    int notified = 0;
    QObject::connect(&pick, &SheetPick::pickedChanged, [&] { ++notified; });
    pick.reset({{"a", "", "c"}, {"1", "2", "3"}});
    EXPECT_EQ(notified, 0); // nothing was picked yet
    EXPECT_EQ(pick.text(0, 0), "a");
    // No column means the whole row. The empty middle cell keeps its place, hence two tabs in a
    // row.
    EXPECT_EQ(pick.text(0, std::nullopt), "a\t\tc");
    // A column outside the row gives an empty text instead of reading past the end.
    EXPECT_EQ(pick.text(1, 7), "");

    // No hovered cell: no entries, and the picked cell stays.
    pick.setPicked(SheetPick::Cell{1, 2});
    EXPECT_EQ(notified, 1);
    // Setting the same cell again sends no signal, so listeners do not redraw for nothing.
    pick.setPicked(SheetPick::Cell{1, 2});
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(pick.menuEntries().empty());
    EXPECT_EQ(pick.picked(), (SheetPick::Cell{1, 2}));

    // Over an empty cell: "Copy cell" is disabled, "Copy row" copies the row.
    pick.hovered = SheetPick::Cell{0, 1};
    // Building the entries also moves the pick to the hovered cell, so this call changes state.
    std::vector<MenuEntry> entries = pick.menuEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(pick.picked(), (SheetPick::Cell{0, 1}));
    EXPECT_EQ(entries[0].item.title, "Copy cell");
    EXPECT_TRUE(entries[0].item.disabled);
    EXPECT_EQ(entries[1].item.title, "Copy row");
    EXPECT_FALSE(entries[1].item.disabled);
    entries[1].item.action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a\t\tc");

    // Over a row number only the row can be copied.
    pick.hovered = SheetPick::Cell{1, std::nullopt};
    entries = pick.menuEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].item.title, "Copy row");

    pick.setPicked(SheetPick::Cell{1, 1});
    EXPECT_TRUE(pick.copyPicked());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "2");
    // New rows drop the pick and the hovered cell, since both are positions in the old rows.
    pick.reset({});
    EXPECT_FALSE(pick.picked());
    EXPECT_FALSE(pick.hovered);
    EXPECT_FALSE(pick.copyPicked());
    // An action that outlives its pick does nothing.
    auto gone = std::make_unique<SheetPick>();
    gone->reset({{"x"}});
    gone->hovered = SheetPick::Cell{0, 0};
    entries = gone->menuEntries();
    // The dot matters: this destroys the SheetPick, while the arrow three lines up calls its own
    // reset with new rows.
    gone.reset();
    // A known text goes in first, so an action that still wrote to the clipboard would show.
    QGuiApplication::clipboard()->setText("kept");
    entries[0].item.action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

TEST(SpreadsheetView, ScrollsAWideSheetSidewaysAndCopiesWhatWasPicked)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath("wide.csv");
    QByteArray text;
    // 150 rows make two pages, 0 to 99 and 100 to 149. Each cell is named by its row and column,
    // so a copied text tells where it came from.
    for (int r = 0; r < 150; ++r) {
        QByteArrayList cells;
        for (int c = 0; c < 20; ++c)
            cells << "r" + QByteArray::number(r) + "c" + QByteArray::number(c);
        text += cells.join(',') + "\n";
    }
    ASSERT_TRUE(test::writeFile(csv, text));
    // Declared before the view, which is given its address, so it outlives the view.
    SheetPick pick;
    SpreadsheetView view({csv, text.size(), 1, &pick});
    view.resize(700, 500);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.sheet().has_value() || view.failure(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(view.sheet());
    EXPECT_EQ(pick.rows.size(), 150u);
    QCoreApplication::processEvents();
    auto* table = view.findChild<SheetTable*>();
    ASSERT_TRUE(table);
    QScrollBar* sideways = table->horizontalScrollBar();
    // Twenty columns of at least 105.6 points cannot fit 700: the grid scrolls.
    ASSERT_GT(sideways->maximum(), 1000);
    EXPECT_TRUE(table->horizontalScrollBar()->isVisibleTo(table));
    sideways->setValue(sideways->maximum());
    // The pick follows the scroll bar's value, so code that holds only the pick knows how far the
    // grid has moved.
    EXPECT_EQ(pick.scrollX, sideways->maximum());

    // A click on the row numbers, which stay at the left edge, picks the row.
    QWidget* viewport = table->viewport();
    // Adds up to 60.535, a height that falls inside the first row of a page scrolled to its top.
    const double firstRow = 11 + 20.735 + 8.8 + 20;
    press(viewport, QPointF(10, firstRow));
    ASSERT_TRUE(pick.picked());
    EXPECT_EQ(pick.picked(), (SheetPick::Cell{0, std::nullopt}));
    copyKey(table);
    // The expected text is the first CSV line with tabs for commas. That works because no cell
    // holds a comma.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(text.left(text.indexOf('\n'))).replace(',', '\t'));

    // The last column is at the right edge now; its second row's cell.
    press(viewport, QPointF(viewport->width() - 60, firstRow + 46));
    EXPECT_EQ(pick.picked(), (SheetPick::Cell{1, 19}));
    copyKey(table);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "r1c19");
    shoot(view, "sheet-wide-scrolled-picked");

    // Paging clears the pick and starts the new page at its left edge.
    view.showPage(1);
    EXPECT_FALSE(pick.picked());
    // Looked up again, so the test does not rely on paging keeping the same table widget.
    table = view.findChild<SheetTable*>();
    EXPECT_EQ(table->horizontalScrollBar()->value(), 0);
    press(table->viewport(), QPointF(10, firstRow));
    // Picked rows are counted from the start of the sheet, not of the page: the first row of page
    // 1 is row 100.
    EXPECT_EQ(pick.picked(), (SheetPick::Cell{100, std::nullopt}));
    // One notch of the wheel moves the grid by whole rows: the system's lines
    // per notch, as in any list.
    QWheelEvent notch(QPointF(200, 200), table->viewport()->mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(table->viewport(), &notch);
    // The same spot now shows a later row. At three lines per notch it is row 103.
    const auto top = table->cellAt(QPointF(10, firstRow));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->first, 100 + QApplication::wheelScrollLines());
    // Back to the top, so the reload starts from an unscrolled page.
    table->verticalScrollBar()->setValue(0);
    // A reload that keeps sheet and page keeps the picked row.
    ASSERT_TRUE(test::writeFile(csv, text + "last\n"));
    view.update(csv, 2);
    ASSERT_TRUE(test::waitUntil([&] { return pick.rows.size() == 151u; }, std::chrono::seconds(20)));
    EXPECT_EQ(view.page(), 1);
    EXPECT_EQ(pick.picked(), (SheetPick::Cell{100, std::nullopt}));
}
