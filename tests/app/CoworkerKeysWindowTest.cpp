// The coworker's keys in the real window: Space held over the canvas,
// where the keyboard goes when the coworker opens an item beside, and what
// it takes as on screen where the keyboard is when it opens.
#include "AppTestSupport.h"
#include "app/RootView.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/view/CanvasScreen.h"
#include "coworker/Coworker.h"
#include "coworker/panel/AskBar.h"
#include "coworker/panel/CoworkerPanel.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "palette/Palette.h"
#include "palette/PaletteSheet.h"
#include "pages/editor/PageTextView.h"
#include "panes/Panes.h"
#include "support/MiniPDF.h"
#include "viewers/Viewer.h"
#include "viewers/pdf/PDFPagesView.h"

#include <QApplication>
#include <functional>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// X11 scan codes of the two Ctrl keys.
constexpr quint32 leftCtrl = 37;
constexpr quint32 rightCtrl = 105;

// The window, the coworker, the panes and spaceHeld are shared statics that outlive a single test,
// so each test must leave them as it found them. The helpers send keys through the window and look
// widgets up afresh, and nearly every step that depends on layout or focus is polled with
// waitUntil before the next one builds on it.
class CoworkerKeysWindow : public test::WindowSuite {
protected:
    void TearDown() override
    {
        // The draft is emptied on its own because the ask field's text lives in the shared
        // coworker, and a leftover would make the next test's draft comparison fail. spaceHeld is
        // reset by hand for a test that ended between press and release.
        Coworker& coworker = Coworker::shared();
        coworker.setDraft(QString());
        coworker.close();
        Panes::shared().closeAll();
        CanvasModel::spaceHeld = false;
        // The next test opens a panel that has finished going.
        EXPECT_TRUE(test::waitUntil([] { return !root->findChild<CoworkerLayer*>()->isVisible(); }));
    }

    // A key as the system hands it to the window, with its scan code.
    static void key(QEvent::Type type, int code, const QString& text = {}, bool repeat = false,
                    quint32 scanCode = 0, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The scan code goes in as the native one, which is what tells the two Ctrl keys apart,
        // since both carry Qt::Key_Control. The last argument marks an auto-repeat.
        QKeyEvent event(type, code, modifiers, scanCode, 0, 0, text, repeat);
        // Sent to the native window and not to a widget, so the key takes the application's own
        // route to whatever has the keyboard. Events posted in response are run before the helper
        // returns.
        QApplication::sendEvent(root->windowHandle(), &event);
        QCoreApplication::processEvents();
    }
    // Both Ctrl keys down, then up.
    static void chord()
    {
        // The modifiers follow the keys still down: releasing the right Ctrl keeps ControlModifier
        // because the left one is held, and the last release carries none.
        key(QEvent::KeyPress, Qt::Key_Control, {}, false, leftCtrl, Qt::ControlModifier);
        key(QEvent::KeyPress, Qt::Key_Control, {}, false, rightCtrl, Qt::ControlModifier);
        key(QEvent::KeyRelease, Qt::Key_Control, {}, false, rightCtrl, Qt::ControlModifier);
        key(QEvent::KeyRelease, Qt::Key_Control, {}, false, leftCtrl);
    }
    // Hidden editors are passed over, so a null result also means that the page is not in view.
    // The tests use it both to find an editor and to check that a page has gone.
    static PageTextView* editorOf(const QString& pageID)
    {
        for (PageTextView* view : root->findChildren<PageTextView*>())
            if (view->pageID == pageID && view->isVisible()) return view;
        return nullptr;
    }
};

TEST_F(CoworkerKeysWindow, SpaceHeldOverTheCanvasStaysOutOfAPanelThatOpensMeanwhile)
{
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    root->findChild<CanvasScreen*>()->setFocus();
    Coworker& coworker = Coworker::shared();
    // A first press, not a repeat, with the keyboard on the canvas. This is what sets spaceHeld,
    // and the rest of the test depends on that state outlasting the change of focus.
    key(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    ASSERT_TRUE(CanvasModel::spaceHeld);
    // Space still held, the person calls up the coworker: its field takes
    // the keyboard, and the key goes on repeating.
    chord();
    ASSERT_TRUE(coworker.isOpen());
    ASSERT_TRUE(test::waitUntil([] { return dynamic_cast<AskField*>(QApplication::focusWidget()) != nullptr; }))
        << "the ask field takes the keyboard";
    // A held key arrives as pairs of release and press, both flagged as repeats. If such a release
    // counted as real, the hold would end in the first round and the press after it would type a
    // space into the draft.
    for (int i = 0; i < 3; ++i) {
        key(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "), true);
        key(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "), true);
    }
    EXPECT_EQ(coworker.draft(), QString()) << "the repeats of the held Space type nothing";
    // The release without the repeat flag is the true end of the hold. It must reach the canvas
    // state although the ask field has the keyboard by now, and it must still type nothing.
    key(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_FALSE(CanvasModel::spaceHeld);
    EXPECT_EQ(coworker.draft(), QString());
    // A new press of Space types into the field as any key does.
    key(QEvent::KeyPress, Qt::Key_A, QStringLiteral("a"));
    // With the hold over, Space is an ordinary character again. The draft becomes "a " and
    // spaceHeld stays false, so a press in the field does not start a new hold.
    key(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    key(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(coworker.draft(), QStringLiteral("a "));
    EXPECT_FALSE(CanvasModel::spaceHeld);
}

// The letters typed the moment after the keys that call up the coworker
// or the palette, in one burst with no wait, are the field's: none goes to
// the canvas under it or is lost on the way.
TEST_F(CoworkerKeysWindow, LettersTypedRightAfterTheShortcutReachTheField)
{
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    Coworker& coworker = Coworker::shared();
    Palette& palette = Palette::shared();
    // Each case pairs the keys that open a field with a way to read what it holds and a way to
    // close it, so both fields go through the same burst of typing.
    const struct {
        const char* name;
        std::function<void()> shortcut;
        std::function<QString()> typed;
        std::function<void()> close;
    } cases[] = {
        {"the coworker", [] { chord(); }, [&] { return coworker.draft(); }, [&] { coworker.close(); }},
        {"the palette", [] { QTest::keyClick(root->windowHandle(), Qt::Key_K, Qt::ControlModifier); },
         [&] { return palette.query(); }, [&] { palette.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing only starts the layers on their way out. The second round, which opens the
        // palette, must not begin while the coworker's panel from the first is still visible.
        ASSERT_TRUE(test::waitUntil([] {
            return !root->findChild<CoworkerLayer*>()->isVisible() && !root->findChild<PaletteLayer*>()->isVisible();
        }));
        auto* canvas = root->findChild<CanvasScreen*>();
        canvas->setFocus();
        ASSERT_TRUE(test::waitUntil([&] { return canvas->hasFocus(); }));
        coworker.setDraft(QString());
        c.shortcut();
        // No wait stands between the shortcut and these letters, which is the point of the test: a
        // wait here would hide letters going to the canvas. The first two go to the native window,
        // the next two by way of a null widget.
        for (const char letter : QByteArray("pl")) QTest::keyClick(root->windowHandle(), letter);
        // As the window hands keys on to the widget with the keyboard.
        for (const char letter : QByteArray("an")) QTest::keyClick(static_cast<QWidget*>(nullptr), letter);
        // The comparison is with the whole word, so a letter that is lost, doubled or out of order
        // fails it. It is polled because the text may reach the field a little later.
        EXPECT_TRUE(test::waitUntil([&] { return c.typed() == u"plan"; }))
            << "the field holds \"" << c.typed().toStdString() << "\"";
        c.close();
    }
}

TEST_F(CoworkerKeysWindow, AnItemOpenedBesideGivesTheKeyboardBackOnlyToAPaneStillInView)
{
    Library& library = Library::shared();
    const std::optional<Node> notes = library.newNode(NodeKind::page, QStringLiteral("Notes"), std::nullopt, {0, 0});
    const std::optional<Node> other = library.newNode(NodeKind::page, QStringLiteral("Other"), std::nullopt, {300, 0});
    ASSERT_TRUE(notes && other);
    // Each case: the window's width, and whether the pane with the keyboard
    // still shows beside the new one.
    const struct {
        int width;
        bool stays;
    } cases[] = {{1000, false}, {1700, true}};
    // At 1000 wide the new pane takes the place of the one with the keyboard, so its editor must
    // be neither focused nor visible afterwards. At 1700 both fit, and the editor must be both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        root->resize(c.width, 800);
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root));
        Panes::shared().open(notes->id, NodeKind::page, std::nullopt);
        PageTextView* editor = nullptr;
        // The editor appears some time after the pane is opened, so the condition stores it as
        // soon as it is found.
        ASSERT_TRUE(test::waitUntil([&] { return (editor = editorOf(notes->id)) != nullptr; }));
        editor->setFocus();
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == editor; }));
        Coworker& coworker = Coworker::shared();
        ASSERT_TRUE(test::waitUntil([] { return !root->findChild<CoworkerLayer*>()->isVisible(); }));
        coworker.open();
        ASSERT_TRUE(coworker.isOpen());
        ASSERT_TRUE(test::waitUntil([] { return dynamic_cast<AskField*>(QApplication::focusWidget()) != nullptr; }))
            << "the panel's field takes the keyboard";
        // An item chip of the answer opens its item beside.
        coworker.revealBeside(*other, std::nullopt, std::nullopt);
        EXPECT_FALSE(coworker.isOpen());
        // Checked with no wait, so the keyboard must be back by the time revealBeside returns. The
        // visibility check below comes only after the other page's editor shows, when the panes
        // have been laid out.
        EXPECT_EQ(QApplication::focusWidget() == editor, c.stays);
        ASSERT_TRUE(test::waitUntil([&] { return editorOf(other->id) != nullptr; }));
        EXPECT_EQ(editorOf(notes->id) != nullptr, c.stays);
        Panes::shared().closeAll();
        // Both rounds open the same two pages. Without this wait the next round could pick up an
        // editor that is about to go.
        ASSERT_TRUE(test::waitUntil([&] { return !editorOf(notes->id) && !editorOf(other->id); }));
    }
}

TEST_F(CoworkerKeysWindow, WhatIsOnScreenIsTheItemWhereTheKeyboardIsWithTheWordsSelectedInIt)
{
    root->resize(1700, 800);
    Library& library = Library::shared();
    const std::optional<Node> folder = library.newNode(NodeKind::folder, QStringLiteral("Desk"), std::nullopt, {0, 0});
    ASSERT_TRUE(folder);
    // The ids keep the order of creation, so cards[0] is "apples" and cards[4] is "Eggs". The
    // number of cards so far also places each one, at x = 0, 300, 600, 900 and 1200.
    QStringList cards;
    for (const char* title : {"apples", "Budget", "Cats", "Dogs", "Eggs"})
        cards << library.newNode(NodeKind::page, QLatin1String(title), folder->id, {double(cards.size()) * 300, 0})->id;
    const std::optional<Node> notes = library.newNode(NodeKind::page, QStringLiteral("Side notes"), std::nullopt, {0, 400});
    const std::optional<Node> box = library.newNode(NodeKind::folder, QStringLiteral("Box"), std::nullopt, {300, 400});
    ASSERT_TRUE(notes && box);
    CanvasModel& canvas = root->model();
    canvas.show(folder->id);
    ASSERT_TRUE(test::waitUntil([&] { return canvas.folderID() == folder->id; }));
    // The cards lie inside the folder, so the canvas shows it first. A QSet has no order of its
    // own, so the order expected below cannot come from the selection.
    canvas.setSelection(QSet<QString>(cards.cbegin(), cards.cend()));
    Coworker& coworker = Coworker::shared();
    // Each case: what the pane beside shows, and whether some of its words
    // are selected.
    const struct {
        const char* name;
        bool page;
        bool select;
    } cases[] = {{"a page with words selected", true, true}, {"a page", true, false}, {"a folder", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root));
        Panes::shared().open(c.page ? *notes : *box, std::nullopt);
        QWidget* target = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            // A pane can be listed before it has a frame, and the click below needs the frame. A
            // page must also have its editor, while for a folder target stays null.
            const std::vector<Panes::Pane>& panes = Panes::shared().panes();
            if (panes.empty() || !Panes::shared().frames().contains(panes.back().id)) return false;
            return !c.page || (target = editorOf(notes->id)) != nullptr;
        }));
        // The person clicks into the pane.
        const QRectF frame = Panes::shared().frames().value(Panes::shared().panes().back().id);
        // The click is sent to the window, so the editor's centre is mapped to the root's
        // coordinates. A folder has no editor and takes the centre of its pane's frame.
        const QPoint at = target ? target->mapTo(root, target->rect().center()) : frame.center().toPoint();
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_TRUE(test::waitUntil([] { return Panes::shared().focusID() != Panes::mainID; }))
            << at.x() << "," << at.y() << " frames " << Panes::shared().frames().size();
        if (c.select) {
            auto* editor = static_cast<PageTextView*>(target);
            editor->setFocus();
            QTest::keyClicks(editor, QStringLiteral("hello world"));
            // textCursor() returns a copy, so the selection takes effect only when it is set back.
            // Typing leaves the cursor after "hello world"; one word back with the anchor kept
            // selects "world".
            QTextCursor cursor = editor->textCursor();
            cursor.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
            editor->setTextCursor(cursor);
        }
        coworker.open();
        if (c.page) {
            ASSERT_TRUE(coworker.screen());
            EXPECT_EQ(coworker.screen()->itemID, notes->id);
            // Without selected words the selection is absent, not an empty string.
            EXPECT_EQ(coworker.screen()->selection, c.select ? std::optional<QString>(QStringLiteral("world")) : std::nullopt);
        } else {
            EXPECT_FALSE(coworker.screen()) << "a folder beside is no item in focus";
        }
        // The cards selected on the canvas go first, in title order, a
        // capital before a small letter, and then the item in focus.
        QStringList expected{cards[1], cards[2], cards[3], cards[4], cards[0]};
        if (c.page) expected << notes->id;
        EXPECT_EQ(coworker.context(), expected);
        // Only the five cards count as grouped. With a page beside, the context holds six ids and
        // this is still five; with a folder it holds just the five.
        EXPECT_EQ(coworker.grouped(), 5);
        coworker.close();
        Panes::shared().closeAll();
        ASSERT_TRUE(test::waitUntil([] { return Panes::shared().panes().empty(); }));
    }
    // TearDown does not touch the canvas, so the selection and the folder shown are put back here.
    canvas.setSelection({});
    canvas.show(std::nullopt);
}

TEST_F(CoworkerKeysWindow, APdfInTheViewerGoesWithItsPageCountDocumentAndSelectedWords)
{
    root->resize(1200, 800);
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    Library& library = Library::shared();
    test::MiniPDF made;
    for (int i = 1; i <= 4; ++i) made.pages.push_back({612, 792, 0, {QStringLiteral("Elastic demand, page %1").arg(i)}});
    // The node is built by hand with a path made from the first eight characters of its id. The
    // bytes are written to that path under the library's root before the row goes in, so the
    // viewer has a document to load.
    Node file;
    file.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    file.spaceID = library.space()->id;
    file.kind = NodeKind::file;
    file.title = QStringLiteral("Paper.pdf");
    file.mime = QStringLiteral("application/pdf");
    file.path = QStringLiteral("My Space/") + file.id.left(8) + QStringLiteral("/Paper.pdf");
    file.position = library.nextOrderKey(std::nullopt);
    const QString path = library.root() + u'/' + *file.path;
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(test::writeFile(path, made.bytes()));
    // The row goes straight into the database, so the library is refreshed before it is asked for
    // the node, whose result is dereferenced at once.
    library.db()->transaction([&] { Library::insertNodeRows(std::span<const Node>(&file, 1), *library.db()); });
    library.refresh();
    root->model().open(*library.node(file.id), 2, std::nullopt, false, true);
    PDFPagesView* pages = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // A view counts once it is visible, has its document and stands on the page asked for.
        // Before that the page count or page could not be relied on.
        for (PDFPagesView* view : root->findChildren<PDFPagesView*>())
            if (view->isVisible() && view->document() && view->currentPage() == 2) pages = view;
        return pages != nullptr;
    }));
    // The person picks words on the page shown and asks from there.
    PDFSelection picked;
    // The viewer counts pages from zero and the coworker from one: page 2 here is expected as page
    // 3 of 4 below.
    picked.page = 2;
    picked.text = QStringLiteral("Elastic demand");
    pages->setCurrentSelection(picked);
    pages->setFocus();
    // The keyboard may land on a child of the view, which counts as well.
    ASSERT_TRUE(test::waitUntil([&] { return pages->hasFocus() || pages->isAncestorOf(QApplication::focusWidget()); }));
    Coworker& coworker = Coworker::shared();
    coworker.open();
    ASSERT_TRUE(coworker.screen());
    const ScreenFocus& focus = *coworker.screen();
    EXPECT_EQ(focus.itemID, file.id);
    EXPECT_EQ(focus.page, 3);
    EXPECT_EQ(focus.pageCount, 4);
    EXPECT_EQ(focus.selection, QStringLiteral("Elastic demand"));
    EXPECT_EQ(focus.document.lock(), pages->document()) << "the document the viewer shows, held weakly";
    coworker.close();
    // TearDown closes the panes but not the viewer, so it is closed here and waited for.
    Viewer::shared().close();
    ASSERT_TRUE(test::waitUntil([] { return !Viewer::shared().isOpen(); }));
}

} // namespace
