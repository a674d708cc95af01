// A page opened full-window, worked with the window's own keys and pointer:
// the cover's tools in the Tab order and shown while the keyboard is on
// them, a table that lets Tab go on, Ctrl+K on a selection, and the
// outline's card after the pointer has gone.

#include "AccessibilityWindowSuite.h"

#include "interface/Presence.h"
#include "pages/document/LinkDialog.h"
#include "pages/screen/PageColumn.h"
#include "pages/screen/PageCoverBand.h"
#include "pages/tables/LiveTableView.h"
#include "pages/tools/PageOutline.h"
#include "pages/tools/TextBubble.h"
#include "support/TimerWait.h"

#include <QCursor>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

class PageScreenWindowTest : public AccessibilityWindowTest {
protected:
    void SetUp() override
    {
        AccessibilityWindowTest::SetUp();
        // The pointer rests in the window's corner, over nothing it shows.
        QTest::mouseMove(root->windowHandle(), QPoint(2, root->height() - 2));
    }
    // A new page of `doc` in a folder of its own, opened over the window
    // with the keyboard in its text.
    // A page with a cover opened full-window, once its band takes the
    // pointer and the timers of its showing have run.
    static PageCoverBand* openCoveredPage(const QString& title, const QString& words)
    {
        if (!openPage(title, doc(paragraph(words), QStringLiteral("tone:sky")))) return nullptr;
        PageCoverBand* band = nullptr;
        if (!test::waitUntil([&] {
                band = shownChild<PageCoverBand>();
                return band && !band->testAttribute(Qt::WA_TransparentForMouseEvents);
            }))
            return nullptr;
        return test::waitPastTimers(300ms) ? band : nullptr;
    }
    static PageTextView* openPage(const QString& title, const QString& doc)
    {
        Library& library = Library::shared();
        const std::optional<Node> page = library.newNode(NodeKind::page, title, std::nullopt, {9000, 3200});
        EXPECT_TRUE(page);
        if (!page) return nullptr;
        EXPECT_TRUE(library.savePage(page->id, doc));
        library.undo().closeEventGroup();
        canvas().open(*page, std::nullopt);
        PageTextView* text = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (text = focusedPageText()) != nullptr; }))
            << "the page opens onto its text";
        return text;
    }
    static PageColumn* shownColumn()
    {
        auto* page = shownChild<PageScreen>();
        return page ? page->column() : nullptr;
    }
    static QString paragraph(const QString& words)
    {
        return QStringLiteral(R"({"type":"paragraph","content":[{"type":"text","text":"%1"}]})").arg(words);
    }
    static QString table()
    {
        const QString cell =
            QStringLiteral(R"({"type":"%1","content":[{"type":"paragraph","content":[{"type":"text","text":"%2"}]}]})");
        const QString row = QStringLiteral(R"({"type":"tableRow","content":[%1,%2]})");
        return QStringLiteral(R"({"type":"table","content":[%1,%2]})")
            .arg(row.arg(cell.arg("tableHeader", "Name"), cell.arg("tableHeader", "Role")),
                 row.arg(cell.arg("tableCell", "Ana"), cell.arg("tableCell", "Design")));
    }
    static QString doc(const QString& blocks, const QString& cover = QString())
    {
        const QString attrs = cover.isEmpty() ? QString() : QStringLiteral(R"("attrs":{"cover":"%1"},)").arg(cover);
        return QStringLiteral(R"({"type":"doc",%1"content":[%2]})").arg(attrs, blocks);
    }
    // Where the keyboard is, by what a reader calls it; "(nothing)" for
    // nowhere and "(unnamed …)" for a stop with no name.
    static QString focusName()
    {
        QWidget* now = QApplication::focusWidget();
        if (!now) return QStringLiteral("(nothing)");
        const QString name = spokenName(now);
        return name.isEmpty() ? QStringLiteral("(unnamed ") + QLatin1String(now->metaObject()->className()) + u')'
                              : name;
    }
    // `count` presses of `key`, the stops they reach by name.
    static QStringList walk(Qt::Key key, int count)
    {
        QStringList stops;
        for (int i = 0; i < count; ++i) {
            press(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            stops << focusName();
        }
        return stops;
    }
    static void focusNamed(QWidget* inside, const QString& name)
    {
        for (QWidget* w : inside->findChildren<QWidget*>())
            if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && spokenName(w) == name) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
        ADD_FAILURE() << "no stop named " << name.toStdString();
    }
};

// How much of the cover's tools is drawn: the share of their pill's pixels
// that differ from the band drawn with them gone.
double toolsDrawn(PageCoverBand& band, const QImage& bare)
{
    const QImage now = band.grab().toImage();
    const qreal ratio = now.devicePixelRatio();
    const QRect pill = band.tools()->geometry();
    int differ = 0, all = 0;
    for (int y = pill.top(); y <= pill.bottom(); y += 2)
        for (int x = pill.left(); x <= pill.right(); x += 2) {
            const QRgb a = now.pixel(int(x * ratio), int(y * ratio));
            const QRgb b = bare.pixel(int(x * ratio), int(y * ratio));
            ++all;
            differ += std::abs(qGray(a) - qGray(b)) > 12;
        }
    return all ? double(differ) / all : 0;
}

} // namespace

// "Change cover" and "Remove" stand in the Tab order where they are drawn:
// after the header's buttons, before the page's icon and title. The pill
// shows while the keyboard is on either of them, and goes once it has left,
// Tab or Shift+Tab, also after the picker opened and closed from the keys.
TEST_F(PageScreenWindowTest, TheCoverToolsTakeTheirDrawnTabPlaceAndShowWhileTheyHaveTheKeyboard)
{
    PageCoverBand* band = openCoveredPage(QStringLiteral("Harbour log"), QStringLiteral("Calm seas."));
    ASSERT_TRUE(band);
    ASSERT_FALSE(band->toolsShown());
    // The band drawn without its tools, to tell them from it.
    const QPointer<QGraphicsEffect> fade = band->tools()->graphicsEffect();
    ASSERT_TRUE(fade);
    const QImage bare = [&] {
        band->tools()->hide();
        QImage drawn = band->grab().toImage();
        band->tools()->show();
        return drawn;
    }();
    const auto shown = [&] { return toolsDrawn(*band, bare) > 0.05; };
    const auto hidden = [&] { return toolsDrawn(*band, bare) < 0.01; };
    ASSERT_TRUE(test::waitUntil(hidden)) << toolsDrawn(*band, bare);

    PageScreen* screen = shownChild<PageScreen>();
    focusNamed(screen, QStringLiteral("My Space"));
    const QStringList forward = walk(Qt::Key_Tab, 12);
    const qsizetype change = forward.indexOf(QStringLiteral("Change cover"));
    ASSERT_GE(change, 1) << forward.join(u" | ").toStdString();
    ASSERT_LT(change + 2, forward.size());
    EXPECT_EQ(forward[change + 1], QStringLiteral("Remove cover")) << forward.join(u" | ").toStdString();
    // Before them only the header, after them the title and the text.
    EXPECT_FALSE(forward.mid(0, change).contains(QStringLiteral("Page title"))) << forward.join(u" | ").toStdString();
    EXPECT_TRUE(forward.mid(change + 2).contains(QStringLiteral("Page title"))) << forward.join(u" | ").toStdString();

    // Tab onto "Change cover" shows the tools, on to "Remove" keeps them,
    // past it hides them; Shift+Tab back in shows them and out hides them.
    focusNamed(screen, QStringLiteral("My Space"));
    for (int i = 0; i <= change; ++i) press(Qt::Key_Tab);
    ASSERT_EQ(focusName(), QStringLiteral("Change cover"));
    EXPECT_TRUE(test::waitUntil(shown)) << "on Change cover: " << toolsDrawn(*band, bare);
    band->grab().save(test::shotPath(QStringLiteral("page-cover-tools-keyboard")));
    press(Qt::Key_Tab);
    ASSERT_EQ(focusName(), QStringLiteral("Remove cover"));
    EXPECT_TRUE(test::waitPastTimers(200ms));
    EXPECT_TRUE(shown()) << "on Remove: " << toolsDrawn(*band, bare);
    press(Qt::Key_Tab);
    EXPECT_TRUE(test::waitUntil(hidden)) << "past Remove, on " << focusName().toStdString() << ": "
                                         << toolsDrawn(*band, bare);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(focusName(), QStringLiteral("Remove cover"));
    EXPECT_TRUE(test::waitUntil(shown)) << "back on Remove: " << toolsDrawn(*band, bare);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(test::waitUntil(hidden)) << "before Change cover, on " << focusName().toStdString() << ": "
                                         << toolsDrawn(*band, bare);

    // The picker opened and closed from the keys leaves them shown while the
    // keyboard is back on "Change cover", and gone once it has left.
    press(Qt::Key_Tab);
    ASSERT_EQ(focusName(), QStringLiteral("Change cover"));
    press(Qt::Key_Return);
    ASSERT_TRUE(MenuCenter::shared().isOpen(band->menuID()));
    ASSERT_TRUE(test::waitUntil([] { return focusName() == u"Sand cover"; })) << focusName().toStdString();
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !MenuCenter::shared().isOpen(band->menuID()); }));
    ASSERT_TRUE(test::waitUntil([] { return focusName() == u"Change cover"; })) << focusName().toStdString();
    EXPECT_TRUE(test::waitPastTimers(200ms));
    EXPECT_TRUE(shown()) << "back on Change cover: " << toolsDrawn(*band, bare);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_TRUE(test::waitUntil(hidden)) << "after the picker, on " << focusName().toStdString() << ": "
                                         << toolsDrawn(*band, bare);
}

// As a person works it: the pill has finished showing before the picker
// opens, and the picker is closed with Escape once it has shown; the
// keyboard back on "Change cover" still sees the tools.
TEST_F(PageScreenWindowTest, TheCoverToolsStayShownWhenThePickerGivesTheKeyboardBack)
{
    PageCoverBand* band = openCoveredPage(QStringLiteral("Quay log"), QStringLiteral("Still water."));
    ASSERT_TRUE(band);
    const QImage bare = [&] {
        band->tools()->hide();
        QImage drawn = band->grab().toImage();
        band->tools()->show();
        return drawn;
    }();
    focusNamed(shownChild<PageScreen>(), QStringLiteral("Change cover"));
    ASSERT_TRUE(test::waitPastTimers(400ms));
    ASSERT_GT(toolsDrawn(*band, bare), 0.05) << "on Change cover";
    for (const Qt::Key close : {Qt::Key_Escape, Qt::Key_Return}) {
        press(Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([] { return focusName() == u"Sand cover"; })) << focusName().toStdString();
        ASSERT_TRUE(test::waitPastTimers(400ms));
        press(close);
        ASSERT_TRUE(test::waitUntil([&] { return !MenuCenter::shared().isOpen(band->menuID()); }));
        ASSERT_TRUE(test::waitUntil([] { return focusName() == u"Change cover"; })) << focusName().toStdString();
        ASSERT_TRUE(test::waitPastTimers(400ms));
        EXPECT_GT(toolsDrawn(*band, bare), 0.05)
            << (close == Qt::Key_Escape ? "after Escape" : "after a pick") << ", the keyboard on Change cover";
    }
}

// The page's own crumb is made once the header knows its width, after the
// header's other controls; Tab still meets it where it is drawn, between
// Back and Search, and Shift+Tab from the header's first control leaves it
// for the end of the round.
TEST_F(PageScreenWindowTest, TheTitleCrumbTakesItsDrawnTabPlace)
{
    PageTextView* text = openPage(QStringLiteral("Harbour plan"), doc(paragraph(QStringLiteral("Moorings."))));
    ASSERT_TRUE(text);
    const auto renames = [] {
        QWidget* now = QApplication::focusWidget();
        return now && now->accessibleDescription() == u"Renames the page";
    };
    focusNamed(shownChild<PageScreen>(), QStringLiteral("Back"));
    press(Qt::Key_Tab);
    EXPECT_TRUE(renames()) << "Tab from Back reached " << focusName().toStdString();
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("Search"));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(renames()) << "Shift+Tab from Search reached " << focusName().toStdString();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), QStringLiteral("Back"));
    focusNamed(shownChild<PageScreen>(), QStringLiteral("My Space"));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(renames()) << "Shift+Tab from My Space reached the title crumb";
}

// The sideways scroller of a table is no Tab stop: Shift+Tab from the
// header's first control goes round a page with a table as round one
// without, the cover's tools included. On the table's rest after Escape,
// Tab and Shift+Tab go on to the next and the previous stop.
TEST_F(PageScreenWindowTest, ATableInAPageLetsTabGoOn)
{
    const QString words = paragraph(QStringLiteral("Who does what."));
    ASSERT_TRUE(openPage(QStringLiteral("Plain crew"), doc(words, QStringLiteral("tone:mint"))));
    focusNamed(shownChild<PageScreen>(), QStringLiteral("My Space"));
    const QStringList plain = walk(Qt::Key_Backtab, 3);
    canvas().setOpenPage(std::nullopt);
    ASSERT_TRUE(test::waitUntil([] { return !shownChild<PageScreen>(); }));

    PageTextView* text = openPage(QStringLiteral("Tabled crew"), doc(words + u',' + table(), QStringLiteral("tone:mint")));
    ASSERT_TRUE(text);
    LiveTableView* grid = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (grid = text->findChild<LiveTableView*>()) && grid->isVisible(); }));
    focusNamed(shownChild<PageScreen>(), QStringLiteral("My Space"));
    QStringList tabled = walk(Qt::Key_Backtab, 3);
    tabled.replaceInStrings(QStringLiteral("Tabled crew"), QStringLiteral("Plain crew"));
    EXPECT_EQ(tabled, plain);
    EXPECT_EQ(plain.value(0), QStringLiteral("Plain crew")) << "Shift+Tab from the header's first goes to the text";
    EXPECT_FALSE(grid->scroller()->focusPolicy() & Qt::TabFocus);

    // Into the first cell from the words above, out onto the table's rest.
    text->setFocus(Qt::OtherFocusReason);
    QTextCursor end(text->document());
    end.setPosition(0);
    text->setTextCursor(end);
    press(Qt::Key_End);
    press(Qt::Key_Down);
    ASSERT_TRUE(test::waitUntil([&] { return grid->editor()->hasFocus(); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(grid->hasFocus());
    QWidget* const rest = grid;
    press(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), rest) << "Tab stayed on the table";
    EXPECT_FALSE(QApplication::focusWidget() && rest->isAncestorOf(QApplication::focusWidget()))
        << focusName().toStdString() << " is inside the table";
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    const QString after = focusName();
    EXPECT_EQ(after, QStringLiteral("My Space")) << "the table is the last stop: Tab goes round to the first";
    // Back on the rest, Shift+Tab goes the other way.
    grid->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), rest) << "Shift+Tab stayed on the table";
    EXPECT_EQ(focusName(), QStringLiteral("Tabled crew")) << "Shift+Tab goes back to the text";
    EXPECT_NE(QApplication::focusWidget(), nullptr);
}

// Once the keyboard has been in a cell and left it, Shift+Tab from the
// header's first control still goes round the page as before, not into the
// cell last edited; typing into the page first, as a person does.
TEST_F(PageScreenWindowTest, ShiftTabFromTheHeaderStaysOutOfACellUsedBefore)
{
    const QString words = paragraph(QStringLiteral("Who does what."));
    PageTextView* text = openPage(QStringLiteral("Used crew"), doc(words + u',' + table(), QStringLiteral("tone:mint")));
    ASSERT_TRUE(text);
    LiveTableView* grid = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (grid = text->findChild<LiveTableView*>()) && grid->isVisible(); }));
    focusNamed(shownChild<PageScreen>(), QStringLiteral("My Space"));
    const QStringList before = walk(Qt::Key_Backtab, 2);

    text->setFocus(Qt::OtherFocusReason);
    QTextCursor start(text->document());
    start.setPosition(0);
    text->setTextCursor(start);
    press(Qt::Key_End);
    press(Qt::Key_Down);
    ASSERT_TRUE(test::waitUntil([&] { return grid->editor()->hasFocus(); }));
    press(Qt::Key_X);
    press(Qt::Key_Escape);
    ASSERT_TRUE(grid->hasFocus());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), QStringLiteral("Used crew")) << "Shift+Tab from the table's rest goes back to the text";

    focusNamed(shownChild<PageScreen>(), QStringLiteral("My Space"));
    const QStringList after = walk(Qt::Key_Backtab, 2);
    EXPECT_EQ(after, before) << after.join(u" | ").toStdString();
    press(Qt::Key_Tab);
    focusNamed(shownChild<PageScreen>(), QStringLiteral("My Space"));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(QApplication::focusWidget() && grid->isAncestorOf(QApplication::focusWidget()))
        << "Shift+Tab from My Space went into the cell " << focusName().toStdString();
}

// Ctrl+K on a selection in the page opens the link dialog, heard as a dialog
// named by its title, rather than Search; without a selection it is Search.
TEST_F(PageScreenWindowTest, CtrlKOnASelectionOpensTheLinkDialogAndWithoutOneSearch)
{
    PageTextView* text = openPage(QStringLiteral("Links to add"), doc(paragraph(QStringLiteral("Tide tables here."))));
    ASSERT_TRUE(text);
    QTextCursor start(text->document());
    start.setPosition(0);
    text->setTextCursor(start);
    for (int i = 0; i < 4; ++i) QTest::keyClick(text, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(text->textCursor().selectedText(), QStringLiteral("Tide"));
    ASSERT_TRUE(test::waitUntil([&] { return text->textBubble().isShown(); }));
    QTest::keyClick(text, Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(Palette::shared().isOpen()) << "Search opened";
    ASSERT_TRUE(LinkDialog::shared().isOpen());
    QWidget* card = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        card = root->findChild<QWidget*>(QStringLiteral("LinkDialogCard"));
        return card && card->isVisible();
    }));
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Dialog);
    EXPECT_TRUE(element->state().modal);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Add link"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([] { return !LinkDialog::shared().isOpen(); }));
    ASSERT_TRUE(test::waitUntil([&] { return text->hasFocus(); }));
    EXPECT_EQ(text->textCursor().selectedText(), QStringLiteral("Tide")) << "the selection came back";

    // With only a caret, Ctrl+K is the window's Search.
    QTextCursor caret = text->textCursor();
    caret.clearSelection();
    text->setTextCursor(caret);
    QTest::keyClick(text, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(Palette::shared().isOpen());
    EXPECT_FALSE(LinkDialog::shared().isOpen());
    Palette::shared().close();
    ASSERT_TRUE(test::waitUntil([] { return !root->veiled(); }));
}

// The same keys as a person types them: the selection made and Ctrl+K
// pressed through the window, where the window's Search sees every key
// before the page does.
TEST_F(PageScreenWindowTest, CtrlKTypedIntoTheWindowOnASelectionOpensTheLinkDialog)
{
    PageTextView* text = openPage(QStringLiteral("Links typed"), doc(paragraph(QStringLiteral("Tide tables here."))));
    ASSERT_TRUE(text);
    press(Qt::Key_Home);
    for (int i = 0; i < 4; ++i) press(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(text->textCursor().selectedText(), QStringLiteral("Tide"));
    ASSERT_TRUE(test::waitUntil([&] { return text->textBubble().isShown(); }));
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(Palette::shared().isOpen()) << "Search opened";
    EXPECT_TRUE(LinkDialog::shared().isOpen());
    if (Palette::shared().isOpen()) Palette::shared().close();
    if (LinkDialog::shared().isOpen()) press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([] { return !root->veiled() && !LinkDialog::shared().isOpen(); }));
}

// The pointer that rests on the outline's strip until its card opens, then
// leaves in one quick move, closes the card, wherever it goes: across the
// window, or out of it.
TEST_F(PageScreenWindowTest, TheOutlinesCardClosesWhenThePointerJumpsAway)
{
    QStringList blocks;
    for (const char* h : {"Morning", "Noon", "Evening"}) {
        blocks << QStringLiteral(R"({"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"%1"}]})")
                      .arg(QLatin1String(h));
        for (int i = 0; i < 4; ++i) blocks << paragraph(QStringLiteral("Words of the day."));
    }
    ASSERT_TRUE(openPage(QStringLiteral("Day outline"), doc(blocks.join(u','))));
    PageColumn* column = shownColumn();
    ASSERT_TRUE(column);
    PageOutline* outline = column->outline();
    ASSERT_TRUE(test::waitUntil([&] { return outline->isVisible(); }));
    const QPoint strip = outline->mapTo(root, outline->rect().center());
    // The pointer as the window system moves it: one move event, where the
    // cursor then is.
    const auto pointTo = [](QPoint inWindow) {
        QCursor::setPos(root->mapToGlobal(inWindow));
        QCoreApplication::processEvents();
    };
    const struct {
        const char* name;
        QPoint to;
    } jumps[] = {
        {"to the window's right edge", QPoint(root->width() - 2, strip.y())},
        {"out of the window", QPoint(root->width() + 60, strip.y())},
        {"across the page", QPoint(40, root->height() / 2)},
    };
    for (const auto& jump : jumps) {
        SCOPED_TRACE(jump.name);
        pointTo(strip);
        ASSERT_TRUE(test::waitUntil([&] { return outline->cardOpen(); })) << "resting on the strip opens the card";
        auto* card = column->findChild<QWidget*>(QStringLiteral("PageOutlineCard"));
        ASSERT_TRUE(card);
        ASSERT_TRUE(test::waitUntil([&] {
            auto* presence = card->findChild<Presence*>();
            return card->isVisible() && presence && !presence->moving();
        }));
        pointTo(jump.to);
        EXPECT_TRUE(test::waitUntil([&] { return !outline->cardOpen(); })) << "the card stayed open";
        EXPECT_TRUE(test::waitUntil([&] { return !card->isVisible(); }));
    }
    pointTo(QPoint(2, root->height() - 2));
}
