// The pointer over page text: the cursor it shows, the overlay over the
// mention chip under it (click, drag and move, the chip's menu), the link
// entries of the context menu, spelling guesses, the check box pop and the
// block under the caret.

#include "pages/PageInteriorSupport.h"

#include "interface/CaretFit.h"
#include "interface/MenuCenter.h"
#include "interface/WindowServices.h"
#include "interface/MenuEntry.h"
#include "library/Library.h"
#include "pages/editor/CheckPop.h"
#include "pages/tools/PageSpelling.h"
#include "pages/document/MentionAttachment.h"
#include "pages/editor/MentionHover.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/editor/PageChipControl.h"
#include "pages/editor/PageChips.h"
#include "pages/document/PageStyle.h"
#include "pages/tools/PageContextMenu.h"
#include "pages/editor/PagePointer.h"
#include "pages/editor/PageUndoSteps.h"
#include "pages/editor/PageClicks.h"
#include "pages/tables/LiveTableView.h"
#include "pages/blocks/PageBlockViews.h"
#include "pages/document/PageTable.h"
#include "platform/SpellCheck.h"
#include "onboarding/WelcomePage.h"
#include "pages/document/PageMarkdown.h"

#include "support/PinnedMotion.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QDir>
#include <QJsonDocument>
#include <QTextLayout>
#include <QScrollBar>
#include <QImage>
#include <QMimeData>
#include <QVBoxLayout>
#include "support/Scoped.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// Builds the JSON of one mention node. The id goes into the text unescaped, so it has to be free
// of quotes and backslashes. The label stays "Chip" whatever the item is called, so a test that
// reads "Beta plan" proves the title came from the item and not from the page's JSON.
QString mention(const char* id) {
    return QStringLiteral(R"({"type":"mention","attrs":{"id":")") + QString::fromLatin1(id) +
           QStringLiteral(R"(","label":"Chip"}})");
}

// One paragraph with a chip at index 4: "see " fills 0 to 3, the chip takes one character, and "
// and more text" runs from 5 to 18. Tests below rely on that 4, and on 4 past the paragraph's
// start for later lines.
QString chipLine(const char* id) {
    return QStringLiteral(R"({"type":"paragraph","content":[{"type":"text","text":"see "},)") + mention(id) +
           QStringLiteral(R"(,{"type":"text","text":" and more text"}]})");
}

// One paragraph whose first 11 characters, "a link here" (0 to 10), carry the link, followed by "
// plain words" from 11. Tests use index 3 for a point on the link and 15 for a point well off it.
QString linkLine(const QString& href) {
    return QStringLiteral(R"({"type":"paragraph","content":[{"type":"text","text":"a link here","marks":[{"type":"link","attrs":{"href":")") +
           href + QStringLiteral(R"("}}]},{"type":"text","text":" plain words"}]})");
}

// A task list with a single unchecked item. Its text starts where the paragraph does, so the box
// lies to the left of the first character and takes up no text position.
QString todoLine(const char* text) {
    return QStringLiteral(R"({"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":false},"content":[)") +
           para(QString::fromLatin1(text)) + QStringLiteral("]}]}");
}

// Three items: "b" (a page), "gone" (in the Trash), and the page itself.
QHash<QString, Node> pointerNodes() {
    QHash<QString, Node> nodes;
    // Leaving out the deletion time makes a live item, while a value puts the item in the Trash.
    // The id doubles as the sort position, which keeps the positions distinct without another
    // argument.
    const auto add = [&](const char* id, const char* title, std::optional<double> deleted) {
        Node n;
        n.id = QString::fromLatin1(id);
        n.title = QString::fromUtf8(title);
        n.kind = NodeKind::page;
        n.position = n.id;
        if (deleted) n.deletedAt = Date::fromSeconds(*deleted);
        nodes.insert(n.id, n);
    };
    add("typed", "This page", std::nullopt);
    add("b", "Beta plan", std::nullopt);
    add("gone", "", 5.0);
    return nodes;
}

// A page in a window, with the helpers the tests need to point at it. It looks mentions up in the
// shared library, so an id absent from pointerNodes, such as "unknown", resolves to no item.
struct PointerPage : WindowedPage {
    explicit PointerPage(const QString& json) : WindowedPage(json, pointerNodes()) {
        view()->findItem = [](const QString& id) { return Library::shared().node(id); };
    }
    // The menu center is shared by the whole process, so a menu left open here would still be the
    // current one in the next test.
    ~PointerPage() { MenuCenter::shared().close(); }
    // Sends a hover: a move with no button held. sendEvent delivers it before returning, so the
    // cursor and the overlay can be checked on the next line without running the event loop.
    void move(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* viewport = view()->viewport();
        QMouseEvent event(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, modifiers);
        QApplication::sendEvent(viewport, &event);
    }
    Qt::CursorShape cursor() const { return view()->viewport()->cursor().shape(); }
    // The middle of the character at a text index, in the viewport.
    QPoint at(int index) const {
        // The middle is taken between the caret's place before the character and its place after
        // it. Both must be on the same line, so the index has to name a character of the paragraph
        // and not its end: in "above", 4 works (carets at 4 and 5), while 5 would pair the end of
        // this line with the start of the next.
        QTextCursor a(page.doc());
        a.setPosition(index);
        QTextCursor b(page.doc());
        b.setPosition(index + 1);
        const QRect r = view()->cursorRect(a);
        return QPoint((r.left() + view()->cursorRect(b).left()) / 2, r.center().y());
    }
    // Holds for pages whose first line comes from chipLine, where the chip is character 4. The
    // frame is read without a check, so the chip must still be there when this is called.
    QPoint chipPoint() const { return view()->chips().frame(4)->frame.center().toPoint(); }
    // Flattens the open menu to plain strings so that a whole menu compares in one line: a
    // separator becomes a dash and a label stands in brackets, which keeps it apart from an item
    // of the same title. With no menu open the list is empty.
    std::vector<QString> menuTitles() const {
        std::vector<QString> out;
        if (!MenuCenter::shared().current()) return out;
        for (const MenuEntry& e : MenuCenter::shared().current()->entries)
            out.push_back(e.kind == MenuEntry::Kind::separator ? QStringLiteral("—")
                          : e.kind == MenuEntry::Kind::label   ? QStringLiteral("[") + e.text + u']'
                                                               : e.item.title);
        return out;
    }
    // Needs an open menu, and gives null when no item has the title. The pointer leads into that
    // menu's own entries, so use it before the menu closes or is replaced.
    const MenuItem* menuItem(const QString& title) const {
        for (const MenuEntry& e : MenuCenter::shared().current()->entries)
            if (e.kind == MenuEntry::Kind::item && e.item.title == title) return &e.item;
        return nullptr;
    }
    // Counts the characters that carry the mention attribute. As a chip is one character, a move
    // must leave the count at 1: 2 would mean a copy and 0 a loss.
    int chips() const {
        int n = 0;
        const AttributedText t = view()->pageText();
        for (int i = 0; i < t.length(); ++i)
            if (t.attributes(i).contains(PageKey::mention)) ++n;
        return n;
    }
};

// Sends one mouse event straight to a widget, with the position in that widget's own coordinates.
// A gesture is a press, any moves, and then a release, sent by separate calls.
void press(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Qt reports the buttons as they are after the event, so a release has none down. A move still
    // has the button down but names none as its cause, which is why the event's own button is
    // NoButton for it.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                      modifiers);
    QApplication::sendEvent(widget, &event);
}

// Runs one page through both modes. A link keeps its hand while the page is read, but a check box
// gives it up, since it cannot be ticked there.
TEST(PagePointer, TheCursorIsAHandOverLinksAndOpenCheckBoxesOnlyWhereTheyAct) {
    PointerPage page(pageOf({linkLine(QStringLiteral("https://example.com")), todoLine("a task"), para("plain")}));
    const QTextBlock todo = page.page.paragraph(1);
    // The box has no character to point at, so it is found from the first letter of the task, 30
    // points to its left. The rectangle that comes back gives the exact centre used in the cases.
    const auto box = page.view()->clicks().checkBox(page.at(todo.position()) - QPoint(30, 0));
    ASSERT_TRUE(box);
    struct Case {
        const char* name;
        QPointF point;
        bool reading;
        Qt::CursorShape expected;
    };
    const std::vector<Case> cases{
        {"link", page.at(3), false, Qt::PointingHandCursor},
        {"link in a read-only page", page.at(3), true, Qt::PointingHandCursor},
        {"check box", box->second.center(), false, Qt::PointingHandCursor},
        {"check box in a read-only page", box->second.center(), true, Qt::IBeamCursor},
        {"plain text after the link", page.at(15), false, Qt::IBeamCursor},
        {"plain paragraph", page.at(page.page.paragraph(2).position() + 2), false, Qt::IBeamCursor},
    };
    for (const Case& c : cases) {
        page.view()->setReading(c.reading);
        // Going by way of the corner makes the next move a real change of place. Without it the
        // second case would repeat the point of the first, and its cursor could be left over from
        // there.
        page.move(QPointF(1, 1));
        page.move(c.point);
        EXPECT_EQ(page.cursor(), c.expected) << c.name;
    }
    // Leaving the view gives the arrow back only while the view's own cursor is current.
    page.view()->setReading(false);
    page.move(page.at(3));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(page.view()->viewport(), &leave);
    EXPECT_EQ(page.cursor(), Qt::ArrowCursor);
    // Leaving also forgets the last known place of the pointer, so nothing later can act on a
    // position the pointer no longer has.
    EXPECT_FALSE(page.view()->pointer().inWindow);

    // The link under a point and its whole run.
    const auto hit = page.view()->pointer().link(page.at(3));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->first, QStringLiteral("https://example.com"));
    // The question was asked at character 3, but the answer is the whole run: "a link here" starts
    // at 0 and is 11 characters long.
    EXPECT_EQ(hit->second, std::make_pair(0, 11));
    EXPECT_FALSE(page.view()->pointer().link(page.at(15)));
}

// A chip in a table cell: the grid names it under the pointer, the page
// lays its overlay over it (never selected, never moved), and the grid's
// surface shows the pointing hand there and the text cursor elsewhere.
TEST(PageChipHover, AChipInATableCellGetsTheOverlayAndTheGridTheHand) {
    const QString cell = QStringLiteral(R"({"type":"tableCell","attrs":{"colspan":1,"rowspan":1},"content":[)") +
                         chipLine("b") + QStringLiteral("]}");
    const QString plain = QStringLiteral(
        R"({"type":"tableCell","attrs":{"colspan":1,"rowspan":1},"content":[{"type":"paragraph","content":[{"type":"text","text":"plain words"}]}]})");
    const QString table = QStringLiteral(R"({"type":"table","content":[{"type":"tableRow","content":[)") + cell +
                          u',' + plain + QStringLiteral("]}]}");
    PointerPage page(pageOf({para("Above the table."), table, para("Below.")}));
    // The live grid is made on demand, so placing the block views starts the work and the wait
    // below runs the event loop until the grid is there.
    page.view()->blockViews()->place();
    LiveTableView* grid = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        // Looks through the blocks for the table's attachment. The attachment, its live part and
        // the made view can each still be missing on an early pass, so each is checked before the
        // next is used. Once found, the grid is kept and later passes skip the search.
        for (QTextBlock b = page.page.doc()->begin(); b.isValid() && !grid; b = b.next())
            if (auto a = page.view()->blockAttachment(b.position());
                a && a->kind() == PageBlockAttachment::Kind::table && a->live() && a->live()->madeView())
                grid = qobject_cast<LiveTableView*>(a->live()->madeView()->widget());
        // Being made is not enough: before layout the grid has no useful height, and the sweep
        // below would run over nothing.
        return grid && grid->isVisible() && grid->height() > 10;
    }));
    QWidget* top = page.view()->window();
    // The grid takes and gives points in the coordinates of the top-level window, while mouse
    // events go to its surface. That is why the points below are mapped to the window for
    // questions and back again for events.
    QWidget* surface = grid->surface();
    // Find the chip by sweeping the first row of the grid.
    std::optional<QPoint> onChip;
    std::optional<QPoint> onText;
    // The table has two cells, so the left half of the surface belongs to the cell with the chip.
    // Steps of 2 points are much finer than a chip more than 20 wide, and both loops stop at the
    // first hit.
    for (int y = 2; y < int(grid->rowHeights().front()) && !onChip; y += 2)
        for (int x = 2; x < surface->width() / 2 && !onChip; x += 2) {
            const QPoint w = surface->mapTo(top, QPoint(x, y));
            if (grid->chip(w)) onChip = w;
        }
    ASSERT_TRUE(onChip) << "the grid names the chip under some point of its cell";
    const auto hit = grid->chip(*onChip);
    EXPECT_TRUE(hit->frame.contains(QPointF(*onChip)));
    EXPECT_GT(hit->frame.width(), 20);
    EXPECT_EQ(hit->chip->nodeID(), QStringLiteral("b"));
    // Starts at the right edge and walks left, staying in the second column, at half the height of
    // the first row. The first point where the grid names no chip will do.
    for (int x = surface->width() - 4; x > surface->width() / 2 && !onText; x -= 4) {
        const QPoint w = surface->mapTo(top, QPoint(x, int(grid->rowHeights().front() / 2)));
        if (!grid->chip(w)) onText = w;
    }
    ASSERT_TRUE(onText);
    EXPECT_TRUE(grid->wantsPointingHand(*onChip));
    EXPECT_FALSE(grid->wantsPointingHand(*onText)) << "plain cell text keeps the text cursor";

    // Takes a point in the window and sends the hover to the grid's surface, not to the page's
    // viewport. The overlay must therefore appear because the grid tells the page about it.
    const auto moveOver = [&](QPoint inWindow) {
        const QPointF at = surface->mapFrom(top, QPointF(inWindow));
        QMouseEvent event(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(surface, &event);
    };
    moveOver(*onChip);
    MentionHover* hover = page.view()->chips().hover();
    ASSERT_TRUE(hover->isVisible());
    // A position of -1 marks a chip that lies outside the page's own text. Code that uses the
    // index to select or move a chip has to allow for it.
    EXPECT_EQ(hover->index(), -1);
    EXPECT_FALSE(hover->selected());
    EXPECT_FALSE(page.view()->chips().hovered) << "no text position: a table chip";
    // The frame comes in window coordinates and the overlay is a child of the page's viewport, so
    // the corner is mapped across. Widgets sit on whole pixels, hence the rounding outwards to the
    // smallest whole rectangle that holds the frame.
    const QRectF expected(page.view()->viewport()->mapFrom(top, hit->frame.topLeft()), hit->frame.size());
    EXPECT_EQ(hover->geometry(), expected.toAlignedRect());
    EXPECT_EQ(surface->cursor().shape(), Qt::PointingHandCursor);
    // The directory has to exist first, because saving a picture does not create it. The picture
    // is for looking at and no check depends on it.
    QDir().mkpath(QStringLiteral("shots"));
    page.window.grab().save(QStringLiteral("shots/page-table-chip-hover.png"));

    // Moving within the same surface, from one cell to the other, has to take the overlay away
    // again: no leave event is sent here.
    moveOver(*onText);
    EXPECT_FALSE(hover->isVisible());
    EXPECT_EQ(surface->cursor().shape(), Qt::IBeamCursor);
}

TEST(PageChipHover, TheOverlayLiesOnTheChipAndAClickOpensBesideOrInTheMainView) {
    PointerPage page(pageOf({chipLine("b"), chipLine("unknown")}));
    QList<std::pair<QString, bool>> opened;
    // The opener is a hook shared by all pages. Its old value is kept before the test's own goes
    // in, and it is put back before "opened" and "page", which the lambda refers to, are
    // destroyed.
    Restore keep(PageChips::openMentioned());
    PageChips::openMentioned() = [&](const Node& n, bool beside, PageTextView* from) {
        EXPECT_EQ(from, page.view());
        opened << std::make_pair(n.id, beside);
    };
    const auto frame = page.view()->chips().frame(4);
    ASSERT_TRUE(frame);
    EXPECT_GT(frame->frame.width(), 20);
    // Goes the other way round from frame: from a point back to the index. The two must agree,
    // while the point over character 1, plain text, yields no chip.
    EXPECT_EQ(page.view()->chips().at(frame->frame.center())->index, 4);
    EXPECT_FALSE(page.view()->chips().at(page.at(1)));

    page.move(frame->frame.center());
    MentionHover* hover = page.view()->chips().hover();
    ASSERT_TRUE(hover->isVisible());
    EXPECT_EQ(hover->index(), 4);
    EXPECT_EQ(page.view()->chips().hovered, 4);
    // The overlay must match the chip's frame after rounding to whole pixels, otherwise clicks
    // near the edge of the chip would miss it.
    EXPECT_EQ(QRectF(hover->geometry()), QRectF(frame->frame.toAlignedRect()));
    EXPECT_EQ(hover->cursor().shape(), Qt::PointingHandCursor);
    QDir().mkpath(QStringLiteral("shots"));
    page.window.grab().save(QStringLiteral("shots/page-chip-hover.png"));

    // Clicks, with less than 4 points of travel: beside, and with Ctrl in the main view.
    const QPointF inside(4, hover->height() / 2.0);
    press(hover, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    // The travel is the length of the way and not the larger of its parts: 2.5 across and 2 down
    // make about 3.2, under the 4 at which a drag starts, so the release still counts as a click.
    press(hover, QEvent::MouseMove, inside + QPointF(2.5, 2), Qt::LeftButton);
    press(hover, QEvent::MouseButtonRelease, inside + QPointF(2.5, 2), Qt::LeftButton);
    // The first click hid the overlay, so the pointer has to move over the chip again before the
    // second one.
    page.move(frame->frame.center());
    press(hover, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::ControlModifier);
    press(hover, QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(opened, (QList<std::pair<QString, bool>>{{QStringLiteral("b"), true}, {QStringLiteral("b"), false}}));
    EXPECT_FALSE(hover->isVisible()) << "opening hides the overlay";

    // Assistive technologies press it as a link.
    page.move(frame->frame.center());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(hover);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::Link);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Beta plan"));
    ASSERT_TRUE(element->actionInterface());
    // The press action carries no keys, so it acts like a plain click and opens beside. It is the
    // third opening, after the two clicks.
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened.size(), 3);
    EXPECT_EQ(opened.last(), std::make_pair(QStringLiteral("b"), true));

    // No overlay for a chip whose item is gone; off the chip and on scrolling it hides.
    const int second = page.page.paragraph(1).position() + 4;
    page.move(page.view()->chips().frame(second)->frame.center());
    EXPECT_FALSE(hover->isVisible());
    page.move(frame->frame.center());
    EXPECT_TRUE(hover->isVisible());
    page.move(page.at(1));
    EXPECT_FALSE(hover->isVisible());
    EXPECT_FALSE(page.view()->chips().hovered);
    page.move(frame->frame.center());
    // One notch downwards, with the pointer at rest. No move event follows to correct the overlay,
    // so the wheel event itself has to hide it, or it could stay behind while the text moves on.
    QWheelEvent wheel(frame->frame.center(), page.view()->viewport()->mapToGlobal(frame->frame.center()), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page.view()->viewport(), &wheel);
    EXPECT_FALSE(hover->isVisible());
}

TEST(PageChipHover, ADragOfFourPointsCarriesTheLinkAndMovesTheChipInItsPageAsOneStep) {
    PointerPage page(pageOf({chipLine("b"), para("target line")}));
    QList<std::pair<QString, bool>> opened;
    Restore keepOpen(PageChips::openMentioned());
    PageChips::openMentioned() = [&](const Node& n, bool beside, PageTextView*) { opened << std::make_pair(n.id, beside); };
    // The first line is 19 characters long, so the second starts at 20 and the target is 26, the
    // gap between "target" and the space after it.
    const int target = page.page.paragraph(1).position() + 6; // "target| line"
    // The helper gives the middle of the space, where the gap before it and the gap after it are
    // equally near. Two points to the left settle it in favour of the one right after "target".
    const QPoint dropAt = page.at(target) - QPoint(2, 0);
    QStringList carried;
    std::optional<bool> moved;
    Restore keepDrag(MentionHover::dragRunner());
    // Stands in for the drag loop, which would otherwise wait for a real pointer. It runs in the
    // middle of the overlay's move event, so the drop happens while the drag is still going on.
    MentionHover::dragRunner() = [&](QWidget* source, QMimeData* data) {
        carried << data->text();
        EXPECT_TRUE(page.view()->chips().moving(source));
        // A drag from the page's own chip turns an offered copy into a move. An ignored one stays
        // ignored, and a drag with another source keeps what was offered: here null stands for the
        // foreign source.
        EXPECT_EQ(page.view()->chips().dragOperation(source, Qt::CopyAction), Qt::MoveAction);
        EXPECT_EQ(page.view()->chips().dragOperation(source, Qt::IgnoreAction), Qt::IgnoreAction);
        EXPECT_EQ(page.view()->chips().dragOperation(nullptr, Qt::CopyAction), Qt::CopyAction);
        moved = page.view()->chips().performMove(*data, dropAt, source);
        // The runner owns the data it is given, so a replacement has to delete it, and may do so
        // only after the drop has read it.
        delete data;
        return Qt::MoveAction;
    };
    page.move(page.chipPoint());
    MentionHover* hover = page.view()->chips().hover();
    ASSERT_TRUE(hover->isVisible());
    const QPointF inside(4, hover->height() / 2.0);
    press(hover, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    // Exactly 4 points of travel already start the drag, which sets the boundary from this side;
    // the click test covers it from below with 3.2.
    press(hover, QEvent::MouseMove, inside + QPointF(4, 0), Qt::LeftButton);
    press(hover, QEvent::MouseButtonRelease, inside + QPointF(4, 0), Qt::LeftButton);
    EXPECT_EQ(carried, QStringList{QStringLiteral("corbelia://item/b")});
    EXPECT_TRUE(opened.isEmpty()) << "a drag opens nothing";
    ASSERT_EQ(moved, std::optional<bool>(true));
    EXPECT_EQ(page.chips(), 1);
    // The two spaces that stood on either side of the chip both stay, so the text reads with a
    // double space. Moving takes the one chip character and tidies nothing around it.
    EXPECT_EQ(page.text(0), QStringLiteral("see  and more text"));
    EXPECT_TRUE(page.text(1).startsWith(QStringLiteral("target") + objectReplacement)) << page.text(1).toStdString();
    EXPECT_FALSE(hover->isVisible());
    EXPECT_FALSE(hover->moving());

    // One undo puts the chip back where it was.
    page.view()->undoSteps().undo();
    QApplication::processEvents();
    EXPECT_EQ(page.chips(), 1);
    EXPECT_EQ(page.text(0), QStringLiteral("see ") + objectReplacement + QStringLiteral(" and more text"));
    EXPECT_EQ(page.text(1), QStringLiteral("target line"));

    // A drop that adds no chip of the item (its link lands as text) removes nothing.
    page.view()->findItem = nullptr;
    page.move(page.chipPoint());
    press(hover, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    // Goes straight down this time, so the direction plays no part in starting a drag. The runner
    // above is called a second time and its checks run again.
    press(hover, QEvent::MouseMove, inside + QPointF(0, 5), Qt::LeftButton);
    // True says that the drop was taken, not that the chip went elsewhere: the address landed as
    // text and the chip stayed in the first line.
    EXPECT_EQ(moved, std::optional<bool>(true));
    EXPECT_EQ(page.text(0), QStringLiteral("see ") + objectReplacement + QStringLiteral(" and more text"));
    EXPECT_EQ(page.chips(), 1);
    EXPECT_TRUE(page.text(1).contains(QStringLiteral("corbelia://item/b")));
}

TEST(PageChipMenu, OffersOpenCopyAndRemoveAndSelectsTheChip) {
    PointerPage page(pageOf({chipLine("b"), chipLine("gone"), chipLine("unknown")}));
    QList<std::pair<QString, bool>> opened;
    Restore keep(PageChips::openMentioned());
    PageChips::openMentioned() = [&](const Node& n, bool beside, PageTextView*) { opened << std::make_pair(n.id, beside); };
    // An item in the Trash gets this same full menu. One the library cannot find has nothing to
    // open or copy, so it keeps a label and "Remove", and a page being read loses "Remove" along
    // with its separator.
    const std::vector<QString> full{"Open", "Open beside", "Copy link", "—", "Remove"};
    struct Case {
        const char* name;
        int paragraph;
        bool reading;
        std::vector<QString> titles;
    };
    const std::vector<Case> cases{
        {"an item", 0, false, full},
        {"an item in the Trash", 1, false, full},
        {"an item no longer there", 2, false, {"[No longer in the workspace]", "—", "Remove"}},
        {"read-only", 0, true, {"Open", "Open beside", "Copy link"}},
    };
    for (const Case& c : cases) {
        page.view()->setReading(c.reading);
        // The three lines differ in the id alone, so each chip is 4 past the start of its
        // paragraph.
        const int index = page.page.paragraph(c.paragraph).position() + 4;
        const auto hit = page.view()->chips().frame(index);
        ASSERT_TRUE(hit) << c.name;
        // The right-click goes through the page's own context menu.
        const QPoint p = hit->frame.center().toPoint();
        QContextMenuEvent event(QContextMenuEvent::Mouse, p, page.view()->viewport()->mapToGlobal(p));
        QApplication::sendEvent(page.view()->viewport(), &event);
        ASSERT_TRUE(MenuCenter::shared().current()) << c.name;
        EXPECT_EQ(MenuCenter::shared().current()->id, QStringLiteral("page-chip")) << c.name;
        EXPECT_EQ(page.menuTitles(), c.titles) << c.name;
        // The selection covers exactly the chip's one character, which shows the user what
        // "Remove" would take. It is set while reading too.
        EXPECT_EQ(page.view()->textCursor().selectionStart(), index) << c.name << ": the chip is selected";
        EXPECT_EQ(page.view()->textCursor().selectionEnd(), index + 1) << c.name;
        // Closing here means that the next case finds a menu only if its own right-click opened
        // one.
        MenuCenter::shared().close();
    }
    page.view()->setReading(false);
    page.view()->chips().showMenu(page.view()->chips().frame(4)->chip, 4, QPointF(10, 10));
    // Calling an action directly does not go through a click on the menu, so the same open menu
    // serves all three items checked here.
    page.menuItem(QStringLiteral("Copy link"))->action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("corbelia://item/b"));
    page.menuItem(QStringLiteral("Open"))->action();
    EXPECT_EQ(opened.last(), std::make_pair(QStringLiteral("b"), false));
    page.menuItem(QStringLiteral("Remove"))->action();
    EXPECT_EQ(page.text(0), QStringLiteral("see  and more text"));
    // The caret ends where the chip was, between the two spaces, so typing goes on at that place.
    EXPECT_EQ(page.caret(), 4);
    page.view()->undoSteps().undo();
    EXPECT_EQ(page.text(0), QStringLiteral("see ") + objectReplacement + QStringLiteral(" and more text"));
}

// Takes the link entries straight from the page's context menu, without showing it. An address
// that may not be opened keeps its "Open link" entry, but disabled, so the menu has the same shape
// for all addresses.
TEST(PageLinkMenu, OpensOnlySafeSchemesAndEditsOnlyEditableText) {
    struct Case {
        const char* name;
        QString href;
        bool reading;
        std::vector<QString> titles;
        bool openable;
    };
    // The closing separator belongs to the link entries, as they stand ahead of the menu's other
    // ones. Off a link the list is wholly empty, so no stray separator is left at the top.
    const std::vector<QString> editable{"Open link", "Edit link", "Copy link", "Remove link", "—"};
    const std::vector<QString> reading{"Open link", "Copy link", "—"};
    const std::vector<Case> cases{
        {"https", QStringLiteral("https://example.com"), false, editable, true},
        {"mail", QStringLiteral("mailto:a@b.example"), false, editable, true},
        {"telephone, read-only", QStringLiteral("tel:+123"), true, reading, true},
        {"ftp", QStringLiteral("ftp://example.com/a"), false, editable, false},
        {"FTP in capitals", QStringLiteral("FTP://example.com/a"), false, editable, false},
        {"a file", QStringLiteral("file:///etc/passwd"), false, editable, false},
    };
    for (const Case& c : cases) {
        // A new page for each case, because "Remove link" below changes the text.
        PointerPage page(pageOf({linkLine(c.href)}));
        page.view()->setReading(c.reading);
        std::vector<MenuEntry> entries = page.view()->contextMenu().linkEntries(3, page.at(3));
        std::vector<QString> titles;
        for (const MenuEntry& e : entries)
            titles.push_back(e.kind == MenuEntry::Kind::separator ? QStringLiteral("—") : e.item.title);
        EXPECT_EQ(titles, c.titles) << c.name;
        ASSERT_FALSE(entries.empty()) << c.name;
        EXPECT_EQ(entries.front().item.disabled, !c.openable) << c.name;
        EXPECT_EQ(entries.front().item.hint, std::optional<QString>(QStringLiteral("Ctrl-click"))) << c.name;
        EXPECT_TRUE(page.view()->contextMenu().linkEntries(15, page.at(15)).empty()) << c.name << ": no link there";
        // A page being read has no "Remove link" entry, so its link would rightly still be there
        // and the last check does not apply.
        if (c.reading) continue;
        for (const MenuEntry& e : entries)
            if (e.item.title == u"Remove link") e.item.action();
        EXPECT_FALSE(page.view()->pointer().link(page.at(3))) << c.name << ": the link is gone";
    }
}

TEST(PageLinkMenu, APartlyBoldLinkChangesAndGoesAsOneRun) {
    // "see the plan here": "the plan here" is one link, "plan" bold in it.
    const QString line = QStringLiteral(
        R"({"type":"paragraph","content":[{"type":"text","text":"see "},)"
        R"({"type":"text","text":"the ","marks":[{"type":"link","attrs":{"href":"https://a.example"}}]},)"
        R"({"type":"text","text":"plan","marks":[{"type":"bold"},{"type":"link","attrs":{"href":"https://a.example"}}]},)"
        R"({"type":"text","text":" here","marks":[{"type":"link","attrs":{"href":"https://a.example"}}]},)"
        R"({"type":"text","text":" after"}]})");
    // Writes the line's links as one letter per character: a dot for none, "a" and "b" for the two
    // known addresses, and a question mark for anything else. A link that changed in just one of
    // its three pieces shows up at once as a mix of letters.
    const auto hrefs = [](PointerPage& page) {
        QString out;
        for (int i = 0; i < page.text(0).size(); ++i) {
            const QString h = page.view()->pointer().linkHref(i);
            out += h.isEmpty() ? u'.' : h == u"https://a.example" ? u'a' : h == u"https://b.example" ? u'b' : u'?';
        }
        return out;
    };
    // Characters 4 to 16 carry the link.
    const auto linked = [](QChar to) { return QStringLiteral("....") + QString(13, to) + QStringLiteral("......"); };
    const QString none(23, u'.');
    struct Case {
        const char* name;
        int caret;
        std::optional<QString> href;
        QString expected;
    };
    // The link is stored as three runs, "the " from 4, "plan" from 8 and " here" from 12, since
    // the bold splits it. The carets fall in different runs, and 17, right after the last linked
    // character, still counts as on the link, whereas 20 does not.
    const std::vector<Case> cases{
        {"removed from the plain start", 5, std::nullopt, none},
        {"removed from inside the bold part", 10, std::nullopt, none},
        {"a new address from just after the end", 17, QStringLiteral("https://b.example"), linked(u'b')},
        {"a new address from the bold part", 9, QStringLiteral("https://b.example"), linked(u'b')},
        {"a caret on no link", 20, std::nullopt, linked(u'a')},
    };
    for (const Case& c : cases) {
        PointerPage page(pageOf({line}));
        ASSERT_EQ(hrefs(page), linked(u'a')) << c.name;
        // A bare caret with no selection, so setLink has to find the extent of the link by itself,
        // across the change to bold.
        page.page.caret(c.caret);
        page.view()->setLink(c.href);
        EXPECT_EQ(hrefs(page), c.expected) << c.name;
        // The bold stays on its word.
        EXPECT_TRUE(page.page.json().contains(QStringLiteral(R"("type":"bold")"))) << c.name;
    }
    // The menu's "Remove link" over the bold part takes the whole link too.
    PointerPage page(pageOf({line}));
    for (const MenuEntry& e : page.view()->contextMenu().linkEntries(10, page.at(10)))
        if (e.item.title == u"Remove link") e.item.action();
    EXPECT_EQ(hrefs(page), none);
}

TEST(PageSpelling, OffersAtMostThreeGuessesForAMisspelledWord) {
    // The words come from the dictionary of the machine. Where there is none the test is skipped,
    // since no guess could be expected.
    if (!SpellCheck::shared().available()) GTEST_SKIP() << "no dictionary installed";
    PointerPage page(pageOf({para("teh quick x brwn fox"), QStringLiteral(R"({"type":"codeBlock","content":[{"type":"text","text":"teh"}]})")}));
    struct Case {
        const char* name;
        int index;
        bool guesses;
    };
    // The words start at 0 (teh), 4 (quick), 10 (x) and 12 (brwn), so each index falls on a word
    // and, but for the single letter, inside it.
    for (const Case& c : std::vector<Case>{{"misspelled", 1, true},
                                           {"spelled right", 5, false},
                                           {"one letter", 10, false},
                                           {"misspelled further on", 13, true}}) {
        // No answer at all and an answer with an empty list both count as no guesses.
        const auto g = page.view()->contextMenu().spellingGuesses(c.index);
        EXPECT_EQ(g && !g->second.isEmpty(), c.guesses) << c.name;
    }
    EXPECT_TRUE(page.view()->contextMenu().spellingGuesses(1)->second.contains(QStringLiteral("the")));
    EXPECT_EQ(page.view()->contextMenu().spellingGuesses(1)->first, std::make_pair(0, 3));

    // The menu offers them first; none in code or over a selection.
    const auto rows = [&](int index) {
        int n = 0;
        for (const MenuEntry& e : page.view()->contextMenu().textEntries(index))
            if (e.kind == MenuEntry::Kind::item && e.item.icon == std::optional<QString>(QStringLiteral("textformat.abc")))
                ++n;
        return n;
    };
    // The caret is set before the entries are asked for, because they depend on the page's
    // selection as well as on the index. The check over "teh" further down changes nothing but the
    // selection.
    page.page.caret(1);
    const std::vector<MenuEntry> entries = page.view()->contextMenu().textEntries(1);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries.front().item.icon, std::optional<QString>(QStringLiteral("textformat.abc")));
    EXPECT_LE(rows(1), 3);
    EXPECT_GE(rows(1), 1);
    page.page.caret(page.page.paragraph(1).position() + 1);
    EXPECT_EQ(rows(page.page.paragraph(1).position() + 1), 0) << "code is not checked";
    page.page.caret(0, 3);
    EXPECT_EQ(rows(1), 0) << "not over a selection";

    // A guess replaces the word as one step to undo.
    page.view()->contextMenu().replaceWord(0, 3, QStringLiteral("the"));
    EXPECT_EQ(page.text(0), QStringLiteral("the quick x brwn fox"));
    page.view()->undoSteps().undo();
    EXPECT_EQ(page.text(0), QStringLiteral("teh quick x brwn fox"));
}

// The page the first run leaves behind marks none of its own words: not the
// application's name, nor the keys it names.
TEST(PageSpelling, TheHelloPageMarksNoneOfItsWords) {
    if (!SpellCheck::shared().available()) GTEST_SKIP() << "no dictionary installed";
    const QJsonObject doc = PageMarkdown::document(helloPageMarkdown(QStringLiteral("Ada"), Onboarding::Use::work));
    // The welcome text goes from Markdown to a document and is then loaded as JSON like any other
    // page, so the words checked are those a reader sees, without the Markdown signs.
    PointerPage page(QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact)));
    QStringList marked;
    // Collects the marked words themselves, so that a failure names them and not just their
    // number.
    for (QTextBlock block = page.page.doc()->begin(); block.isValid(); block = block.next())
        for (const auto& [start, length] : PageSpelling::misspelled(block)) marked.append(block.text().mid(start, length));
    // An empty page would have no marked words either. This makes sure the text really arrived.
    EXPECT_GT(page.page.doc()->blockCount(), 8);
    EXPECT_TRUE(marked.isEmpty()) << marked.join(u' ').toStdString();
    page.view()->clearFocus();
    QApplication::processEvents();
    page.view()->grab().save(shotPath(QStringLiteral("page-spelling-hello")));
}

TEST(PageSpelling, MisspelledWordsAreMarkedAsThePagePaintsButNeverInCode) {
    if (!SpellCheck::shared().available()) GTEST_SKIP() << "no dictionary installed";
    PointerPage page(pageOf({
        para("teh quick brwn fox"),
        QStringLiteral(R"({"type":"codeBlock","content":[{"type":"text","text":"teh brwn"}]})"),
        QStringLiteral(R"({"type":"paragraph","content":[{"type":"text","text":"see "},)"
                       R"({"type":"text","text":"brwn","marks":[{"type":"code"}]},{"type":"text","text":" and "},)"
                       R"({"type":"text","text":"wrold","marks":[{"type":"link","attrs":{"href":"https://example.com"}}]}]})"),
        para("a 12ab x"),
    }));
    using Words = std::vector<std::pair<int, int>>;
    // The pairs are start and length within the paragraph: "teh" at 0 with 3 letters, "brwn" at 10
    // with 4.
    EXPECT_EQ(PageSpelling::misspelled(page.page.paragraph(0)), (Words{{0, 3}, {10, 4}}));
    // The second argument is the caret's place in the paragraph. At 2 it stands inside "teh", so
    // that word is left out until the caret has gone, while "brwn" is reported as before.
    EXPECT_EQ(PageSpelling::misspelled(page.page.paragraph(0), 2), (Words{{10, 4}})) << "the word being typed waits";
    EXPECT_TRUE(PageSpelling::misspelled(page.page.paragraph(1)).empty()) << "code blocks";
    EXPECT_TRUE(PageSpelling::misspelled(page.page.paragraph(2)).empty()) << "inline code and links";
    EXPECT_TRUE(PageSpelling::misspelled(page.page.paragraph(3)).empty()) << "single letters and words with digits";

    // Drawn under the first line's words as the page paints, in red.
    page.view()->clearFocus();
    QApplication::processEvents();
    // Counts the red pixels in the strip of a paragraph's first line. The same count serves for
    // the marked line, for code and for a page being read.
    const auto redUnder = [&](int paragraph) {
        const QImage shot = page.view()->viewport()->grab().toImage();
        const QTextBlock b = page.page.paragraph(paragraph);
        // The line's rectangle is relative to the layout and the layout's position to the
        // document. Adding the one and taking off the scroll gives the place in the viewport.
        const QRectF row = b.layout()->lineAt(0).rect().translated(b.layout()->position() -
                                                                      QPointF(0, page.view()->verticalScrollBar()->value()));
        int red = 0;
        // Goes 4 pixels below the line, because the marks are drawn under the words and may reach
        // past its lower edge.
        for (int y = int(row.top()); y < int(row.bottom()) + 4 && y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // White and grey fail on green and blue, and black fails on red, so neither text
                // nor paper is counted.
                if (c.red() > 200 && c.green() < 140 && c.blue() < 140) ++red;
            }
        return red;
    };
    EXPECT_GT(redUnder(0), 10);
    EXPECT_EQ(redUnder(1), 0);
    page.view()->grab().save(shotPath(QStringLiteral("page-spelling-marks")));
    // A page being read shows none.
    page.view()->setReading(true);
    // The marks are part of the painting, so pending updates are let through before the next
    // picture is taken.
    QApplication::processEvents();
    EXPECT_EQ(redUnder(0), 0);
}

TEST(PageCheckPop, TheBoxCentresOnABandAtLeastARowHighFromTheFirstLinesTop) {
    PointerPage page(pageOf({para("above"), todoLine("a task of body text")}));
    const QTextBlock todo = page.page.paragraph(1);
    // A body line stands in a box of the paragraph's fixed line height,
    // shorter than a check-box row, starting at the paragraph's top.
    ASSERT_EQ(todo.blockFormat().lineHeightType(), QTextBlockFormat::FixedHeight);
    // Makes sure that the line and the row differ in height. If they were equal, a box centred on
    // the line would pass as well and the test would prove nothing.
    ASSERT_LT(todo.blockFormat().lineHeight(), 28.05);
    const double top = todo.layout()->position().y() - page.view()->verticalScrollBar()->value();
    const auto box = page.view()->clicks().checkBox(page.at(todo.position()) - QPoint(30, 0));
    ASSERT_TRUE(box);
    // Half of 28.05 puts the centre 14.025 below the paragraph's top. With a height of 18.7 the
    // box then reaches from 4.675 to 23.375 below it.
    EXPECT_NEAR(box->second.center().y(), top + 28.05 / 2, 0.01);
    EXPECT_NEAR(box->second.height(), 18.7, 0.01);

    // The drawn outline stands where the click lands: its ink, up and down
    // the box's middle column, is centred on the same band.
    const QImage drawn = page.view()->viewport()->grab().toImage();
    drawn.save(shotPath(QStringLiteral("page-todo-box")));
    // The picture is in device pixels, so the column is scaled by the ratio. At a ratio of 2, a
    // centre at 20 is column 40.
    const int x = static_cast<int>(box->second.center().x() * drawn.devicePixelRatio());
    // The top pixel of the same column serves as the background, which keeps the comparison free
    // of any fixed paper colour.
    const QColor paper = drawn.pixelColor(x, 0);
    int first = -1;
    int last = -1;
    const double ratio = drawn.devicePixelRatio();
    // Within the to-do's row band, clear of the paragraph above.
    const int from = int((top - 6) * ratio), to = std::min(int((top + 34) * ratio), drawn.height());
    for (int y = from; y < to; ++y) {
        const QColor c = drawn.pixelColor(x, y);
        // Adds up the differences of the three channels and takes 30 or more as ink. A pixel 10
        // darker in each channel just counts, while faint shading is passed over.
        if (std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) + std::abs(c.blue() - paper.blue()) < 30)
            continue;
        if (first < 0) first = y;
        last = y;
    }
    ASSERT_GE(first, 0);
    // The ink covers whole pixels, so its lower edge is last + 1: rows 10 to 19 have their middle
    // at 15. Dividing by the ratio brings that back to the view's coordinates, and one point is
    // allowed for the edges' blending.
    EXPECT_NEAR((first + last + 1) / 2.0 / ratio, top + 28.05 / 2, 1.0);
}

TEST(PageCheckPop, AClickedBoxPopsOverTheBoxAndTheOverlayGoes) {
    PointerPage page(pageOf({todoLine("a task")}));
    const auto box = page.view()->clicks().checkBox(page.at(0) - QPoint(30, 0));
    ASSERT_TRUE(box);
    // Goes through the real viewport click, so the box has to be found from the point, the block
    // changed to done and the pop started, all in one event.
    QTest::mouseClick(page.view()->viewport(), Qt::LeftButton, Qt::NoModifier, box->second.center().toPoint());
    EXPECT_EQ(page.kind(0), Block::done);
    // Holds the text position of the box that is popping, here 0, for as long as the overlay is
    // up. The wait below ends when the overlay is gone, and the position must be cleared by then.
    EXPECT_EQ(page.view()->popping, std::optional<int>(0));
    const QList<CheckPop*> pops = page.view()->viewport()->findChildren<CheckPop*>();
    ASSERT_EQ(pops.size(), 1);
    EXPECT_TRUE(pops.front()->geometry().contains(box->second.center().toPoint()));
    EXPECT_TRUE(waitUntil([&] { return page.view()->viewport()->findChildren<CheckPop*>().isEmpty(); }));
    EXPECT_FALSE(page.view()->popping);

    // On glass too the pop is an ink box, not the glass palette's white one.
    const test::PinnedMotion growing(false);
    PointerPage glass(pageOf({todoLine("a task")}));
    // Changes one field of a copy and sets the whole look again, so the rest of the page's style
    // stays as it was.
    PageStyle::Look look = glass.view()->look();
    look.glass = true;
    glass.view()->setLook(look);
    QApplication::processEvents();
    const auto glassBox = glass.view()->clicks().checkBox(glass.at(0) - QPoint(30, 0));
    ASSERT_TRUE(glassBox);
    QTest::mouseClick(glass.view()->viewport(), Qt::LeftButton, Qt::NoModifier, glassBox->second.center().toPoint());
    const QList<CheckPop*> glassPops = glass.view()->viewport()->findChildren<CheckPop*>();
    ASSERT_EQ(glassPops.size(), 1);
    // Grabs the pop by itself and not the viewport, so the page's own pixels cannot get into the
    // counts.
    const QImage drawn = glassPops.front()->grab().toImage();
    drawn.save(shotPath(QStringLiteral("check-pop-glass")));
    // Its own ink and outline grey, never the glass palette's light ones.
    int own = 0;
    int light = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            // Pixels at the rounded edges are partly see-through and their colours are mixed, so
            // they say nothing about the palette.
            if (c.alpha() < 250) continue;
            // Allows less than 8 either way in each channel, so 28 takes 21 to 35. That absorbs
            // rounding but keeps the two greys far apart.
            const auto near = [&](int r, int g, int b) {
                return std::abs(c.red() - r) < 8 && std::abs(c.green() - g) < 8 && std::abs(c.blue() - b) < 8;
            };
            if (near(28, 28, 30) || near(142, 142, 147)) ++own;
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++light;
        }
    EXPECT_GT(own, 8);
    EXPECT_EQ(light, 0);
}

TEST(PageCaretBlock, TheCaretOnABlockLineSelectsItUntilItMovesAway) {
    const QString image =
        QStringLiteral(R"({"type":"image","attrs":{"src":"data:image/png;base64,iVBORw0KGgo=","alt":null,"title":null}})");
    PointerPage page(pageOf({para("above"), image, para("below")}));
    const int blockAt = page.page.paragraph(1).position();
    // The picture is a paragraph of its own, and its attachment is found by that paragraph's
    // position.
    const std::shared_ptr<PageBlockAttachment> block = page.view()->blockAttachment(blockAt);
    ASSERT_TRUE(block);
    page.page.caret(blockAt);
    // The page must hold the same attachment and not an equal one, since it is this object's
    // selected state that is switched on and off.
    EXPECT_EQ(page.view()->caretBlock, block);
    EXPECT_TRUE(block->selected());
    page.page.caret(1);
    EXPECT_FALSE(page.view()->caretBlock);
    EXPECT_FALSE(block->selected());
    // Selected by other means, it stays.
    page.view()->markedBlocks.push_back(block);
    page.page.caret(blockAt);
    page.page.caret(1);
    EXPECT_TRUE(block->selected());
}

TEST(PageCaretFit, TheCaretIsAsTallAsTheTextAndGoneOnABlockLine) {
    const QString image =
        QStringLiteral(R"({"type":"image","attrs":{"src":"data:image/png;base64,iVBORw0KGgo=","alt":null,"title":null}})");
    // A test's window may not be the active one, and the caret depends on that, so the answer is
    // fixed here.
    WindowServices::setKeyWindowOverride(true);
    PointerPage page(pageOf({para("above"), image, QStringLiteral(R"({"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Title"}]})")}));
    // Lifts the override when the test ends, even if an assertion stops it early. Otherwise later
    // tests in the process would still see a key window.
    const AtExit unpin([] { WindowServices::setKeyWindowOverride(false); });
    page.view()->setFocus();
    page.page.caret(2);
    CaretFit::Caret* caret = CaretFit::caret(page.view());
    ASSERT_TRUE(caret);
    EXPECT_FALSE(caret->isHidden());
    EXPECT_EQ(page.view()->cursorWidth(), 0) << "the view's own caret gives way";
    // The expected height comes from the font of a plain body paragraph in the page's present
    // look: ascent plus descent, rounded up, without the extra space of the fixed line height.
    const QFontMetricsF body(PageStyle::font(Block::p, false, false, false, page.view()->look()), page.view());
    EXPECT_NEAR(caret->frame().height(), std::ceil(body.ascent() + body.descent()), 1.0);
    const double bodyHeight = caret->frame().height();
    // A heading's caret is a heading's height.
    page.page.caret(page.page.paragraph(2).position() + 2);
    // The margin of 4 is well above the 1 allowed for rounding, so the difference has to come from
    // the larger font.
    EXPECT_GT(caret->frame().height(), bodyHeight + 4);
    // On the picture's line there is no caret: the block is drawn selected.
    page.page.caret(page.page.paragraph(1).position());
    EXPECT_TRUE(caret->isHidden());
    // A chip overlay or the drop line never covers it.
    page.page.caret(2);
    EXPECT_FALSE(caret->isHidden());
    // The overlay is shown with no item and a small made-up frame, as only its place in the stack
    // matters here.
    page.view()->chips().hover()->show(0, nullptr, false, QRectF(0, 0, 10, 10));
    // Qt keeps a widget's children in stacking order with the topmost last, so being last means
    // that the caret is above the overlay just shown.
    EXPECT_EQ(page.view()->viewport()->children().last(), caret);
    page.view()->chips().hideHover();
}

} // namespace
} // namespace corbelia::test
