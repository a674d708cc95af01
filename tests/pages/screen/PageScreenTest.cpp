// A page full-window on a real library: its column with cover, icon and
// title, the outline and its card, the cover picker, and a passage revealed
// and lit. Each writes a shot for a person to look at.

#include "panes/SharedLibrary.h"
#include "support/NamedChild.h"
#include "support/TestSupport.h"

#include "canvas/model/CanvasModel.h"
#include "chrome/ChromeServices.h"
#include "chrome/SpacePill.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/MenuLayer.h"
#include "interface/Presence.h"
#include "interface/PressStyle.h"
#include "library/Library.h"
#include "pages/document/CoverStore.h"
#include "pages/tools/IconPicker.h"
#include "pages/document/PageEmoji.h"
#include "platform/Defaults.h"
#include "pages/screen/PageColumn.h"
#include "pages/document/PageCover.h"
#include "pages/screen/PageCoverBand.h"
#include "pages/screen/PageIconRow.h"
#include "pages/tools/PageMenu.h"
#include "pages/tools/PageFind.h"
#include "pages/tools/PageFindBar.h"
#include "pages/screen/PageMarginDrop.h"
#include "pages/document/OpenPages.h"
#include "pages/tools/PageOutline.h"
#include "pages/editor/PagePointer.h"
#include "pages/editor/PageReveal.h"
#include "pages/screen/PageScreen.h"
#include "pages/editor/PageTextView.h"
#include "pages/blocks/BlockGutter.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/tables/LiveTableView.h"
#include "pages/tables/TableControls.h"
#include "pages/tables/PageCellTextView.h"
#include "pages/screen/PageTitleField.h"
#include "pages/document/PageTrouble.h"
#include "pages/screen/ScreenTrail.h"
#include "chrome/CrumbTitle.h"
#include "interface/TooltipCenter.h"
#include "pages/editor/PageDropTarget.h"
#include "pages/editor/PageUndoSteps.h"
#include "pages/PageEditorSupport.h"
#include "interface/Toasts.h"
#include "interface/TransitionPlayer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QTextDocument>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

// The text goes into the JSON as it is, without escaping, so it must hold no quote, backslash or
// line break; one of those would make the page unreadable instead of testing what the caller
// meant.
QString text(const QString& t)
{
    return QStringLiteral(R"({"type":"text","text":")") + t + QStringLiteral(R"("})");
}
QString paragraph(const QString& t)
{
    return QStringLiteral(R"({"type":"paragraph","content":[)") + text(t) + QStringLiteral("]}");
}
QString heading(int level, const QString& t)
{
    // The level is filled in before the heading's text is joined on, so a % sequence in the text
    // is left as it is.
    return QStringLiteral(R"({"type":"heading","attrs":{"level":%1},"content":[)").arg(level) + text(t) +
           QStringLiteral("]}");
}

// A long page of sections, with the passage to find far down.
QString longPage(const QString& cover)
{
    // Five headings, one for each section, the third of level 2 and the rest of level 1; a test
    // waits for exactly that count. Six paragraphs under each make the page long enough to scroll
    // to a late heading.
    QStringList blocks;
    const QStringList sections = {"Where we start", "The road north", "Supplies", "Camp by the lake", "The way back"};
    for (int s = 0; s < sections.size(); ++s) {
        blocks << heading(s == 2 ? 2 : 1, sections[s]);
        for (int p = 0; p < 6; ++p)
            blocks << paragraph(QStringLiteral("Paragraph %1 of section %2: the days were long and the light stayed "
                                               "late over the water, so we walked on until the path turned.")
                                    .arg(p + 1)
                                    .arg(s + 1));
        // The passage stands once, in the fourth section, with uneven spacing. A phrase typed with
        // single spaces must still find it, and the lit text must show these very spaces.
        if (s == 3) blocks << paragraph(QStringLiteral("Here the  Hidden   Waterfall came into view at last."));
    }
    const QString attrs = cover.isEmpty() ? QString() : QStringLiteral(R"("attrs":{"cover":"%1"},)").arg(cover);
    return QStringLiteral(R"({"type":"doc",)") + attrs + QStringLiteral(R"("content":[)") + blocks.join(u',') +
           QStringLiteral("]}");
}

// A page of paragraphs with a one-row table of `cells` below them, then
// "The end.".
QString tableBelow(const QStringList& paragraphs, const QStringList& cells)
{
    // The closing paragraph gives the page text after its table, and the paragraphs before it
    // decide how far down the table lies: 30 or 40 of them put it below a window 700 high.
    QStringList blocks;
    for (const QString& p : paragraphs) blocks << paragraph(p);
    QStringList row;
    for (const QString& c : cells)
        row << QStringLiteral(R"({"type":"tableCell","attrs":{"colspan":1,"rowspan":1},"content":[)") + paragraph(c) +
                   QStringLiteral("]}");
    blocks << QStringLiteral(R"({"type":"table","content":[{"type":"tableRow","content":[)") + row.join(u',') +
                  QStringLiteral("]}]}");
    blocks << paragraph(QStringLiteral("The end."));
    return QStringLiteral(R"({"type":"doc","content":[)") + blocks.join(u',') + QStringLiteral("]}");
}

// A part of a page screen, found in its widget tree by the name it is given.
template <typename T> T* part(const QWidget* within, const char* name)
{
    // The search goes through the whole tree below the widget and gives null when the name is
    // missing or belongs to another type. Callers that dereference the result at once rely on the
    // name being set.
    return within->findChild<T*>(QString::fromLatin1(name));
}
// The cells of an icon picker's grid as a screen reader meets them, in
// reading order: their names, and the one selected as the page's icon.
struct ReadCells {
    QStringList names;
    QStringList selected;
    QAccessibleInterface* named(const QString& name) const
    {
        for (int i = 0; grid && i < grid->childCount(); ++i)
            if (QAccessibleInterface* cell = grid->child(i); cell->text(QAccessible::Name) == name) return cell;
        return nullptr;
    }
    QAccessibleInterface* grid = nullptr;
};
ReadCells readCells(const IconPickerView& picker)
{
    ReadCells read;
    auto* grid = picker.findChild<QWidget*>(QStringLiteral("IconPickerGrid"));
    read.grid = grid ? QAccessible::queryAccessibleInterface(grid) : nullptr;
    for (int i = 0; read.grid && i < read.grid->childCount(); ++i) {
        QAccessibleInterface* cell = read.grid->child(i);
        if (cell->role() != QAccessible::Button) continue;
        read.names.append(cell->text(QAccessible::Name));
        if (cell->state().selected) read.selected.append(cell->text(QAccessible::Name));
    }
    return read;
}

QScrollArea* scrollOf(const QWidget* column)
{
    return part<QScrollArea>(column, "PageColumnScroll");
}
// The cover band a person sees: a removed one hides at once and goes later.
PageCoverBand* shownBand(const QWidget* column)
{
    for (PageCoverBand* band : column->findChildren<PageCoverBand*>())
        if (band->isVisible()) return band;
    return nullptr;
}

// A page's screen over a window of the given size, as the shell shows it.
struct ShownScreen {
    // The order of the members matters: they go in reverse, so the window, which owns the screen
    // as its child, is destroyed while the model the screen was built on is still alive.
    CanvasModel model;
    QWidget window;
    PageScreen* screen;
    ShownScreen(Library& library, const Node& node, QSize size)
        : model(library)
        , screen(nullptr)
    {
        window.resize(size);
        screen = new PageScreen(node, model, std::nullopt, &window);
        screen->setGeometry(window.rect());
        window.show();
        window.activateWindow();
    }
};

// The tests get their library from the shared base; this adds pages built from raw JSON and
// pictures of the widgets. The pictures are written for a person and compared with nothing, so a
// change of look fails a test through its measured checks alone.
class PageScreenTest : public test::SharedLibrary {
protected:
    void SetUp() override
    {
        test::SharedLibrary::SetUp();
        // Saving an image does not make missing folders, so the folder has to be there before the
        // first shot.
        QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    }
    Node page(const QString& title, const QString& json, const std::optional<QString>& icon = std::nullopt,
              const std::optional<QString>& parent = std::nullopt)
    {
        const Node made = add(NodeKind::page, title, parent);
        EXPECT_TRUE(library().savePage(made.id, json));
        if (icon) library().setIcon(made.id, icon);
        // Read again instead of returning the first copy, which was taken before the icon was set;
        // the screens are built from this node.
        return *library().node(made.id);
    }
    // The dark menu panel the pickers sit in.
    static void darkPanel(QWidget& panel, QSize size)
    {
        QPalette dark = panel.palette();
        dark.setColor(QPalette::Window, QColor(42, 42, 46));
        panel.setPalette(dark);
        panel.setAutoFillBackground(true);
        panel.resize(size);
    }
    void shot(QWidget& widget, const QString& name)
    {
        // Pending layout and paint events run first, or the picture could show the widget as it
        // was before the last change.
        QApplication::processEvents();
        const QImage image = widget.grab().toImage();
        ASSERT_FALSE(image.isNull());
        image.save(test::buildDir() + QStringLiteral("/shots/") + name + QStringLiteral(".png"));
    }
};

TEST_F(PageScreenTest, ShowsCoverIconTitleAndOutlineOnTheReadingColumn)
{
    const Node trips = add(NodeKind::folder, QStringLiteral("Trips"));
    const Node summer = add(NodeKind::folder, QStringLiteral("Summer"), trips.id);
    const Node node =
        page(QStringLiteral("Lake walk"), longPage(QStringLiteral("tone:sky")), QStringLiteral("🌲"), summer.id);
    CanvasModel model(library());
    QWidget window;
    window.resize(1280, 820);
    auto* screen = new PageScreen(node, model, std::nullopt, &window);
    screen->setGeometry(window.rect());
    window.show();
    PageColumn* column = screen->column();
    // The headings are known once the page has been read and laid out, which happens after the
    // window shows; positions measured earlier would be those of an unfinished column.
    ASSERT_TRUE(test::waitUntil([&] { return screen->settled() && column->headings().size() == 5; }));
    ASSERT_TRUE(test::waitUntil([&] { return shownBand(column) != nullptr; }));

    // The band is 30% of the viewport at most 286 high, the reading column
    // 699.6 wide in the middle, the title in it under the icon row.
    const double viewport = scrollOf(column)->viewport()->height();
    EXPECT_EQ(shownBand(column)->height(), int(std::lround(coverBandHeight(viewport))));
    // The width asked for is that of the scroll area, not of its viewport, so a scroll bar beside
    // the text does not shift the expected place.
    const PageColumn::Frame frame = PageColumn::readingFrame(scrollOf(column)->width(), false, true);
    EXPECT_NEAR(frame.width, 699.6, 1e-9);
    EXPECT_NEAR(column->titleField()->x(), frame.x, 1);
    EXPECT_EQ(column->titleField()->text(), u"Lake walk");
    EXPECT_EQ(column->findChild<PageIconRow*>()->icon(), QStringLiteral("🌲"));
    // The editor starts 61.6 to the left of the text column, inside its leading pad of 70.4, so
    // 8.8 of the pad are left outside it.
    EXPECT_NEAR(column->editor()->x(), frame.x - 61.6, 1);
    // The header shows the trail of folders down to the page.
    ItemTrail* trail = screen->chrome()->trail()->findChild<ItemTrail*>();
    EXPECT_EQ(trail->shownTitles(), (QStringList{"Trips", "Summer", "Lake walk"}));
    // Renamed elsewhere while open, the page's crumb grows and the header
    // makes room for it.
    {
        ScreenTrail* whole = screen->chrome()->trail();
        const int was = whole->width();
        ASSERT_TRUE(library().rename(node.id, QStringLiteral("Lake walk at the end of a long summer")));
        EXPECT_TRUE(test::waitUntil([&] { return trail->shownTitles().value(2) != u"Lake walk"; }));
        EXPECT_GT(whole->width(), was);
        // Being wider is not enough: the trail must have taken exactly the width it now asks for,
        // and its crumbs must end inside it.
        EXPECT_EQ(whole->width(), whole->sizeHint().width());
        EXPECT_LE(trail->geometry().right(), whole->rect().right()) << "the title is not cut by the old width";
        ASSERT_TRUE(library().rename(node.id, QStringLiteral("Lake walk")));
        EXPECT_TRUE(test::waitUntil([&] { return trail->shownTitles().value(2) == u"Lake walk"; }));
        EXPECT_EQ(whole->width(), was);
    }
    EXPECT_TRUE(screen->chrome()->trail()->plan().home);
    // The space pill leads the trail, then Home and Back.
    SpacePill* pill = screen->chrome()->trail()->spacePill();
    EXPECT_EQ(pill->spaceName(), library().space()->name);
    EXPECT_EQ(pill->x(), 0);
    auto* home = screen->chrome()->trail()->findChild<QWidget*>(QStringLiteral("home"));
    ASSERT_TRUE(home);
    EXPECT_NEAR(home->x(), pill->width() + 8.8, 1);
    ASSERT_TRUE(column->outline()->isVisible());
    // At the top the first heading still lies below the reading line, so no heading is active and
    // the index is -1.
    EXPECT_EQ(column->activeHeading(), -1);
    shot(window, QStringLiteral("page-screen-cover"));

    // A pick in the outline scrolls the heading under the top fade and keeps
    // it active.
    column->scrollToHeading(3);
    const double top = column->headings()[3].top + column->editorTop();
    // Checked at once and again after the scroll: the picked heading counts from the pick on, and
    // arriving there must not hand the mark to a neighbour.
    EXPECT_EQ(column->activeHeading(), 3);
    // The scroll ends with the heading 70.4 + 8.8 = 79.2 below the top of the view, clear of the
    // fade. It may take a while to get there, so the value is waited for.
    EXPECT_TRUE(test::waitUntil(
        [&] { return scrollOf(column)->verticalScrollBar()->value() == int(std::lround(top - (70.4 + 8.8))); }));
    EXPECT_EQ(column->activeHeading(), 3);
    EXPECT_TRUE(part<QWidget>(column, "PageDragStrip")->isVisible()) << "the header scrolled away";
    EXPECT_NEAR(column->veiled(), 1, 1e-9);
    EXPECT_GT(column->progress().value(), 2);
    column->outline()->openCard();
    ASSERT_TRUE(column->outline()->cardOpen());
    // Shot once it has grown in.
    auto* card = column->findChild<QWidget*>(QStringLiteral("PageOutlineCard"));
    // The card is found but may still be growing: it must exist, have stopped moving and be fully
    // opaque before it is shot.
    ASSERT_TRUE(test::waitUntil([&] {
        auto* presence = card ? card->findChild<Presence*>() : nullptr;
        return presence && !presence->moving() && presence->opacity() == 1.0;
    }));
    shot(window, QStringLiteral("page-outline-card"));
    column->outline()->closeCard(0);
    EXPECT_TRUE(test::waitUntil([&] { return !column->outline()->cardOpen(); }));

    // Back at the top, a click on "Change cover" opens the picker's menu and
    // keeps the tools shown; Escape closes it.
    new MenuLayer(&window);
    scrollOf(column)->verticalScrollBar()->setValue(0);
    PageCoverBand* band = shownBand(column);
    ASSERT_TRUE(test::waitUntil([&] { return !band->testAttribute(Qt::WA_TransparentForMouseEvents); }));
    EXPECT_FALSE(band->toolsShown());
    auto* change = band->findChild<QAbstractButton*>(QStringLiteral("changeCover"));
    ASSERT_TRUE(change);
    QTest::mouseClick(change, Qt::LeftButton, {}, change->rect().center());
    EXPECT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("cover:") + node.id));
    EXPECT_TRUE(band->toolsShown());
    CoverPicker* picker = nullptr;
    // The pointer is filled in by the wait itself and stays null when there is no picker. This
    // check does not stop the test, so the next one asks for null first.
    EXPECT_TRUE(test::waitUntil([&] { return (picker = window.findChild<CoverPicker*>()) && picker->isVisible(); }))
        << "the menu shows the picker";
    EXPECT_FALSE(picker && picker->isAncestorOf(QApplication::focusWidget())) << "a click leaves the keyboard be";
    QTest::keyClick(change, Qt::Key_Escape);
    EXPECT_FALSE(MenuCenter::shared().isOpen(QStringLiteral("cover:") + node.id));

    // The header's options button opens the page's own menu; again, it closes.
    screen->chrome()->openPageMenu();
    EXPECT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("page:") + node.id));
    screen->chrome()->openPageMenu();
    EXPECT_FALSE(MenuCenter::shared().isOpen(QStringLiteral("page:") + node.id));

    // Removing the cover drops the band and offers Undo, which puts it back.
    column->removeCover();
    EXPECT_EQ(shownBand(column), nullptr);
    ASSERT_TRUE(Toasts::shared().latest());
    EXPECT_EQ(Toasts::shared().latest()->title, u"Cover removed");
    ASSERT_TRUE(Toasts::shared().latest()->action);
    Toasts::shared().latest()->action->run();
    EXPECT_EQ(column->settings().cover, QStringLiteral("tone:sky"));
    // Once another cover is chosen, the removal's Undo is no longer offered.
    column->removeCover();
    const QString removed = Toasts::shared().latest()->id;
    column->setCover(QStringLiteral("tone:mint"));
    for (const Toasts::Toast& toast : Toasts::shared().items()) EXPECT_NE(toast.id, removed);
    column->setCover(std::nullopt);
    EXPECT_EQ(shownBand(column), nullptr);
    // The change is shown at once but saved to the library later, so the stored document is asked
    // again and again until the tone is gone from it.
    EXPECT_TRUE(test::waitUntil([&] {
        const auto doc = library().pageDoc(node.id);
        return doc && !doc->contains(QStringLiteral("tone:"));
    }));
}

TEST_F(PageScreenTest, TheReadingColumnKeepsItsPlaceWhenTheScrollBarShows)
{
    // A long page shows the column's bar, a short one does not: the reading
    // column sits at the same place in both, also after a later layout (a
    // resize) while the bar shows.
    const Node longOne = page(QStringLiteral("Long"), longPage(QString()));
    const Node shortOne =
        page(QStringLiteral("Short"), QStringLiteral(R"({"type":"doc","content":[)") +
                                          paragraph(QStringLiteral("One line.")) + QStringLiteral("]}"));
    CanvasModel model(library());
    QWidget tall, small;
    // Both windows are the same size and neither is 1200 wide yet, so the later change to 1200
    // forces a fresh layout in both.
    for (QWidget* w : {&tall, &small}) w->resize(1280, 820);
    auto* withBar = new PageScreen(longOne, model, std::nullopt, &tall);
    auto* without = new PageScreen(shortOne, model, std::nullopt, &small);
    withBar->setGeometry(tall.rect());
    without->setGeometry(small.rect());
    tall.show();
    small.show();
    ASSERT_TRUE(test::waitUntil([&] { return withBar->settled() && without->settled(); }));
    QScrollBar* bar = scrollOf(withBar->column())->verticalScrollBar();
    ASSERT_TRUE(test::waitUntil([&] { return bar->isVisible() && bar->maximum() > 0; }));
    ASSERT_FALSE(scrollOf(without->column())->verticalScrollBar()->isVisible());
    ASSERT_GT(bar->width(), 0);
    for (PageScreen* s : {withBar, without}) s->setGeometry(0, 0, 1200, 820);
    ASSERT_TRUE(
        test::waitUntil([&] { return withBar->column()->width() == 1200 && without->column()->width() == 1200; }));
    // The frame is worked out from the full 1200, bar or not: the padded box is 70.4 + 699.6 + 44
    // = 814, so 193 are free on each side and the text starts at 263.4. Rounded, the title sits at
    // 263 and the editor, at 201.8, at 202.
    const PageColumn::Frame frame = PageColumn::readingFrame(1200, false, false);
    for (PageScreen* s : {withBar, without}) {
        EXPECT_EQ(s->column()->titleField()->x(), int(std::lround(frame.x)))
            << s->column()->titleField()->text().toStdString();
        EXPECT_EQ(s->column()->editor()->x(), int(std::lround(frame.x - 61.6)));
    }
}

TEST_F(PageScreenTest, RevealsAndLightsAPassageAskedForBeforeThePageOpens)
{
    // A busy machine may take longer than the light's four seconds to settle the screen; the light waits for the
    // test, and the click below is what ends it.
    test::Restore<int> keepLight(flashDurationMs());
    flashDurationMs() = 120'000;
    const Node node = page(QStringLiteral("Notes"), longPage(QString()));
    // Asked for before a screen for the page exists: the request has to wait under the page's id
    // until the column that shows it can take it.
    requestReveal(node.id, QStringLiteral("  hidden waterfall came \n"));
    ASSERT_TRUE(pendingReveal());
    CanvasModel model(library());
    QWidget window;
    window.resize(1100, 760);
    auto* screen = new PageScreen(node, model, std::nullopt, &window);
    screen->setGeometry(window.rect());
    window.show();
    PageTextView* editor = screen->column()->editor();
    // Both are needed: the light shows that the passage was found, and the settled screen makes
    // the positions measured below final.
    ASSERT_TRUE(test::waitUntil([&] { return !editor->extraSelections().isEmpty() && screen->settled(); },
                                std::chrono::seconds(20)));
    EXPECT_FALSE(pendingReveal());
    const QTextCursor lit = editor->extraSelections().front().cursor;
    // The phrase came in lower case with single spaces; the lit text is the page's own, capitals
    // and three spaces included.
    EXPECT_EQ(lit.selectedText(), u"Hidden   Waterfall came");
    EXPECT_EQ(editor->extraSelections().front().format.background().color(), revealHighlightColor());
    // The passage sits a third of the way down the visible area.
    QScrollArea* scroll = scrollOf(screen->column());
    // The editor moves as a whole inside the scroll area, so the passage's place has to be carried
    // from the editor's viewport into the scroll's before it can be compared with a third of the
    // visible height.
    const QPoint at = editor->viewport()->mapTo(scroll->viewport(), editor->cursorRect(lit).topLeft());
    EXPECT_NEAR(at.y(), scroll->viewport()->height() / 3.0, 40);
    shot(window, QStringLiteral("page-reveal"));
    // Asked again while it is lit, the passage stays lit: the new light replaces the old one, never ends with it.
    requestReveal(node.id, QStringLiteral("hidden waterfall"));
    ASSERT_TRUE(test::waitUntil([&] { return !pendingReveal(); }, std::chrono::seconds(20)));
    ASSERT_EQ(editor->extraSelections().size(), 1);
    EXPECT_EQ(editor->extraSelections().front().cursor.selectedText(), u"Hidden   Waterfall");
    // The next click anywhere ends the light, long before the light would end by itself. The press goes to the
    // window, as the system's does, so that the window-level watch sees it.
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_TRUE(editor->extraSelections().isEmpty());
}

TEST_F(PageScreenTest, APassageOnlyInATableCellIsLitInThatCell)
{
    test::Restore<int> keepLight(flashDurationMs());
    flashDurationMs() = 120'000;
    QStringList lines;
    // Thirty paragraphs keep the table out of a window 700 high, so the scroll below has something
    // to do.
    for (int p = 0; p < 30; ++p)
        lines << QStringLiteral("Paragraph %1: the days were long and the light stayed late over the water.").arg(p);
    const Node node =
        page(QStringLiteral("Figures"),
             tableBelow(lines, {QStringLiteral("Region"), QStringLiteral("Quarterly forecast for the north")}));
    requestReveal(node.id, QStringLiteral("quarterly   forecast"));
    ShownScreen shown(library(), node, QSize(1100, 700));
    PageScreen* screen = shown.screen;
    PageTextView* text = screen->column()->editor();
    LiveTableView* grid = nullptr;
    // The light is told from other marks by its colour. The grid that has it is kept, since the
    // checks after the wait look into that same cell.
    const auto lit = [&] {
        for (LiveTableView* g : text->findChildren<LiveTableView*>())
            for (const QTextEdit::ExtraSelection& e : g->editor()->extraSelections())
                if (e.format.background().color() == revealHighlightColor()) {
                    grid = g;
                    return true;
                }
        return false;
    };
    ASSERT_TRUE(test::waitUntil(lit, std::chrono::seconds(20)));
    EXPECT_FALSE(pendingReveal());
    EXPECT_TRUE(text->extraSelections().isEmpty()) << "nothing lit in the page's own text";
    const QTextEdit::ExtraSelection mark = grid->editor()->extraSelections().back();
    EXPECT_EQ(mark.cursor.selectedText(), u"Quarterly forecast");
    // The cell's passage is brought into view, a third of the way down, as
    // soon as the table's grid stands in the page (on a busy machine, after
    // the light).
    QScrollArea* scroll = scrollOf(screen->column());
    // Mapping a point needs the scroll's viewport to be an ancestor of the cell's, so until the
    // grid is placed in the page there is no answer rather than a wrong one.
    const auto shownAt = [&]() -> std::optional<int> {
        QWidget* cell = grid->editor()->viewport();
        if (!scroll->viewport()->isAncestorOf(cell)) return std::nullopt;
        return cell->mapTo(scroll->viewport(), grid->editor()->cursorRect(mark.cursor).topLeft()).y();
    };
    EXPECT_TRUE(test::waitUntil([&] {
        const std::optional<int> y = shownAt();
        return y && *y >= 0 && *y <= scroll->viewport()->height();
    })) << shownAt().value_or(-1);
    shot(shown.window, QStringLiteral("page-reveal-in-cell"));
}

// Find in page opened as the page shows finds the words of a table far
// below the window, whose grid nobody has scrolled to yet, and steps to it.
TEST_F(PageScreenTest, FindInPageFindsTheCellsOfATableBelowTheWindow)
{
    QStringList lines;
    // Each of the 40 lines holds the word tide once, and the table one more in Low tide: the 41
    // expected below. Heron stands in a cell alone, so its count of 1 can come from nowhere else.
    for (int p = 0; p < 40; ++p) lines << QStringLiteral("Paragraph %1: the tide came in over the flats.").arg(p);
    const Node node =
        page(QStringLiteral("Birds"), tableBelow(lines, {QStringLiteral("Grey heron"), QStringLiteral("Low tide")}));
    ShownScreen shown(library(), node, QSize(1100, 700));
    PageTextView* text = shown.screen->column()->editor();
    ASSERT_TRUE(test::waitUntil([&] { return shown.screen->settled(); }));
    // One find serves the whole program, so each round closes it again; otherwise the next query,
    // and later tests, would start from an open one.
    PageFind& find = PageFind::shared();
    const struct {
        const char* query;
        int count;
    } cases[] = {{"heron", 1}, {"tide", 41}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        find.setQuery(QString::fromUtf8(c.query));
        find.open(text);
        EXPECT_TRUE(test::waitUntil([&] { return find.count() == c.count; })) << find.count();
        find.close(false);
    }
    // Stepping to the cell brings the table into the window.
    find.setQuery(QStringLiteral("heron"));
    find.open(text);
    ASSERT_TRUE(test::waitUntil([&] { return find.count() == 1; }));
    find.step(1);
    LiveTableView* grid = find.matches().front().grid;
    ASSERT_TRUE(grid);
    QScrollArea* scroll = scrollOf(shown.screen->column());
    // The grid's top has to lie inside the viewport, and it is measured just when the grid has
    // been placed in the scroll and is visible.
    EXPECT_TRUE(test::waitUntil([&] {
        if (!scroll->viewport()->isAncestorOf(grid) || !grid->isVisible()) return false;
        const int y = grid->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        return y >= 0 && y < scroll->viewport()->height();
    })) << "the table came into the window";
    find.close(false);
}

TEST_F(PageScreenTest, ARevealFollowsAColumnThatReachesThePassageOnlyLater)
{
    // A column still short of its whole text when the passage is lit (its
    // height is measured in steps, late on a busy machine): the scroll goes as
    // far as it reaches, then follows the column as it grows.
    test::Restore<int> keepLight(flashDurationMs());
    flashDurationMs() = 120'000;
    QScrollArea column;
    column.resize(600, 400);
    auto* content = new QWidget;
    auto* view = new PageTextView(content);
    QString text;
    // The passage comes after 200 lines, far below the first 400 points, and 40 lines follow it so
    // that the grown column can be scrolled far enough to set it a third of the way down.
    for (int i = 0; i < 200; ++i) text += QStringLiteral("Line %1 of the notes.\n").arg(i + 1);
    text += QStringLiteral("The copper bridge crossed the river.\n");
    for (int i = 0; i < 40; ++i) text += QStringLiteral("Afterword %1.\n").arg(i + 1);
    view->setPlainText(text);
    // The view gets 400 points for some 240 lines: the text is complete but the column is too
    // short to scroll to the passage.
    view->setGeometry(0, 0, 600, 400);
    content->resize(600, 400);
    column.setWidget(content);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    requestReveal(QStringLiteral("growing"), QStringLiteral("copper bridge"));
    pollReveal(view, QStringLiteral("growing"), 30);
    ASSERT_TRUE(test::waitUntil([&] { return !view->extraSelections().isEmpty(); }));
    QScrollBar* bar = column.verticalScrollBar();
    EXPECT_LT(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), bar->maximum());

    // The height the text really needs, with 40 to spare. Both the view and the content grow, as
    // the bar's range follows the content.
    const int whole = int(view->document()->size().height()) + 40;
    view->resize(600, whole);
    content->resize(600, whole);
    // No new request is made: the reveal that is still lit has to notice the growth and scroll on
    // by itself.
    ASSERT_TRUE(test::waitUntil([&] { return bar->value() > 1000; })) << bar->value() << " of " << bar->maximum();
    const QPoint at =
        view->viewport()->mapTo(column.viewport(), view->cursorRect(view->extraSelections().front().cursor).topLeft());
    EXPECT_NEAR(at.y(), column.viewport()->height() / 3.0, 40);
}

TEST_F(PageScreenTest, ALockedPageShowsTheLockPillThatUnlocksIt)
{
    // The lock is an attribute of the page's document, beside the cover, so opening the page is
    // enough to lock it.
    const QString locked = QStringLiteral(R"({"type":"doc","attrs":{"locked":true,"cover":"tone:dusk"},"content":[)") +
                           paragraph(QStringLiteral("Read only for now.")) + QStringLiteral("]}");
    const Node node = page(QStringLiteral("Contract"), locked, QStringLiteral("📜"));
    CanvasModel model(library());
    QWidget window;
    window.resize(1000, 700);
    auto* screen = new PageScreen(node, model, std::nullopt, &window);
    screen->setGeometry(window.rect());
    window.show();
    PageColumn* column = screen->column();
    ASSERT_TRUE(test::waitUntil([&] { return screen->settled() && column->settings().locked; }));
    // Locked: the title reads only, the band and the icon row offer nothing.
    EXPECT_TRUE(column->titleField()->isReadOnly());
    ASSERT_TRUE(shownBand(column));
    EXPECT_FALSE(shownBand(column)->toolsShown());
    ASSERT_TRUE(part<GlassPill>(screen->chrome(), "LockPill")->isVisible());
    // A header of 1000 is wide: the pill shows "Locked"; at 836 or less, the lock alone.
    EXPECT_TRUE(screen->chrome()->lockWide());
    // The accessible name changes with the width because the wide pill shows a word and the narrow
    // one a bare lock, which has to say what a press does.
    EXPECT_EQ(part<GlassPill>(screen->chrome(), "LockPill")
                  ->findChild<QAbstractButton*>(QStringLiteral("unlock"))
                  ->accessibleName(),
              u"Locked");
    shot(window, QStringLiteral("page-screen-locked"));
    screen->setGeometry(0, 0, 836, 700);
    EXPECT_FALSE(screen->chrome()->lockWide());
    EXPECT_EQ(part<GlassPill>(screen->chrome(), "LockPill")
                  ->findChild<QAbstractButton*>(QStringLiteral("unlock"))
                  ->accessibleName(),
              u"Unlock page");
    screen->setGeometry(window.rect());
    // A commit on a locked page writes nothing.
    column->titleField()->setText(QStringLiteral("Changed"));
    // Setting the text from code gets past the read-only field, so this tries the commit itself,
    // which has to refuse on its own.
    column->commitTitle();
    EXPECT_EQ(library().node(node.id)->title, u"Contract");
    // Put back so that the field agrees with the library again before the page is unlocked; a
    // commit after that could store Changed.
    column->titleField()->setText(QStringLiteral("Contract"));
    // A click between the title and the text does nothing on a locked page.
    QWidget* gap = column->findChild<QWidget*>(QStringLiteral("PageGapClick"));
    ASSERT_TRUE(gap);
    PageTextView* text = column->editor();
    ASSERT_TRUE(text);
    window.activateWindow();
    column->titleField()->setFocus();
    QTest::mouseClick(gap, Qt::LeftButton, {}, QPoint(gap->width() / 2, gap->height() / 2));
    QApplication::processEvents();
    EXPECT_FALSE(text->hasFocus());

    auto* unlock = part<GlassPill>(screen->chrome(), "LockPill")->findChild<QAbstractButton*>(QStringLiteral("unlock"));
    ASSERT_TRUE(unlock);
    unlock->click();
    // Unlocked, the same click takes the caret to the start of the text.
    QTest::mouseClick(gap, Qt::LeftButton, {}, QPoint(gap->width() / 2, gap->height() / 2));
    EXPECT_TRUE(test::waitUntil([&] { return text->hasFocus(); }));
    EXPECT_EQ(text->textCursor().position(), 0);
    EXPECT_FALSE(column->settings().locked);
    EXPECT_FALSE(part<GlassPill>(screen->chrome(), "LockPill")->isVisible());
    EXPECT_FALSE(column->titleField()->isReadOnly());
    // Unlocking is saved like an edit, some time after it shows; the stored text is searched for
    // the very attribute the page was made with.
    EXPECT_TRUE(test::waitUntil([&] {
        const auto doc = library().pageDoc(node.id);
        return doc && !doc->contains(QStringLiteral("\"locked\":true"));
    }));

    // While another screen grows over it, the page takes no clicks and shows no header.
    screen->setLeaving(true);
    EXPECT_FALSE(screen->chrome()->isVisible());
    EXPECT_TRUE(screen->testAttribute(Qt::WA_TransparentForMouseEvents));
    screen->setLeaving(false);
    EXPECT_TRUE(screen->chrome()->isVisible());
}

// Unlocked under a resting pointer, the page shows the block handles and the
// table's controls where the pointer rests, without waiting for it to move.
TEST_F(PageScreenTest, UnlockingShowsTheHoverControlsUnderARestingPointer)
{
    // Cells and rows are built apart because the shared helper makes tables of one row, and this
    // test needs a second row for the pointer to rest on.
    const auto cell = [](const QString& t) {
        return QStringLiteral(R"({"type":"tableCell","attrs":{"colspan":1,"rowspan":1},"content":[)") + paragraph(t) +
               QStringLiteral("]}");
    };
    const auto row = [&](const QString& a, const QString& b) {
        return QStringLiteral(R"({"type":"tableRow","content":[)") + cell(a) + u',' + cell(b) + QStringLiteral("]}");
    };
    const QString json = QStringLiteral(R"({"type":"doc","attrs":{"locked":true},"content":[)") +
                         paragraph(QStringLiteral("Figures by region.")) + QStringLiteral(R"(,{"type":"table","content":[)") +
                         row(QStringLiteral("North"), QStringLiteral("12")) + u',' +
                         row(QStringLiteral("South"), QStringLiteral("9")) + QStringLiteral("]},") +
                         paragraph(QStringLiteral("The end.")) + QStringLiteral("]}");
    const Node node = page(QStringLiteral("Regions"), json);
    ShownScreen shown(library(), node, QSize(1000, 700));
    PageScreen* screen = shown.screen;
    PageColumn* column = screen->column();
    ASSERT_TRUE(test::waitUntil([&] { return screen->settled() && column->settings().locked; }));
    PageTextView* text = column->editor();
    ASSERT_TRUE(text);
    LiveTableView* grid = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        grid = text->findChild<LiveTableView*>();
        return grid && grid->isVisible() && grid->rowFrames().size() == 2;
    }));
    // The pointer comes to rest over the second row of the locked table.
    const QRect frame = grid->geometry();
    // A row's frame is a top, counted from the table's top edge, and a height, so first + second /
    // 2 is the middle of the second row. The point lies 30 in from the left edge, away from the
    // edge where the grip will sit.
    const auto rows = grid->rowFrames();
    const QPoint over(frame.left() + 30, int(frame.top() + rows[1].first + rows[1].second / 2));
    // Sent to the window rather than to a widget, so that it travels the way a real move does and
    // the page's own tracking of the pointer learns of it.
    QTest::mouseMove(shown.window.windowHandle(), text->viewport()->mapTo(&shown.window, over));
    ASSERT_TRUE(text->pointer().inWindow);
    BlockGutter& gutter = text->blockGutter();
    EXPECT_FALSE(gutter.plus()->isVisible()) << "no handles in a locked page";
    TableControls* controls = TableControls::find(*text);
    // The controls may not have been made at all while the page is locked, and the lookup by name
    // happens just when they exist.
    EXPECT_FALSE(controls &&
                 test::namedChild<TableGrip>(*text->viewport(), QStringLiteral("Open row menu"))->isVisible())
        << "no table controls in a locked page";

    auto* unlock = part<GlassPill>(screen->chrome(), "LockPill")->findChild<QAbstractButton*>(QStringLiteral("unlock"));
    ASSERT_TRUE(unlock);
    unlock->click();
    ASSERT_FALSE(column->settings().locked);
    ASSERT_FALSE(text->isReadOnly());
    // The pointer is not moved again after the unlock; what shows now has to come from the place
    // where it already rests.
    QApplication::processEvents();
    // The table's block has its handles, beside the table's first line.
    ASSERT_TRUE(gutter.hoveredBlockStart());
    // The hovered block is given by where it starts in the text; the table stands there as an
    // attachment, which proves the handles belong to it and not to the line above.
    const auto table = text->blockAttachment(*gutter.hoveredBlockStart());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->kind(), PageBlockAttachment::Kind::table);
    EXPECT_TRUE(gutter.plus()->isVisible());
    EXPECT_TRUE(gutter.grip()->isVisible());
    EXPECT_LT(gutter.grip()->geometry().right(), frame.left());
    // The hovered row's grip sits on the table's left edge at the pointer's height.
    controls = TableControls::find(*text);
    ASSERT_TRUE(controls);
    ASSERT_TRUE(test::namedChild<TableGrip>(*text->viewport(), QStringLiteral("Open row menu"))->isVisible());
    EXPECT_TRUE(test::namedChild<TableGrip>(*text->viewport(), QStringLiteral("Open column menu"))->isVisible());
    EXPECT_TRUE(test::namedChild<TableAddStrip>(*text->viewport(), QStringLiteral("Add row"))->isVisible());
    // The row grip is centred at the pointer's height, since the pointer rests in the middle of
    // the row, and across on the table's left edge. 1.5 allows for rounding to whole points.
    EXPECT_NEAR(
        test::namedChild<TableGrip>(*text->viewport(), QStringLiteral("Open row menu"))->geometry().center().y(),
        over.y(), 1.5);
    EXPECT_NEAR(
        test::namedChild<TableGrip>(*text->viewport(), QStringLiteral("Open row menu"))->geometry().center().x(),
        frame.left(), 1.5);
    shot(shown.window, QStringLiteral("page-unlocked-under-the-pointer"));
}

TEST_F(PageScreenTest, TheColumnFollowsAChangeOfLookWithItsHeightAndHeadings)
{
    // Small text from the page menu: the editor's height and the outline's
    // heading places follow the new look once it is laid out.
    QStringList blocks;
    for (int i = 0; i < 400; ++i) {
        // A heading before every eightieth line, 0, 80, 160, 240 and 320: the five that the
        // comparison below expects.
        if (i % 80 == 0) blocks << heading(1, QStringLiteral("Part %1").arg(i / 80));
        blocks << paragraph(QStringLiteral("Line %1 of a page long enough to run far below the window.").arg(i));
    }
    const Node node = page(QStringLiteral("Long"), QStringLiteral(R"({"type":"doc","content":[)") + blocks.join(u',') +
                                                       QStringLiteral("]}"));
    ShownScreen shown(library(), node, QSize(1000, 700));
    PageColumn* column = shown.screen->column();
    ASSERT_TRUE(test::waitUntil([&] { return shown.screen->settled() && column->editor(); }, std::chrono::seconds(20)));
    PageTextView* text = column->editor();
    const auto toldTops = [&] {
        QList<double> tops;
        for (const PageHeading& h : column->headings()) tops << h.top;
        return tops;
    };
    // Three things have to agree: five headings on both sides, each told top within half a point
    // of the laid-out one, and the editor's height equal to the used text height plus the
    // allowance below it.
    const auto inStep = [&] {
        const QList<double> laid = test::laidOutTops(*text->document(), Block::h1);
        const QList<double> told = toldTops();
        if (laid.size() != 5 || told.size() != 5) return false;
        for (qsizetype i = 0; i < laid.size(); ++i)
            if (std::abs(laid[i] - told[i]) > 0.5) return false;
        const double used = PageEditorView::Coordinator::usedTextHeight(*text->document());
        return std::abs(text->height() - (used + PageEditorView::Coordinator::bottomAllowance)) < 1.5;
    };
    // The height to compare with is taken once the first layout is in step, as an unfinished one
    // could be smaller already.
    ASSERT_TRUE(test::waitUntil(inStep, std::chrono::seconds(20)));
    const int before = text->height();
    // Changed by the page's id and not through the column, so the look has to reach the editor by
    // way of the shared open page.
    OpenPages::shared().toggleSmallText(node.id);
    ASSERT_TRUE(text->look().small);
    // Both conditions are needed. Right after the change the old height and tops may still agree
    // with each other, so being in step alone could pass too early; the smaller height shows that
    // the new look has been laid out.
    EXPECT_TRUE(test::waitUntil([&] { return inStep() && text->height() < before; }, std::chrono::seconds(20)))
        << "editor " << text->height() << " for text of "
        << PageEditorView::Coordinator::usedTextHeight(*text->document());
}

TEST_F(PageScreenTest, TheTitleCommitsOnItsKeysAndAfterAPause)
{
    const Node node = page(QStringLiteral("Plan"), QStringLiteral(R"({"type":"doc","content":[)") +
                                                       paragraph(QStringLiteral("Body text.")) + QStringLiteral("]}"));
    ShownScreen shown(library(), node, QSize(1000, 700));
    PageScreen* screen = shown.screen;
    PageColumn* column = screen->column();
    ASSERT_TRUE(test::waitUntil([&] { return screen->settled() && column->editor(); }));
    PageTitleField* title = column->titleField();
    PageTextView* text = column->editor();
    const auto stored = [&] { return library().node(node.id)->title; };

    // Typing reaches the library once the typing pauses, not at every key.
    title->setFocus();
    title->end(false);
    QTest::keyClicks(title, QStringLiteral(" B"));
    EXPECT_EQ(stored(), u"Plan");
    EXPECT_TRUE(test::waitUntil([&] { return stored() == u"Plan B"; }));

    // Each leaving key commits first; Down, Right at the end and Tab go to
    // the start of the text, Escape lets go.
    struct Case {
        Qt::Key key;
        const char* typed;
        bool intoText;
    };
    // The digits pile up, since each round types at the end of the last title: Plan B1, Plan B12,
    // Plan B123, Plan B1234. No round can pass on what an earlier one stored.
    for (const Case& c : {Case{Qt::Key_Down, "1", true}, Case{Qt::Key_Right, "2", true}, Case{Qt::Key_Tab, "3", true},
                          Case{Qt::Key_Escape, "4", false}}) {
        title->setFocus();
        title->end(false);
        QTest::keyClicks(title, QString::fromLatin1(c.typed));
        const QString typed = title->text();
        QTest::keyClick(title, c.key);
        QApplication::processEvents();
        // Checked without waiting: the key itself has to commit, as the pause that saves plain
        // typing has not gone by.
        EXPECT_EQ(stored(), typed) << c.typed;
        if (c.intoText) {
            EXPECT_TRUE(test::waitUntil([&] { return text->hasFocus(); })) << c.typed;
            EXPECT_EQ(text->textCursor().position(), 0) << c.typed;
        } else {
            EXPECT_FALSE(title->hasFocus());
        }
    }
    // Up on the text's first line comes back to the end of the title.
    text->setFocus();
    // The cursor is a copy; moving it does nothing to the editor until it is set there again.
    QTextCursor start = text->textCursor();
    start.setPosition(0);
    text->setTextCursor(start);
    QTest::keyClick(text, Qt::Key_Up);
    EXPECT_TRUE(test::waitUntil([&] { return title->hasFocus() && title->cursorPosition() == title->text().size(); }));

    // A blank title is stored as the app's name and shows as the placeholder.
    title->selectAll();
    QTest::keyClick(title, Qt::Key_Delete);
    // Three spaces, not an empty field, so the check also covers a title that is blank without
    // being empty.
    QTest::keyClicks(title, QStringLiteral("   "));
    QTest::keyClick(title, Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return stored() == u"Corbelia"; }));
    EXPECT_TRUE(test::waitUntil([&] { return title->text().trimmed().isEmpty(); }));
}

TEST_F(PageScreenTest, TwoColumnsOfAPageShareSettingsAndKeepTheirOwnFindBarsAndDrops)
{
    // Settings go to a file in the test's own folder, so the run neither reads nor changes those
    // of the person at the machine.
    Defaults::shared().useFile(dir.filePath(QStringLiteral("defaults.ini")));
    const Node node = page(QStringLiteral("Trip"), longPage(QString()));
    CanvasModel model(library());
    QWidget window;
    window.resize(1000, 700);
    auto* screen = new PageScreen(node, model, std::nullopt, &window);
    screen->setGeometry(window.rect());
    window.show();
    QWidget paneWindow;
    paneWindow.resize(520, 600);
    // A bare column in a second window, on the same page of the same library. The last value is
    // the callback for when the text is ready, left empty here.
    auto* pane = new PageColumn(library(), {node, false, 13.2, Qt::white, 22, {}}, &paneWindow);
    pane->setGeometry(paneWindow.rect());
    paneWindow.show();
    PageColumn* column = screen->column();
    ASSERT_TRUE(test::waitUntil([&] { return screen->settled() && column->editor() && pane->editor(); }));
    // The id tells two columns of one page apart; the editor carries it too, so that what acts on
    // an editor can tell which column it is in.
    EXPECT_NE(column->columnID(), pane->columnID());
    EXPECT_EQ(column->editor()->columnID, std::optional<QString>(column->columnID()));

    // A cover chosen in one column shows in the other, and one undo takes it back from both.
    column->setCover(QStringLiteral("tone:dusk"));
    EXPECT_TRUE(test::waitUntil([&] { return pane->settings().cover == QStringLiteral("tone:dusk"); }));
    EXPECT_TRUE(shownBand(pane));
    // Undone in the other column than the one that made the change: the page has one history for
    // both.
    pane->editor()->undoSteps().undo();
    EXPECT_TRUE(test::waitUntil([&] { return !column->settings().cover && !pane->settings().cover; }));

    // Find in page shows its bar only in the column it was opened in, top trailing.
    PageFind::shared().open(column->editor());
    ASSERT_TRUE(column->findBar());
    EXPECT_TRUE(column->findBar()->isVisible());
    EXPECT_EQ(column->findBar()->geometry().top(), 66);
    // QRect::right() is left + width - 1, so 1 is added to get the true edge, which lies 13 from
    // the column's.
    EXPECT_EQ(column->findBar()->geometry().right() + 1, column->width() - 13);
    // The other column may not have made a bar at all, which is as good as a hidden one.
    EXPECT_TRUE(!pane->findBar() || !pane->findBar()->isVisible());
    // It grows in over its place, live at once, and is itself once that is done.
    QWidget* arriving = TransitionPlayer::standIn(column->findBar());
    ASSERT_TRUE(arriving);
    EXPECT_EQ(arriving->geometry(), column->findBar()->geometry());
    EXPECT_TRUE(column->findBar()->graphicsEffect());
    EXPECT_TRUE(test::waitUntil([&] { return !TransitionPlayer::standIn(column->findBar()); }));
    EXPECT_FALSE(column->findBar()->graphicsEffect());
    shot(window, QStringLiteral("page-column-find-bar"));
    PageFind::shared().close(false);
    EXPECT_FALSE(column->findBar()->isVisible());
    EXPECT_TRUE(TransitionPlayer::standIn(column->findBar())) << "it sinks away";
    EXPECT_TRUE(test::waitUntil([&] { return !TransitionPlayer::standIn(column->findBar()); }));
    EXPECT_TRUE(
        test::waitUntil([&] { return column->findChildren<QWidget*>(QStringLiteral("TransitionStandIn")).isEmpty(); }));
    // Under reduced motion it only fades.
    setReduceMotionOverride(true);
    const Transition faded = PageFindBar::transition();
    EXPECT_EQ(faded.insertion.scale, 1);
    EXPECT_EQ(faded.removal.scale, 1);
    EXPECT_EQ(faded.insertion.offsetY, 0);
    EXPECT_EQ(faded.removal.offsetY, 0);
    EXPECT_EQ(PageFindBar::transition().removal.fade.seconds, 0.09 * slowMotion());
    setReduceMotionOverride(std::nullopt);
    EXPECT_EQ(PageFindBar::transition().insertion.scale, 0.97);
    EXPECT_EQ(PageFindBar::transition().removal.scale, 0.98);

    // A picture dragged into the margin of the pane goes into the pane's text.
    QTemporaryDir dir;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString file = dir.filePath(QStringLiteral("margin.png"));
    ASSERT_TRUE(picture.save(file));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file)});
    QMimeData nothing;
    nothing.setData(QStringLiteral("application/x-unknown"), "?");
    QWidget* margin = scrollOf(pane)->viewport();
    // 4 in from the left edge lies in the margin beside the text, so the drag is handled by the
    // scroll's viewport and not by the editor.
    const QPointF beside(4, 200);
    // Sends what a real drag sends, an enter and then a move or a drop, and gives back the action
    // the pane agreed to. An event that was not accepted counts as no action, whatever its drop
    // action says.
    auto drag = [&](QEvent::Type type, QMimeData& data) {
        // Moves and drops go where the drag entered.
        QDragEnterEvent enter(beside.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(margin, &enter);
        if (type == QEvent::Drop) {
            QDropEvent event(beside, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(margin, &event);
            return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
        }
        QDragMoveEvent event(beside.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(margin, &event);
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    };
    EXPECT_EQ(drag(QEvent::DragMove, nothing), Qt::IgnoreAction) << "nothing the page reads";
    EXPECT_FALSE(pane->editor()->drops().dropLine()->isVisible());
    // The drag offers copy and move; the page takes a file as a copy, so the file stays where it
    // came from.
    EXPECT_EQ(drag(QEvent::DragMove, files), Qt::CopyAction);
    EXPECT_TRUE(pane->editor()->drops().dropLine()->isVisible());
    EXPECT_FALSE(column->editor()->drops().dropLine()->isVisible()) << "only in the column under the pointer";
    QDragLeaveEvent leave;
    QApplication::sendEvent(margin, &leave);
    EXPECT_FALSE(pane->editor()->drops().dropLine()->isVisible());
    EXPECT_EQ(drag(QEvent::Drop, nothing), Qt::IgnoreAction) << "a drop that inserts nothing is refused";
    // An embedded picture is one object replacement character in the text, so counting that
    // character counts pictures.
    const auto images = [&] { return pane->editor()->pageText().string().count(QChar(0xFFFC)); };
    EXPECT_EQ(images(), 0);
    EXPECT_EQ(drag(QEvent::Drop, files), Qt::CopyAction);
    // The drop is accepted at once while the picture may be put in later, so its arrival is waited
    // for. One file, one picture.
    EXPECT_TRUE(test::waitUntil([&] { return images() == 1; }));
    // A page that reads only takes nothing.
    pane->editor()->setReading(true);
    EXPECT_EQ(drag(QEvent::DragMove, files), Qt::IgnoreAction);
    EXPECT_EQ(drag(QEvent::Drop, files), Qt::IgnoreAction);
    pane->editor()->setReading(false);
}

TEST_F(PageScreenTest, TheToolsPillHoldsSearchReferencesAndPageOptions)
{
    const Node node = page(QStringLiteral("Tools"), longPage(QString()));
    // A provider made for the test: it notes the anchor it is given and returns a plain widget,
    // found later by its object name.
    struct References final : ReferencesButton {
        std::optional<QRectF> anchored;
        QWidget* make(std::function<QRectF()> anchor) override
        {
            auto* button = new QWidget;
            button->setObjectName(QStringLiteral("references"));
            button->setFixedSize(36, 32);
            // The anchor is called while the button is still being made, so it has to work before
            // the pill holds the button.
            anchored = anchor();
            return button;
        }
    } made;
    // The provider is registered while this object lives, and the object is optional so that the
    // test can end the registration early.
    std::optional<ScopedProvider<ReferencesButton>> references{std::in_place, &made};
    CanvasModel model(library());
    QWidget window;
    window.resize(1000, 700);
    auto* screen = new PageScreen(node, model, std::nullopt, &window);
    screen->setGeometry(window.rect());
    window.show();
    // Ended right after the screen is built: the button made by then has to stay, without the
    // provider being there any longer.
    references.reset();
    QWidget* search = part<GlassPill>(screen->chrome(), "PageToolsPill")->findChild<QWidget*>(QStringLiteral("search"));
    QWidget* button =
        part<GlassPill>(screen->chrome(), "PageToolsPill")->findChild<QWidget*>(QStringLiteral("references"));
    QWidget* options =
        part<GlassPill>(screen->chrome(), "PageToolsPill")->findChild<QWidget*>(QStringLiteral("pageOptions"));
    ASSERT_TRUE(search && button && options);
    ASSERT_TRUE(test::waitUntil([&] { return button->isVisible(); }));
    EXPECT_LT(search->geometry().left(), button->geometry().left());
    EXPECT_LT(button->geometry().left(), options->geometry().left());
    EXPECT_TRUE(made.anchored);
}

TEST_F(PageScreenTest, CoverPickerOffersTheTonesAndAnUpload)
{
    std::optional<QString> picked;
    QWidget panel;
    darkPanel(panel, QSize(284, 220));
    // The pick is kept in an optional, so that no pick can be told from an empty value. The second
    // function gives the folder for uploads when it is asked for.
    auto* picker = new CoverPicker([&](const QString& value) { picked = value; },
                                   [this] { return CoverStore::folder(library().dataDir()); }, &panel);
    picker->setGeometry(12, 12, 260, picker->sizeHint().height());
    panel.show();
    shot(panel, QStringLiteral("cover-picker"));
    // Seven buttons a reader hears by what they give, in reading order.
    QStringList names;
    for (QAbstractButton* choice : picker->choices()) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(choice);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->role(), QAccessible::Button);
        EXPECT_FALSE(element->state().checkable) << "a swatch picks, it does not toggle";
        ASSERT_TRUE(element->actionInterface());
        EXPECT_TRUE(element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        names << element->text(QAccessible::Name);
    }
    EXPECT_EQ(names, (QStringList{"Sand cover", "Sky cover", "Mint cover", "Dusk cover", "Rose cover", "Graphite cover",
                                  "Upload a picture"}));
    // A click on the first swatch picks its tone, shrinking it while held.
    QAbstractButton* sand = picker->choices().front();
    // Press and release are sent apart, so that the held state can be checked between them. The
    // target is the scale the button is heading for, so the animation need not have finished.
    QTest::mousePress(sand, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(sand->findChild<PressStyle*>()->target(), PressStyle::pressedScale);
    QTest::mouseRelease(sand, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(picked, QStringLiteral("tone:sand"));
    // The pointer moved from one swatch straight onto the next rings that
    // one alone.
    const auto ringed = [&](int index) {
        // The ring is read from the picture: a pixel in the middle of the top edge, one row in, is
        // nearly white, over 235 of 255 in lightness, when the swatch is ringed.
        QAbstractButton* choice = picker->choices()[index];
        const QImage drawn = choice->grab().toImage();
        const QColor edge = drawn.pixelColor(drawn.width() / 2, 1);
        return edge.lightness() > 235;
    };
    QTest::mouseMove(picker->choices()[1], QPoint(20, 20));
    QTest::mouseMove(picker->choices()[2], QPoint(20, 20));
    EXPECT_TRUE(test::waitUntil([&] { return ringed(2); }));
    EXPECT_FALSE(ringed(1));

    // An upload that is no picture says so and picks nothing.
    const QString bad = dir.path() + QStringLiteral("/words.png");
    // The name ends in .png but the bytes are words, so the refusal has to come from reading the
    // file and not from its name.
    test::writeFile(bad, "not a picture");
    picked.reset();
    picker->upload(bad);
    ASSERT_TRUE(test::waitUntil([] { return Toasts::shared().latest() != nullptr; }));
    EXPECT_EQ(Toasts::shared().latest()->title, QStringLiteral("Couldn\u2019t use \u201Cwords.png\u201D as a cover"));
    EXPECT_FALSE(picked);
}

// From "Change cover", the keys open the picker onto its first swatch, walk
// it with Tab and the arrows, pick with Space or Return and give the
// keyboard back to "Change cover" as the menu closes, also on Escape.
TEST_F(PageScreenTest, TheCoverPickerIsWalkedAndPressedFromTheKeyboard)
{
    const Node node = page(QStringLiteral("Tones"), longPage(QStringLiteral("tone:sky")));
    ShownScreen shown(library(), node, QSize(1280, 820));
    new MenuLayer(&shown.window);
    PageColumn* column = shown.screen->column();
    ASSERT_TRUE(test::waitUntil([&] { return shown.screen->settled() && shownBand(column); }));
    // Looked up at each use, so the test holds no pointer to a band over a change of cover. It is
    // null while no band shows.
    const auto changeButton = [&] {
        PageCoverBand* band = shownBand(column);
        return band ? band->findChild<QAbstractButton*>(QStringLiteral("changeCover")) : nullptr;
    };
    ASSERT_TRUE(changeButton());
    const QString menu = QStringLiteral("cover:") + node.id;
    const auto focused = [] {
        QWidget* w = QApplication::focusWidget();
        return w ? w->accessibleName() : QString();
    };
    // The key goes to whatever holds the keyboard, so a walk really follows the focus. The ASSERT
    // leaves just this lambda, not the test.
    const auto key = [](int code, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* to = QApplication::focusWidget();
        ASSERT_TRUE(to);
        QTest::keyClick(to, Qt::Key(code), mods);
    };
    const auto openByKeys = [&] {
        // The focus is given for the Tab reason, as when a person tabs to the button; opened with
        // Space from there, the menu moves the keyboard to its first swatch, while a mouse click
        // leaves it.
        changeButton()->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        ASSERT_TRUE(MenuCenter::shared().isOpen(menu));
        ASSERT_TRUE(test::waitUntil([&] { return focused() == u"Sand cover"; })) << focused().toStdString();
    };
    // The swatches lie three to a row: Sand, Sky, Mint, then Dusk, Rose, Graphite, with the upload
    // below. So Down goes from Sky, at 1, to Rose, at 4, and Up from the upload lands on Dusk, the
    // start of the last row. Tab wraps round both ends, while Left and Up stop at the start.
    const struct {
        const char* name;
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
        QString lands;
    } walks[] = {
        {"Tab", {{Qt::Key_Tab, {}}, {Qt::Key_Tab, {}}}, "Mint cover"},
        {"Shift+Tab round the end", {{Qt::Key_Backtab, Qt::ShiftModifier}}, "Upload a picture"},
        {"Tab round the end", {{Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Tab, {}}}, "Sand cover"},
        {"Right", {{Qt::Key_Right, {}}}, "Sky cover"},
        {"Left at the start", {{Qt::Key_Left, {}}}, "Sand cover"},
        {"Down a row", {{Qt::Key_Right, {}}, {Qt::Key_Down, {}}}, "Rose cover"},
        {"Down to the upload", {{Qt::Key_Down, {}}, {Qt::Key_Down, {}}}, "Upload a picture"},
        {"Up from the upload", {{Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Up, {}}}, "Dusk cover"},
        {"Up at the top", {{Qt::Key_Up, {}}}, "Sand cover"},
    };
    for (const auto& w : walks) {
        SCOPED_TRACE(w.name);
        openByKeys();
        for (const auto& [code, mods] : w.keys) key(code, mods);
        EXPECT_EQ(focused(), w.lands);
        EXPECT_TRUE(MenuCenter::shared().isOpen(menu)) << "walking picks nothing";
        EXPECT_EQ(column->settings().cover, QStringLiteral("tone:sky"));
        key(Qt::Key_Escape);
        EXPECT_FALSE(MenuCenter::shared().isOpen(menu));
        EXPECT_TRUE(test::waitUntil([&] { return changeButton()->hasFocus(); })) << "Escape gives the keyboard back";
    }
    const struct {
        const char* name;
        int press;
        QString cover;
    } picks[] = {{"Space", Qt::Key_Space, "tone:mint"}, {"Return", Qt::Key_Return, "tone:dusk"}};
    // Two steps right of Sand is Mint, three is Dusk. The second pick thus also shows that Right
    // goes on from the end of the first row to the start of the next.
    int steps = 2;
    for (const auto& p : picks) {
        SCOPED_TRACE(p.name);
        openByKeys();
        for (int i = 0; i < steps; ++i) key(Qt::Key_Right);
        ++steps;
        key(p.press);
        EXPECT_TRUE(test::waitUntil([&] { return column->settings().cover == p.cover; }))
            << column->settings().cover.value_or(QString()).toStdString();
        EXPECT_FALSE(MenuCenter::shared().isOpen(menu)) << "a pick closes the menu";
        EXPECT_TRUE(test::waitUntil([&] { return changeButton() && changeButton()->hasFocus(); }))
            << "and gives the keyboard back";
    }
}

TEST_F(PageScreenTest, TrailIconRowAndMenuReadTheLibraryTheyAreGiven)
{
    // A second library, held in memory, beside the shared one: nothing of it
    // is in the shared library, so a view that read that one would show none.
    Library own(dir.path());
    // The nodes are made by hand and put in under ids of their own, which the check below confirms
    // to be unknown to the shared library, at least for the page.
    Node trips;
    trips.id = QStringLiteral("own-trips");
    trips.kind = NodeKind::folder;
    trips.title = QStringLiteral("Trips");
    Node lisbon;
    lisbon.id = QStringLiteral("own-lisbon");
    lisbon.kind = NodeKind::page;
    lisbon.title = QStringLiteral("Lisbon");
    lisbon.parentID = trips.id;
    lisbon.icon = QStringLiteral("🌲");
    own.setNode(trips);
    own.setNode(lisbon);
    ASSERT_FALSE(library().node(lisbon.id));

    QWidget window;
    window.resize(900, 120);
    CanvasModel ownModel(own);
    auto* trail = new ItemTrail(
        ownModel, lisbon, [](const QString&) {}, &window);
    auto* row = new PageIconRow(own, lisbon, &window);
    row->setGeometry(0, 50, 600, 62);
    window.show();
    EXPECT_EQ(trail->shownTitles(), (QStringList{"Trips", "Lisbon"}));
    EXPECT_EQ(row->icon(), QStringLiteral("🌲"));

    // They follow that library's changes.
    Node renamed = lisbon;
    renamed.title = QStringLiteral("Porto");
    renamed.icon = QStringLiteral("airplane");
    // Same id, new values: setting the node again replaces it, and the views are checked straight
    // after, with no waiting.
    own.setNode(renamed);
    EXPECT_EQ(trail->shownTitles(), (QStringList{"Trips", "Porto"}));
    EXPECT_EQ(row->icon(), QStringLiteral("airplane"));

    // The page menu names the page as the library it was opened for has it.
    PageMenu& menu = PageMenu::shared();
    // The node passed in is the old copy, still titled Lisbon. The menu says Porto, so it looks
    // the page up by its id instead of using the copy.
    menu.open(own, lisbon, QRectF(10, 10, 32, 32));
    EXPECT_EQ(menu.title(), QStringLiteral("Porto"));
    EXPECT_EQ(menu.node()->title, QStringLiteral("Porto"));
    MenuCenter::shared().close();
}

TEST(ItemTrailFolding, MiddleLevelsFoldFirstAndTheItemStaysLast)
{
    // Widths are measured with the trail's own function, so the cases hold with whatever font the
    // machine has.
    const auto w = [](const QString& t, bool last) { return ItemTrail::crumbWidth(t, last); };
    const QStringList two{QStringLiteral("Work"), QStringLiteral("Plan")};
    const double twoWide = w(two[0], false) + 8.8 + w(two[1], true);
    const QStringList four{QStringLiteral("Work"), QStringLiteral("Clients"), QStringLiteral("Acme"), QStringLiteral("Plan")};
    double all = 3 * 8.8;
    for (int i = 0; i < 4; ++i) all += w(four[i], i == 3);
    const double fold = ItemTrail::crumbWidth(QStringLiteral("…"), false);
    // With one level folded there are still four pieces, the fold taking the place of the second,
    // and so three gaps; with two folded, three pieces and two gaps. The fold is as wide as a
    // crumb that says just the ellipsis.
    const double oneFolded = w(four[0], false) + fold + w(four[2], false) + w(four[3], true) + 3 * 8.8;
    const double twoFolded = w(four[0], false) + fold + w(four[3], true) + 2 * 8.8;
    struct Case {
        const char* name;
        QStringList titles;
        double width;
        std::pair<int, int> hidden;
    };
    // The hidden range counts levels from 0 and includes both ends; -1, -1 hides nothing. Several
    // cases come in pairs, at a width that just fits and one point below it, which pins down where
    // the fold begins.
    const std::vector<Case> cases{
        {"one crumb", {QStringLiteral("Plan")}, 10, {-1, -1}},
        {"two that fit", two, twoWide, {-1, -1}},
        {"two that do not", two, twoWide - 1, {0, 0}},
        {"four that fit", four, all, {-1, -1}},
        {"the level below the top goes first", four, all - 1, {1, 1}},
        {"then the next", four, oneFolded - 1, {1, 2}},
        {"the top, the fold and the item", four, twoFolded, {1, 2}},
        {"only the item", four, w(four[0], false) + fold + 2 * 8.8 + 52.8 - 1, {0, 2}},
        {"no width", four, 0, {-1, -1}},
    };
    // Before the top level goes too, the item may shrink to 52.8: the case that leaves only the
    // item is the top, the fold, two gaps and that least width, less 1, and so the top joins the
    // fold, 0 to 2. A width of 0 folds nothing.
    for (const Case& c : cases) EXPECT_EQ(ItemTrail::hiddenRange(c.titles, c.width), c.hidden) << c.name;
    // A long title counts at its cap: 198 for a folder, 352 for the item.
    EXPECT_EQ(w(QString(80, u'W'), false), 198);
    EXPECT_EQ(w(QString(80, u'W'), true), 352);
    EXPECT_EQ(w(QString(), false), 52.8);
}

TEST_F(PageScreenTest, TheTrailsOwnCrumbRenamesInPlaceAndLongFoldersShowWhole)
{
    // The folder's name is long enough to pass the 198 cap of a folder crumb, which is what gives
    // the crumb its tooltip.
    const Node folder = *library().newNode(NodeKind::folder, QStringLiteral("A folder whose name runs on far past the crumb"),
                                           std::nullopt, {0, 0});
    const Node node = *library().newNode(NodeKind::page, QStringLiteral("Plan"), folder.id, {0, 0});
    CanvasModel model(library());
    QWidget window;
    window.resize(1200, 80);
    auto* trail = new ItemTrail(model, node, [](const QString&) {}, &window);
    // Without a header around it the trail has to be told its room. 1100 holds the folder beside
    // the page, 120 does not.
    trail->setRoom(1100);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(trail->shownTitles(), (QStringList{folder.title, QStringLiteral("Plan")}));
    // Beside its folder the item's crumb is the small one (32 design
    // points, 35 on screen); alone, the large one (40, 44 on screen).
    ASSERT_TRUE(trail->titleCrumb());
    EXPECT_EQ(trail->titleCrumb()->sizeHint().height(), 35);
    QAbstractButton* ancestor = nullptr;
    // Found by its accessible name, which is the whole title even where the crumb has no room for
    // it.
    for (QAbstractButton* b : trail->findChildren<QAbstractButton*>())
        if (b->accessibleName() == folder.title) ancestor = b;
    ASSERT_TRUE(ancestor);
    const auto* tip = ancestor->findChild<TooltipAttachment*>();
    ASSERT_TRUE(tip) << "a folder name past 198 points has its tooltip";
    EXPECT_EQ(tip->label(), folder.title);
    trail->setRoom(120);
    QApplication::processEvents();
    // The titles shown leave out what is folded; the item alone is left, and it then takes the
    // large crumb, 44 high.
    EXPECT_EQ(trail->shownTitles(), QStringList{QStringLiteral("Plan")});
    ASSERT_TRUE(trail->titleCrumb());
    EXPECT_EQ(trail->titleCrumb()->sizeHint().height(), 44);
    shot(window, QStringLiteral("item-trail-alone"));
    // A click on it opens the field; Return renames the page.
    trail->setRoom(1100);
    QApplication::processEvents();
    CrumbTitle* own = trail->titleCrumb();
    ASSERT_TRUE(own);
    own->startEditing();
    ASSERT_TRUE(own->field());
    own->field()->selectAll();
    QTest::keyClicks(own->field(), QStringLiteral("Roadmap"));
    QTest::keyClick(own->field(), Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return library().node(node.id)->title == u"Roadmap"; }));
    EXPECT_TRUE(test::waitUntil([&] { return trail->shownTitles().value(1) == u"Roadmap"; }));
}

TEST_F(PageScreenTest, ScreenTrailGivesRoomToTheSpacePillAndDropsHomeBeforeBack)
{
    const Node node = page(QStringLiteral("Notes"), longPage(QString()));
    CanvasModel model(library());
    QWidget window;
    window.resize(900, 80);
    auto* trail = new ScreenTrail(
        node, model, [] {}, [] {}, [](const QString&) {}, &window);
    window.show();
    SpacePill* pill = trail->spacePill();
    // The plan needs the pill's width, a gap of 8.8, 52.8 for each button, and something to spare:
    // 165 to show Home as well, 88 to show Back. The cases take 166 and 164, then 89 and 87.
    struct Case {
        double room;
        bool home, back;
    };
    // The pill's own width counts from the layout after it was measured.
    const double w = pill->width();
    // (A point off each threshold: the sums are not exact in binary.)
    for (const Case& c : std::vector<Case>{{std::numeric_limits<double>::infinity(), true, true},
                                           {w + 8.8 + 105.6 + 166, true, true},
                                           {w + 8.8 + 105.6 + 164, false, true},
                                           {w + 8.8 + 52.8 + 89, false, true},
                                           {w + 8.8 + 52.8 + 87, false, false}}) {
        trail->setRoom(c.room);
        QApplication::processEvents();
        EXPECT_EQ(trail->plan().home, c.home) << c.room;
        EXPECT_EQ(trail->plan().back, c.back) << c.room;
        // The widget's plan has to be the pure one for the same numbers, so the arithmetic tested
        // by itself holds here too.
        EXPECT_EQ(trail->plan().pillRoom, ScreenTrailPlan::of(c.room, w).pillRoom) << c.room;
        EXPECT_EQ(pill->width(), w) << "a short name needs less than its room";
    }
    // A room too small for the name shortens the pill.
    trail->setRoom(60);
    EXPECT_LT(pill->width(), w);
    // With 60 the plan leaves the pill 60 - 8.8 = 51.2 for its name, and 17.6 and 13.2 are added
    // around it: at most 82 in all. A smaller room could leave less than nothing, hence the 0.
    EXPECT_LE(pill->width(), std::ceil(17.6 + std::max(0.0, ScreenTrailPlan::of(60, w).pillRoom) + 13.2));
    trail->setRoom(std::numeric_limits<double>::infinity());
    QApplication::processEvents();
    shot(window, QStringLiteral("page-screen-trail"));
}

TEST_F(PageScreenTest, IconPickerSearchesEmojiAndSetsOrRemovesTheIcon)
{
    Defaults::shared().useFile(dir.filePath(QStringLiteral("defaults.ini")));
    // The settings file is new, so this one emoji is the whole of the recent list and the first
    // section can be checked exactly.
    PageEmoji::noteRecent(QStringLiteral("🌲"));
    const Node node = page(QStringLiteral("Garden"), longPage(QString()));
    std::vector<std::optional<QString>> picks;
    QWidget panel;
    darkPanel(panel, QSize(344, 500));
    auto* picker = new IconPickerView(
        QStringLiteral("🌲"), [&](const std::optional<QString>& v) { picks.push_back(v); }, IconPickerView::Tab::emoji,
        &panel);
    picker->setGeometry(12, 12, 320, picker->sizeHint().height());
    panel.show();
    // Recent first, then the eight groups, with their headers.
    ASSERT_EQ(picker->sections().size(), 9u);
    EXPECT_EQ(picker->sections().front().id, u"Recent");
    EXPECT_EQ(picker->sections().front().emoji, QStringList{QStringLiteral("🌲")});
    shot(panel, QStringLiteral("icon-picker-emoji"));

    // A search is one headerless list; Return picks its first emoji.
    picker->field()->setText(QStringLiteral("  EVERGREEN "));
    // The spaces and capitals in the query are there to be ignored. The list is ready as soon as
    // the text is set, without a wait.
    ASSERT_EQ(picker->sections().size(), 1u);
    EXPECT_EQ(picker->sections().front().emoji, QStringList{QStringLiteral("🌲")});
    picker->field()->setText(QStringLiteral("face"));
    EXPECT_GT(picker->sections().front().emoji.size(), 20);
    shot(panel, QStringLiteral("icon-picker-search"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(picker->field(), &enter);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks.back(), picker->sections().front().emoji.front());
    // A search with no finds still has its one section, with an empty list, so the first section
    // may be read here.
    picker->field()->setText(QStringLiteral("qxq"));
    EXPECT_TRUE(picker->sections().front().emoji.isEmpty());
    shot(panel, QStringLiteral("icon-picker-empty"));

    // The icon row follows the library's icon.
    PageIconRow row(library(), node);
    row.resize(600, 62);
    EXPECT_EQ(row.icon(), std::nullopt);
    // A page without an icon offers to add one while its header is hovered, so a resting page
    // stays plain.
    EXPECT_FALSE(row.addShown());
    row.setHeaderHovered(true);
    EXPECT_TRUE(row.addShown());
    library().setIcon(node.id, QStringLiteral("🌲"));
    EXPECT_EQ(row.icon(), QStringLiteral("🌲"));
    // A name that is neither an emoji nor a known symbol counts as no icon, so the row draws
    // nothing odd for it.
    library().setIcon(node.id, QStringLiteral("no such thing"));
    EXPECT_EQ(row.icon(), std::nullopt);
}

TEST_F(PageScreenTest, IconPickerOffersTheNamedSymbolsOnItsIconsTab)
{
    using Tab = IconPickerView::Tab;
    struct Opening {
        std::optional<QString> icon;
        Tab tab;
    };
    // Both Plane and airplane open the icons, so names of either form are known as symbols.
    // Whatever is no symbol, the unknown name and the missing icon included, opens the emoji.
    for (const Opening& o : std::vector<Opening>{{QStringLiteral("Plane"), Tab::icons},
                                                 {QStringLiteral("airplane"), Tab::icons},
                                                 {QStringLiteral("🌲"), Tab::emoji},
                                                 {QStringLiteral("no such thing"), Tab::emoji},
                                                 {std::nullopt, Tab::emoji}})
        EXPECT_EQ(IconPickerView::initialTab(o.icon), o.tab) << o.icon.value_or(QStringLiteral("none")).toStdString();

    Defaults::shared().useFile(dir.filePath(QStringLiteral("defaults.ini")));
    const Node node = page(QStringLiteral("Trip"), longPage(QString()));
    std::vector<std::optional<QString>> picks;
    QWidget panel;
    darkPanel(panel, QSize(344, 500));
    auto* picker = new IconPickerView(
        QStringLiteral("Plane"), [&](const std::optional<QString>& v) { picks.push_back(v); },
        IconPickerView::initialTab(QStringLiteral("Plane")), &panel);
    picker->setGeometry(12, 12, 320, picker->sizeHint().height());
    panel.show();
    EXPECT_EQ(picker->tab(), Tab::icons);
    // 257 is the full count of cells with an empty search; it has to be changed along with the
    // list of symbols.
    EXPECT_EQ(readCells(*picker).names.size(), 257);
    EXPECT_EQ(readCells(*picker).selected, QStringList{QStringLiteral("Plane")}) << "the page's icon";
    EXPECT_TRUE(picker->sections().empty());
    EXPECT_EQ(picker->field()->placeholderText(), u"Search icons");
    EXPECT_EQ(picker->field()->accessibleName(), u"Search icons");
    auto* iconsTab = picker->findChild<QAbstractButton*>(QStringLiteral("IconsTab"));
    auto* emojiTab = picker->findChild<QAbstractButton*>(QStringLiteral("EmojiTab"));
    ASSERT_TRUE(iconsTab && emojiTab);
    EXPECT_TRUE(iconsTab->isChecked());
    EXPECT_FALSE(emojiTab->isChecked());
    shot(panel, QStringLiteral("icon-picker-icons"));

    // Labels name the symbols in words.
    EXPECT_EQ(IconPickerView::cellLabel(QStringLiteral("AlarmClock")), u"Alarm Clock");
    // A space goes in before a capital inside the name, and before a digit that follows a letter.
    EXPECT_EQ(IconPickerView::cellLabel(QStringLiteral("Anchor2")), u"Anchor 2");

    picker->field()->setText(QStringLiteral("  PLANE "));
    // Names that hold the word come first. Earth and Rocket do not hold it, so the search goes by
    // more than the name shown; the order is part of the check.
    EXPECT_EQ(readCells(*picker).names,
              (QStringList{QStringLiteral("Plane"), QStringLiteral("Plane Takeoff"), QStringLiteral("Plane Landing"),
                           QStringLiteral("Earth"), QStringLiteral("Rocket")}));
    shot(panel, QStringLiteral("icon-picker-icons-search"));
    // Switching tabs keeps the query; each tab lists only its own cells.
    emojiTab->click();
    EXPECT_EQ(picker->tab(), Tab::emoji);
    EXPECT_EQ(picker->field()->text(), u"  PLANE ");
    EXPECT_FALSE(readCells(*picker).names.contains(QStringLiteral("Plane Takeoff")));
    EXPECT_EQ(picker->field()->placeholderText(), u"Search emoji");
    iconsTab->click();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(picker->field(), &enter);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks.back(), QStringLiteral("Plane"));

    // A screen reader presses a cell as a click would.
    QAccessibleInterface* earth = readCells(*picker).named(QStringLiteral("Earth"));
    ASSERT_TRUE(earth && earth->actionInterface());
    earth->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks.back(), QStringLiteral("Earth"));

    picker->field()->setText(QStringLiteral("qxq"));
    EXPECT_TRUE(readCells(*picker).names.isEmpty());
    shot(panel, QStringLiteral("icon-picker-icons-empty"));
    QApplication::sendEvent(picker->field(), &enter);
    EXPECT_EQ(picks.size(), 2u) << "Return with nothing listed picks nothing";

    // A symbol icon shows on the page and is not noted among the recent emoji.
    library().setIcon(node.id, QStringLiteral("Plane"));
    PageIconRow row(library(), node);
    row.resize(600, 62);
    EXPECT_EQ(row.icon(), QStringLiteral("Plane"));
    // Asked to note a symbol, the recent list has to leave it out, or it would turn up among the
    // emoji.
    PageEmoji::noteRecent(QStringLiteral("Plane"));
    EXPECT_FALSE(PageEmoji::recent().contains(QStringLiteral("Plane")));
}

// The page is read off the main thread: until it has been, the text's slot
// is blank and nothing is ready; then the text shows in full, at least as
// tall as the viewport below it, and the host hears once that it is ready.
TEST_F(PageScreenTest, TheTextsSlotStaysBlankUntilThePageIsReadThenTheHostHears)
{
    const Node node = page(QStringLiteral("Trip"), longPage(QString()));
    QWidget window;
    window.resize(900, 700);
    int ready = 0;
    // The last value of the column's settings is called when the text is ready; counting the calls
    // shows both that it comes and that it comes once.
    auto* column = new PageColumn(library(), {node, false, 13.2, Qt::white, 22, [&] { ++ready; }}, &window);
    column->setGeometry(window.rect());
    window.show();
    // Checked right after the window shows, before the test waits for anything: the read cannot
    // have been handed back yet.
    EXPECT_TRUE(column->preparing());
    EXPECT_FALSE(column->editor()->isVisible()) << "a blank slot while the page is read";
    EXPECT_EQ(ready, 0);
    ASSERT_TRUE(test::waitUntil([&] { return !column->preparing(); }));
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(column->editor()->isVisible());
    EXPECT_TRUE(column->editor()->toPlainText().contains(QStringLiteral("Camp by the lake")));
    const int viewport = scrollOf(column)->viewport()->height();
    // However short the text, the editor fills the view below its top; the 1 allows for rounding.
    EXPECT_GE(column->editor()->height(), viewport - column->editorTop() - 1);
    // A second call would come late if at all, so events run for another 50 ms before the count is
    // read again.
    QTest::qWait(50);
    EXPECT_EQ(ready, 1) << "one load, one call";
}

TEST_F(PageScreenTest, APageThatDoesNotReadOpensReadOnlyAndIsNeverWrittenOver)
{
    struct Case {
        const char* name;
        QString stored;
        PageTrouble trouble;
    };
    // Each document fails in its own way: the first is cut off in the middle, the second has an
    // object where the list of blocks belongs, the third is well-formed JSON nested 5,000 quotes
    // deep, with 5,001 endings since the page itself needs one too. The last is one paragraph of
    // 20 x 1024 x 1024 letters, which is well formed but too large.
    const Case cases[] = {
        {"malformed", QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph")"), PageTrouble::unreadable},
        {"wrong types", QStringLiteral(R"({"type":"doc","content":{"type":"paragraph"}})"), PageTrouble::unreadable},
        {"nested too deep", QStringLiteral(R"({"type":"doc","content":[)") +
                                QStringLiteral(R"({"type":"blockquote","content":[)").repeated(5'000) + paragraph("deep") +
                                QStringLiteral("]}").repeated(5'001),
         PageTrouble::unreadable},
        // One paragraph far past what a line layout takes.
        {"too large", QStringLiteral(R"({"type":"doc","content":[)") + paragraph(QString(20 * 1024 * 1024, u'w')) + "]}",
         PageTrouble::tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Node node = page(QStringLiteral("Damaged"), c.stored);
        // The library keeps the damaged text to the letter; the last check compares with the same
        // string, so it means something only if this holds.
        ASSERT_EQ(library().pageDoc(node.id), c.stored);
        CanvasModel model(library());
        QWidget window;
        window.resize(1100, 760);
        auto* screen = new PageScreen(node, model, std::nullopt, &window);
        screen->setGeometry(window.rect());
        PageColumn* column = screen->column();
        EXPECT_TRUE(column->preparing()) << "read off the main thread: nothing yet";
        window.show();
        ASSERT_TRUE(test::waitUntil([&] { return !column->preparing() && screen->settled(); }));
        ASSERT_TRUE(column->troubled());
        // The sentence on the page depends on the kind of trouble, so finding this label also
        // proves that the right kind was told.
        QLabel* note = test::shownLabel(*column, PageTroubles::sentence(c.trouble));
        ASSERT_TRUE(note);
        EXPECT_GE(column->editorTop(), note->geometry().bottom())
            << "the page's text sits below it";
        PageTextView* editor = column->editor();
        EXPECT_TRUE(editor->reading());
        // An empty Qt document counts 1 character, its closing paragraph mark, so at most 2 means
        // no text of the page is shown.
        EXPECT_LE(editor->document()->characterCount(), 2) << "opens empty";
        shot(window, QStringLiteral("page-trouble-") + QString::fromLatin1(c.name).replace(u' ', u'-'));
        // The first keystrokes change nothing, and closing the page, which
        // writes a pending save at once, writes nothing over it.
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("typed"));
        QTest::keyClick(editor, Qt::Key_Backspace);
        EXPECT_LE(editor->document()->characterCount(), 2);
        QTest::keyClicks(column->titleField(), QStringLiteral(" page"));
        QTest::keyClick(column->titleField(), Qt::Key_Return);
        // Deleted by hand, before its window, because closing is what writes a pending save. The
        // window lets go of a child that is deleted first.
        delete screen;
        // The writes may still be under way; without this wait the comparison could pass before a
        // wrong one lands.
        library().waitForPageWrites();
        EXPECT_EQ(library().pageDoc(node.id), c.stored);
    }
}

} // namespace
} // namespace corbelia
