/*
 * Checks which key presses and clipboard commands the canvas takes for itself, and what they then
 * do to the model and the library. The canvas owns its input only if nothing stands in front of
 * it, which it learns from providers for the keyboard, surfaces, coworker, moves, panes and file
 * viewer; tests put their own providers in place for one scope. handle and paste return whether
 * the input was taken, which is not the same as something having changed. Links appear in the
 * library at once, whereas pasted files and pictures come in later and are waited for. HEIC
 * decoding, which pasted pictures depend on, is checked here too.
 */
#include "canvas/CanvasFixture.h"
#include "support/LibraryStandIns.h"
#include "support/SourcePlaces.h"

#include "canvas/model/CanvasClipboard.h"
#include "canvas/model/CanvasKeys.h"
#include "canvas/cards/Fans.h"
#include "chrome/FileOpening.h"
#include "interface/KeyCodes.h"
#include "library/CardGeometry.h"
#include "library/Library.h"
#include "library/LibraryNotices.h"
#include "pages/document/PageMarkdown.h"
#include "platform/HeifPicture.h"
#include "platform/UndoManager.h"
#include "support/TestSupport.h"
#include "support/TimerWait.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>

namespace corbelia::test {

// Gives the model a window that is created but not shown, and a keyboard provider that calls
// exactly that widget the key window. A press built by key() therefore passes the window check
// unless a test changes it.
class CanvasKeysTest : public CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        window = std::make_unique<QWidget>();
        // The model gets a plain pointer and the fixture keeps ownership, so the model must let go
        // of the window before the widget is destroyed.
        model->setWindow(window.get());
        keyboard.keyWindow = [this](QWidget* w) { return w == window.get(); };
        // These flags are static and so outlast the model; a test that stopped with Space held
        // would otherwise leave it held for the next one.
        CanvasModel::spaceHeld = false;
        CanvasModel::handShown = false;
    }
    void TearDown() override
    {
        // The order matters: first the model drops its pointer, then the base class takes its
        // state down, and the widget goes last.
        model->setWindow(nullptr);
        CanvasFixture::TearDown();
        window.reset();
    }
    // By default a plain first press, not a repeat, in the fixture's window; tests change single
    // fields to get the other cases.
    KeyPress key(int code, Qt::KeyboardModifiers modifiers = {}, bool down = true)
    {
        KeyPress k;
        k.code = code;
        k.modifiers = modifiers;
        k.down = down;
        k.window = window.get();
        return k;
    }
    std::unique_ptr<QWidget> window;
    StandInKeyboard keyboard;

private:
    // Declared after keyboard, so it is built later and destroyed earlier, and the registration
    // does not outlive the object it points to.
    ScopedProvider<CanvasKeyboard> m_keyboard{&keyboard};
};

// What stands in front of the canvas, each answering as no provider would.
struct Doors {
    StandInKeyboard keyboard;
    StandInSurfaces surfaces;
    StandInCoworker coworker;
    StandInMoves moves;
    StandInPanes panes;
};

// The Escape gate: each row closes one door; the first row is the open case.
TEST_F(CanvasKeysTest, TheEscapeGate)
{
    // make changes either the providers or the press itself, so conditions of both kinds fit into
    // one table.
    struct Case {
        const char* what;
        std::function<void(Doors&, KeyPress&)> make;
        bool owned;
    };
    // Qt::ControlModifier is the Command key on macOS. Shift and Command each refuse the press,
    // while Qt::KeypadModifier does not count as a modifier held.
    const Case cases[] = {
        {"plain Escape", [](Doors&, KeyPress&) {}, true},
        {"Caps Lock does not matter", [](Doors&, KeyPress& k) { k.modifiers = Qt::KeypadModifier; }, true},
        {"with Shift", [](Doors&, KeyPress& k) { k.modifiers = Qt::ShiftModifier; }, false},
        {"with Command", [](Doors&, KeyPress& k) { k.modifiers = Qt::ControlModifier; }, false},
        {"key up", [](Doors&, KeyPress& k) { k.down = false; }, false},
        {"another key", [](Doors&, KeyPress& k) { k.code = KeyCodes::returnKey; }, false},
        {"no window", [](Doors&, KeyPress& k) { k.window = nullptr; }, false},
        {"not the key window", [](Doors& d, KeyPress&) { d.keyboard.keyWindow = [](QWidget*) { return false; }; },
         false},
        {"a text field has the keys", [](Doors& d, KeyPress&) { d.keyboard.textKeys = true; }, false},
        {"the mouse button is down", [](Doors& d, KeyPress&) { d.keyboard.buttonDown = true; }, false},
        {"a menu is open", [](Doors& d, KeyPress&) { d.surfaces.menu = true; }, false},
        {"the palette is open", [](Doors& d, KeyPress&) { d.surfaces.palette = true; }, false},
        {"the coworker is open", [](Doors& d, KeyPress&) { d.coworker.open = true; }, false},
        {"a sheet is up", [](Doors& d, KeyPress&) { d.surfaces.sheet = true; }, false},
        {"the move dialog", [](Doors& d, KeyPress&) { d.moves.up = true; }, false},
        {"the link dialog", [](Doors& d, KeyPress&) { d.surfaces.linkDialog = true; }, false},
        {"the update panel", [](Doors& d, KeyPress&) { d.surfaces.updatePanel = true; }, false},
        {"another pane focused", [](Doors& d, KeyPress&) { d.panes.focused = false; }, false},
        {"main pane hidden", [](Doors& d, KeyPress&) { d.panes.shown = false; }, false},
        {"a divider moved by keys", [](Doors& d, KeyPress&) { d.panes.dividerCancelled = true; }, false},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so a door closed by one row is open again in the next.
        Doors doors;
        // The new keyboard has to know the test window, or even the first row would be refused. It
        // is set before make runs, because one row replaces this very function.
        doors.keyboard.keyWindow = keyboard.keyWindow;
        KeyPress k = key(KeyCodes::escape);
        c.make(doors, k);
        // The guards live inside the loop body, so the checks after the loop run against the
        // fixture's own keyboard again.
        const ScopedProvider<CanvasKeyboard> keyboardGuard(&doors.keyboard);
        const ScopedProvider<CanvasSurfaces> surfacesGuard(&doors.surfaces);
        const ScopedProvider<CanvasCoworker> coworkerGuard(&doors.coworker);
        const ScopedProvider<CanvasMoves> movesGuard(&doors.moves);
        const ScopedProvider<CanvasPanes> panesGuard(&doors.panes);
        EXPECT_EQ(CanvasKeys::isCanvasEscape(*model, k), c.owned) << c.what;
    }
    // A page over the canvas does not close the gate: Escape is what closes it.
    model->setOpenPage(add(NodeKind::page, {0, 0}));
    EXPECT_TRUE(CanvasKeys::isCanvasEscape(*model, key(KeyCodes::escape)));
    // The same open page leads to two answers: Escape still belongs to the canvas, other keys do
    // not.
    EXPECT_FALSE(CanvasKeys::canvasOwnsKeys(*model));
}

// A file viewer in front of the canvas, or one that closed this turn.
class StandInViewer final : public FileOpening, public ViewerKeyFocus {
public:
    // The three answers are set independently, so a row can close the gate by one of them alone.
    // Opening and closing do nothing, and shown changes only when a test sets it.
    std::optional<Node> shown;
    bool closed = false;
    bool keys = false;
    void openFile(const Node&, std::optional<int>, const std::optional<QString>&, const std::optional<QPointF>&,
                  bool, bool) override
    {
    }
    void closeFile() override {}
    std::optional<Node> shownFile() const override { return shown; }
    bool justClosed() const override { return closed; }
    bool viewerHasKeys() override { return keys; }
    void releaseKeys() override {}
};

// The input gate: each row puts one thing in front of the canvas, and then
// Command-A, Delete, Copy and Paste all leave the canvas alone; the first
// row is the open case.
TEST_F(CanvasKeysTest, TheInputGate)
{
    const Node a = add(NodeKind::page, {0, 0});
    const Node b = add(NodeKind::page, {300, 0});
    // The fan holds a and b; c and the link stay outside it, so c can be selected as a card of its
    // own in each row.
    const QString fan = *Fans::shared().make({a.id, b.id}, QString(), QPointF(600, 0));
    const Node c = add(NodeKind::page, {0, 300});
    const Node site = add(NodeKind::link, {300, 300});
    showTopLevel();
    auto* pasted = new QMimeData;
    pasted->setText(QStringLiteral("https://example.org/gate"));
    // The clipboard takes ownership of the mime data, which is why it is made with new and not
    // deleted here.
    QGuiApplication::clipboard()->setMimeData(pasted);
    // Has a viewer and no keyboard, unlike the struct of the same name outside: the fixture's
    // keyboard stays in force in every row.
    struct Doors {
        StandInSurfaces surfaces;
        StandInCoworker coworker;
        StandInMoves moves;
        StandInPanes panes;
        StandInViewer viewer;
    };
    struct Case {
        const char* what;
        // Takes the model as well, because a page, a website, the Trash view and a spread are
        // states of the model and not answers from a provider.
        std::function<void(Doors&, CanvasModel&)> close;
    };
    const Case cases[] = {
        {"nothing in front", [](Doors&, CanvasModel&) {}},
        {"a menu", [](Doors& d, CanvasModel&) { d.surfaces.menu = true; }},
        {"the file viewer", [&](Doors& d, CanvasModel&) { d.viewer.shown = c; }},
        {"a viewer that closed this turn", [](Doors& d, CanvasModel&) { d.viewer.closed = true; }},
        {"the palette", [](Doors& d, CanvasModel&) { d.surfaces.palette = true; }},
        {"a sheet", [](Doors& d, CanvasModel&) { d.surfaces.sheet = true; }},
        {"the update panel", [](Doors& d, CanvasModel&) { d.surfaces.updatePanel = true; }},
        {"the move dialog", [](Doors& d, CanvasModel&) { d.moves.up = true; }},
        {"the coworker panel", [](Doors& d, CanvasModel&) { d.coworker.open = true; }},
        {"another pane focused", [](Doors& d, CanvasModel&) { d.panes.focused = false; }},
        {"the main pane hidden", [](Doors& d, CanvasModel&) { d.panes.shown = false; }},
        {"a divider moved by keys", [](Doors& d, CanvasModel&) { d.panes.dividerByKeys = true; }},
        {"a viewer holding the keys", [](Doors& d, CanvasModel&) { d.viewer.keys = true; }},
        {"a page open", [&](Doors&, CanvasModel& m) { m.setOpenPage(c); }},
        {"a website open", [&](Doors&, CanvasModel& m) { m.setOpenLink(site); }},
        {"the trash shown", [](Doors&, CanvasModel& m) { m.setShowTrash(true); }},
        {"a fan spread open", [&](Doors&, CanvasModel& m) { m.openSpread(CanvasModel::fanKey(fan)); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // The open row is recognised by being first in the table, so another row must not be put
        // before it.
        const bool open = &row == &cases[0];
        Doors doors;
        const ScopedProvider<CanvasSurfaces> surfacesGuard(&doors.surfaces);
        const ScopedProvider<CanvasCoworker> coworkerGuard(&doors.coworker);
        const ScopedProvider<CanvasMoves> movesGuard(&doors.moves);
        const ScopedProvider<CanvasPanes> panesGuard(&doors.panes);
        const ScopedProvider<FileOpening> viewerGuard(&doors.viewer);
        const ScopedProvider<ViewerKeyFocus> viewerKeysGuard(&doors.viewer);
        // Starting from one selected card makes Command-A visible: the size rises above 1 only if
        // it was carried out.
        model->select({c.id}, true);
        row.close(doors, *model);
        // Counted after the row has set its condition, so the comparison below sees only what the
        // paste adds.
        const qsizetype before = library->children(std::nullopt).size();

        EXPECT_EQ(CanvasKeys::canvasOwnsKeys(*model), open);
        EXPECT_EQ(model->canCopyNow(), open);
        EXPECT_EQ(model->canPasteNow(), open);
        EXPECT_EQ(CanvasKeys::handle(*model, key(*KeyCodes::characterCode(u'a'), Qt::ControlModifier)), open);
        EXPECT_EQ(model->selection().size() > 1, open);
        // The open row leaves Delete out, since there it would be carried out and trash the
        // selected cards.
        if (!open && !model->spread().fan) {
            // An open spread takes Delete for its own member.
            EXPECT_FALSE(CanvasKeys::handle(*model, key(KeyCodes::deleteKey)));
            EXPECT_FALSE(library->nodePtr(c.id)->deletedAt);
        }
        EXPECT_EQ(model->pasteCommand(), open);
        // The pasted address becomes a link during the call, so the count is compared without a
        // wait: one more in the open row, unchanged in the others.
        EXPECT_EQ(library->children(std::nullopt).size(), before + (open ? 1 : 0));
        // Last, as copying takes the clipboard the paste reads.
        EXPECT_EQ(model->copyCommand(), open);

        // Open the way again for the next row.
        if (open) {
            // Takes the pasted link back out. Copying has since replaced the clipboard's content,
            // and the earlier mime data belonged to the clipboard, so a new object is made for the
            // rows that follow.
            library->undo().undo();
            QGuiApplication::clipboard()->setMimeData(pasted = new QMimeData);
            pasted->setText(QStringLiteral("https://example.org/gate"));
        }
        // The provider guards end with the loop body, but these states stay in the model and have
        // to be put back by hand.
        model->setOpenPage(std::nullopt);
        model->setOpenLink(std::nullopt);
        model->setShowTrash(false);
        if (model->spread().fan) model->closeSpread(false);
        // A closing spread may keep its fan for a while, and would then close the gate for the
        // next row as well. Stopping here avoids failures that have nothing to do with that row.
        ASSERT_TRUE(waitUntil([&] { return !model->spread().fan; }));
    }
}

// Rename and selection are both in place at the start, so each press has to show which of the two
// it ends, and in which order.
TEST_F(CanvasKeysTest, EscapeUndoesOneThingAtATime)
{
    const Node a = add(NodeKind::page, {0, 0});
    showTopLevel();
    model->select({a.id}, true);
    model->setRenaming(a.id);
    EXPECT_TRUE(CanvasKeys::handle(*model, key(KeyCodes::escape)));
    EXPECT_FALSE(model->renaming()); // first the rename
    EXPECT_EQ(model->selection().size(), 1);
    EXPECT_TRUE(CanvasKeys::handle(*model, key(KeyCodes::escape)));
    EXPECT_TRUE(model->selection().isEmpty()); // then the selection

    // With a page open, Escape goes back; with nowhere to go, it closes it.
    model->setOpenPage(a);
    bool wentBack = false;
    // back returning false means there was nowhere to go. The flag shows that history was asked
    // before the page was closed.
    StandInWindow history;
    history.back = [&] {
        wentBack = true;
        return false;
    };
    const ScopedProvider<CanvasWindow> guard(&history);
    EXPECT_TRUE(CanvasKeys::handle(*model, key(KeyCodes::escape)));
    EXPECT_TRUE(wentBack);
    EXPECT_FALSE(model->openPage());
}

TEST_F(CanvasKeysTest, KeysOfAnOpenSpread)
{
    QStringList ids;
    for (int i = 0; i < 3; ++i) ids.append(add(NodeKind::page, {i * 300.0, 0}).id);
    showTopLevel();
    const QString fan = *Fans::shared().make(ids, QString(), QPointF(0, 0));
    model->refreshCards();
    model->openSpread(CanvasModel::fanKey(fan));
    // The focus starts at index 0 of three, and one step backwards wraps round to 2.
    CanvasKeys::handle(*model, key(KeyCodes::tab, Qt::ShiftModifier)); // from the first: the last
    EXPECT_EQ(model->spread().focus, 2);
    EXPECT_TRUE(model->spread().byKeys);
    CanvasKeys::handle(*model, key(KeyCodes::tab)); // from the last: the first
    EXPECT_EQ(model->spread().focus, 0);
    EXPECT_TRUE(CanvasKeys::handle(*model, key(*KeyCodes::characterCode(u'x')))); // used, nothing happens
    // Command-0 is let through, so a shortcut with Command still works while the spread swallows
    // plain letters.
    EXPECT_FALSE(CanvasKeys::handle(*model, key(*KeyCodes::characterCode(u'0'), Qt::ControlModifier)));
    EXPECT_TRUE(CanvasKeys::handle(*model, key(KeyCodes::escape)));
    EXPECT_FALSE(model->spread().shown);
}

// Goes through the keys one after another on the same two cards; later counts build on earlier
// steps, such as the duplicate that makes three.
TEST_F(CanvasKeysTest, CanvasKeysActOnTheSelection)
{
    const Node a = add(NodeKind::page, {0, 0}, std::nullopt, QStringLiteral("A"));
    const Node b = add(NodeKind::page, {300, 0}, std::nullopt, QStringLiteral("B"));
    library->savePage(a.id, QStringLiteral(R"({"type":"doc","content":[]})"));
    showTopLevel();
    // Space: held on a plain press, not on a repeat; let go on its release.
    EXPECT_TRUE(CanvasKeys::handle(*model, key(KeyCodes::space)));
    EXPECT_TRUE(CanvasModel::spaceHeld);
    KeyPress repeat = key(KeyCodes::space);
    repeat.repeat = true;
    // Set by hand beforehand, so that a repeat which changed the flag would show.
    CanvasModel::handShown = true;
    EXPECT_TRUE(CanvasKeys::handle(*model, repeat));
    EXPECT_TRUE(CanvasModel::handShown); // a repeat changes nothing
    // The release is reported as used too, and it is what ends the hold.
    EXPECT_TRUE(CanvasKeys::handle(*model, key(KeyCodes::space, {}, false)));
    EXPECT_FALSE(CanvasModel::spaceHeld);

    // Return opens one selected card, and nothing with two.
    model->select({a.id, b.id}, true);
    // With two cards selected Return still counts as used, although it opens nothing.
    EXPECT_TRUE(CanvasKeys::handle(*model, key(KeyCodes::returnKey)));
    EXPECT_FALSE(model->openPage());
    model->select({a.id}, true);
    EXPECT_TRUE(CanvasKeys::handle(*model, key(KeyCodes::returnKey)));
    EXPECT_EQ(model->openPage()->id, a.id);
    model->setOpenPage(std::nullopt);

    // Command-D duplicates, Delete trashes, Command-A selects all.
    model->select({a.id}, true);
    EXPECT_TRUE(CanvasKeys::handle(*model, key(*KeyCodes::characterCode(u'd'), Qt::ControlModifier)));
    // The copy is in the library as soon as the key has been handled, and Command-A then finds
    // three cards.
    EXPECT_EQ(library->children(std::nullopt).size(), 3);
    EXPECT_TRUE(CanvasKeys::handle(*model, key(*KeyCodes::characterCode(u'a'), Qt::ControlModifier)));
    EXPECT_EQ(model->selection().size(), 3);
    model->select({b.id}, true);
    EXPECT_TRUE(CanvasKeys::handle(*model, key(KeyCodes::deleteKey)));
    EXPECT_TRUE(library->nodePtr(b.id)->deletedAt);

    // Keys are left alone while a text field has them, and other keys pass.
    keyboard.textKeys = true;
    EXPECT_FALSE(CanvasKeys::handle(*model, key(KeyCodes::deleteKey)));
    keyboard.textKeys = false;
    // Without a spread a plain letter that means nothing to the canvas is passed on, where an open
    // spread would swallow it.
    EXPECT_FALSE(CanvasKeys::handle(*model, key(*KeyCodes::characterCode(u'q'))));
}

TEST_F(CanvasKeysTest, PastingFilesAPictureAndAddressesWithTheRepeatGuard)
{
    showTopLevel();
    const QString source = dir.path() + QStringLiteral("/outside/Notes.txt");
    QDir().mkpath(QFileInfo(source).absolutePath());
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("notes");
    file.close();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(source)});
    // The second argument is the clipboard's change number. The guard against repeats compares it,
    // so each new piece of content below comes with a new number.
    EXPECT_TRUE(model->paste(files, 41));
    // The same change again at once (the guard holds for a moment only, which
    // a busy machine can outlast while the first copy comes in): handled,
    // nothing added.
    EXPECT_TRUE(model->paste(files, 41));
    // paste returned before the file was in: true means that it was taken, not that the card
    // exists.
    ASSERT_TRUE(waitUntil([&] { return library->children(std::nullopt).size() == 1; }));
    // A second add would have been walked after the first and handed back since.
    library->work().imports().sync([] {});
    ASSERT_TRUE(waitPastTimers(std::chrono::milliseconds(100)));
    EXPECT_EQ(library->children(std::nullopt).size(), 1);

    // A picture becomes a PNG file named after the moment.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QMimeData picture;
    picture.setImageData(image);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
    }
    // Offers just the encoded bytes under image/jpeg, with no ready image beside them, so the
    // paste has to decode them itself.
    QMimeData jpegOnly;
    jpegOnly.setData(QStringLiteral("image/jpeg"), jpeg);
    EXPECT_TRUE(model->paste(jpegOnly, 42));
    ASSERT_TRUE(waitUntil([&] { return library->children(std::nullopt).size() == 2; }));
    bool named = false;
    for (const Node& n : library->children(std::nullopt))
        named = named || (n.title.startsWith(QStringLiteral("Screenshot ")) && n.title.endsWith(QStringLiteral(".png")));
    // The title ends in .png although the clipboard held a JPEG, so the picture was encoded anew.
    EXPECT_TRUE(named);

    // A web address becomes a link card; other text is not taken.
    QMimeData address;
    address.setText(QStringLiteral("https://example.org/page"));
    EXPECT_TRUE(model->paste(address, 43));
    // One file, one picture and now one link. The link needs no wait, as nothing has to be copied
    // in.
    EXPECT_EQ(library->children(std::nullopt).size(), 3);
    QMimeData words;
    words.setText(QStringLiteral("just some words"));
    EXPECT_FALSE(model->paste(words, 44));
    // Asked in advance, canPaste must give the same answer as the paste itself.
    EXPECT_FALSE(CanvasClipboard::canPaste(words));
    QMimeData script;
    script.setText(QStringLiteral("javascript:alert(1)"));
    // A javascript: address has a scheme but is not a web address, so it is refused like ordinary
    // words.
    EXPECT_FALSE(model->paste(script, 45));
}

// Several addresses pasted at once lie in rows of four, 260 apart across and
// down, so that no card covers its neighbour; a folder in the Trash takes
// none and says why once.
TEST_F(CanvasKeysTest, PastedAddressesLieInRowsOfFourAndATrashedFolderSaysWhyOnce)
{
    SaidNotices notices;
    ScopedProvider<LibraryNotices> told(&notices);
    showTopLevel();
    QStringList lines;
    // The titles become site1.example to site5.example, so sorting by title later gives back the
    // order in which they were pasted.
    for (int i = 1; i <= 5; ++i) lines.append(QStringLiteral("https://site%1.example/").arg(i));
    QMimeData five;
    five.setText(lines.join(u'\n'));
    ASSERT_TRUE(model->paste(five, 61));
    std::vector<Node> links;
    for (const Node& n : library->children(std::nullopt))
        if (n.kind == NodeKind::link) links.push_back(n);
    ASSERT_EQ(links.size(), 5u);
    std::sort(links.begin(), links.end(), [](const Node& a, const Node& b) { return a.title < b.title; });
    struct Place {
        double across, down;
    };
    // Card i lies at (i % 4) * 260 across and (i / 4) * 260 down: the fourth, i = 3, at (780, 0),
    // and the fifth, i = 4, at (0, 260). Places are taken relative to the first link, as where the
    // block begins depends on the view.
    const Place places[] = {{0, 0}, {260, 0}, {520, 0}, {780, 0}, {0, 260}};
    for (size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(links[i].title, QStringLiteral("site%1.example").arg(i + 1));
        EXPECT_DOUBLE_EQ(links[i].x - links[0].x, places[i].across) << i;
        EXPECT_DOUBLE_EQ(links[i].y - links[0].y, places[i].down) << i;
    }
    const auto frame = [](const Node& n) { return QRectF(QPointF(n.x, n.y), *CardGeometry::knownSize(n)); };
    for (size_t i = 0; i < links.size(); ++i)
        for (size_t j = i + 1; j < links.size(); ++j)
            EXPECT_FALSE(frame(links[i]).intersects(frame(links[j]))) << i << " covers " << j;
    EXPECT_TRUE(notices.said.isEmpty()) << notices.said.join(u'|').toStdString();

    const Node folder = add(NodeKind::folder, {2000, 0}, std::nullopt, QStringLiteral("Old"));
    model->show(folder.id);
    // Shown first and trashed afterwards through the library, so the paste is still aimed at a
    // folder that now lies in the Trash.
    library->moveToTrash({folder.id}, false);
    // Emptied so that the list below holds the paste's own notices. It must then be exactly one
    // entry, although three addresses were refused.
    notices.said.clear();
    QMimeData three;
    three.setText(lines.mid(0, 3).join(u'\n'));
    model->paste(three, 62);
    EXPECT_TRUE(library->children(folder.id).isEmpty());
    EXPECT_EQ(notices.said,
              QStringList{QStringLiteral("That folder is in the Trash. Put it back first, or choose another folder.")});
}

// Gives empty bytes if the file cannot be opened. The decoding test asserts on that first, so an
// unreadable fixture does not look like a decoder failure.
QByteArray heicFixture()
{
    QFile file(test::sourcePath(u"tests/canvas/fixtures/picture.heic"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// HEIC (made by libvips through libheif) decodes to its size and colour;
// damaged or foreign bytes give no picture, and Qt's own kinds still read.
TEST(HeifPictureTest, DecodesHeicAndRefusesWhatIsNot)
{
    const QByteArray heic = heicFixture();
    ASSERT_FALSE(heic.isEmpty());
    EXPECT_TRUE(HeifPicture::looksLikeHeif(heic));
    const QImage picture = decodePicture(heic);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(64, 48));
    const QColor middle = picture.pixelColor(32, 24);
    // The colour is compared with a margin of 12 per channel, since the coding loses some
    // precision, and it is read in the middle, away from the edges.
    EXPECT_NEAR(middle.red(), 200, 12);
    EXPECT_NEAR(middle.green(), 40, 12);
    EXPECT_NEAR(middle.blue(), 40, 12);

    QImage png(5, 3, QImage::Format_RGB32);
    png.fill(Qt::blue);
    QByteArray pngBytes;
    {
        QBuffer buffer(&pngBytes);
        buffer.open(QIODevice::WriteOnly);
        png.save(&buffer, "PNG");
    }
    struct Case {
        const char* what;
        QByteArray bytes;
        QSize size; // empty: no picture
    };
    // The two shortened rows still begin with the bytes of a real HEIC file, so recognising the
    // header is not enough: decoding has to notice that the rest is gone.
    const Case cases[] = {
        {"PNG through Qt", pngBytes, QSize(5, 3)},
        {"cut short after its header", heic.left(200), QSize()},
        {"only the file type box", heic.left(32), QSize()},
        {"not a picture", QByteArray("just some words, nothing more"), QSize()},
        {"empty", QByteArray(), QSize()},
    };
    for (const Case& c : cases) {
        const QImage image = decodePicture(c.bytes);
        // A null QImage reports a size of 0 x 0, whereas QSize() is -1 x -1. Without the mapping
        // the rows that expect no picture would fail.
        EXPECT_EQ(image.isNull() ? QSize() : image.size(), c.size) << c.what;
    }
    // decodePicture reads PNG as well, but the HEIF check must not claim it, as that check is
    // about one family of formats.
    EXPECT_FALSE(HeifPicture::looksLikeHeif(pngBytes));
}

// A HEIC picture on the clipboard is pasted as a PNG file.
TEST_F(CanvasKeysTest, APastedHeicPictureBecomesAPngFile)
{
    showTopLevel();
    QMimeData heic;
    // HEIC is the sole format on offer, so the paste cannot fall back on a picture that Qt has
    // already decoded.
    heic.setData(QStringLiteral("image/heic"), heicFixture());
    EXPECT_TRUE(model->paste(heic, 51));
    ASSERT_TRUE(waitUntil([&] { return library->children(std::nullopt).size() == 1; }));
    const Node made = library->children(std::nullopt).front();
    EXPECT_TRUE(made.title.endsWith(QStringLiteral(".png"))) << made.title.toStdString();
}

// Five copied files are laid out four to a row from their first card's
// centre, in a free place of 1024 x 488 (four columns of 256, rows of 224
// and 264): a card standing just right of where the cards themselves would
// end still moves the block. The same copy pasted again within 0.4 s is
// one key press reaching both the keys and the Edit menu and adds nothing;
// after 0.4 s, or as a new copy, it pastes again.
TEST_F(CanvasKeysTest, PastedFilesTakeAFreeBlockAndOnePressPastesOnce)
{
    // The card is 176 wide and covers x 872 to 1048. For a block starting at the origin, the
    // fourth file card ends at 768 + 88 = 856 and would just fit, but the block's fourth column
    // ends at 768 + 128 = 896 and runs into the card.
    const Node standing = add(NodeKind::page, {960, 132});
    showTopLevel();
    QTemporaryDir outside;
    // Writes real files named after the stem and an index, so that made() can later tell by the
    // title which copy a card came from.
    const auto copy = [&](const QString& stem, int count, QMimeData& data) {
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i) {
            const QString path = outside.filePath(QStringLiteral("%1-%2.txt").arg(stem).arg(i));
            writeFile(path, "copied\n");
            urls.append(QUrl::fromLocalFile(path));
        }
        data.setUrls(urls);
    };
    const auto made = [&](const QString& stem) {
        QList<Node> found;
        for (const Node& n : library->children(std::nullopt))
            if (n.title.startsWith(stem + u'-')) found.append(n);
        // Sorted row by row and from left to right, so index i is the card's place in the layout.
        std::sort(found.begin(), found.end(), [](const Node& a, const Node& b) {
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });
        return found;
    };
    QMimeData first, same, fresh, later;
    copy(QStringLiteral("copied"), 5, first);
    // Holds another file than the first copy but is pasted under the same number, 700. Whether it
    // is let in therefore shows that the guard goes by the number and not by the content.
    copy(QStringLiteral("again"), 1, same);
    copy(QStringLiteral("fresh"), 1, fresh);
    copy(QStringLiteral("later"), 1, later);
    ASSERT_TRUE(model->paste(first, 700));
    ASSERT_TRUE(waitUntil([&] { return made(QStringLiteral("copied")).size() == 5; }));
    const QList<Node> five = made(QStringLiteral("copied"));
    const QPointF origin(five[0].x, five[0].y);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // For i = 4 this gives (0, 264): the fifth card begins the second row, below the first.
        EXPECT_EQ(QPointF(five[i].x, five[i].y), origin + QPointF((i % 4) * 256, (i / 4) * 264));
    }
    // Node places are centres, so the block begins half a column, 128, to the left of the first
    // card and half a card height, 112, above it. Its height is 224 + 264 = 488.
    const QRectF block(origin - QPointF(128, 112), QSizeF(1024, 488));
    EXPECT_FALSE(block.intersects(QRectF(960 - 88, 132 - 112, 176, 224))) << "the block keeps clear of the card";
    EXPECT_NE(origin, QPointF(0, 0)) << "the cards alone, 856 wide, would have fitted where the view looks";
    EXPECT_NE(standing.id, five[0].id);

    // Files are added in the order they were pasted: once the new copy's
    // file is in, one that the guard let through would be in too.
    EXPECT_TRUE(model->paste(same, 700)) << "taken, as the same press";
    EXPECT_TRUE(model->paste(fresh, 701)) << "a new copy";
    ASSERT_TRUE(waitUntil([&] { return made(QStringLiteral("fresh")).size() == 1; }));
    // Checked once the fresh file has arrived, because before that an empty list would prove
    // nothing.
    EXPECT_TRUE(made(QStringLiteral("again")).isEmpty());
    // Waits past the guard's 0.4 s. The next paste uses number 701 again, so only the time that
    // has passed can let it in.
    QTest::qWait(450);
    EXPECT_TRUE(model->paste(later, 701));
    EXPECT_TRUE(waitUntil([&] { return made(QStringLiteral("later")).size() == 1; })) << "the guard lifts after 0.4 s";
}

TEST_F(CanvasKeysTest, DroppedTextBecomesAPage)
{
    showTopLevel();
    // Text made of nothing but blanks and line breaks adds no page, not even an empty one.
    model->addText(QStringLiteral("   \n  "), QPointF(0, 0));
    EXPECT_TRUE(library->children(std::nullopt).isEmpty());
    // The first line, trimmed, becomes the title and is left out of the body, so Shopping must not
    // turn up twice.
    model->addText(QStringLiteral("  Shopping\nmilk\n\n*eggs*\n"), QPointF(0, 0));
    ASSERT_EQ(library->children(std::nullopt).size(), 1);
    const Node page = library->children(std::nullopt).front();
    EXPECT_EQ(page.title, QString("Shopping"));
    EXPECT_TRUE(library->pageDoc(page.id)->contains(QStringLiteral("eggs")));
    EXPECT_FALSE(library->pageDoc(page.id)->contains(QStringLiteral("Shopping")));
    // Stored as the document the Markdown reader makes of the rest.
    EXPECT_EQ(QJsonDocument::fromJson(library->pageDoc(page.id)->toUtf8()).object(),
              PageMarkdown::document(QStringLiteral("milk\n\n*eggs*")));
    EXPECT_EQ(model->selection(), QSet<QString>{page.id});

    // At 81 characters the first line is too long to serve as the title. It then has to stay in
    // the body, or the text would be lost.
    const QString longLine(81, u'x');
    model->addText(longLine + QStringLiteral("\nmore"), QPointF(0, 0));
    // The dropped text gives no id back, so the new page is found as the one that is not the
    // first.
    for (const Node& n : library->children(std::nullopt))
        if (n.id != page.id) {
            EXPECT_NE(n.title, longLine);
            EXPECT_TRUE(library->pageDoc(n.id)->contains(longLine));
        }
}

TEST_F(CanvasKeysTest, CopyingTheSelection)
{
    const Node page = add(NodeKind::page, {0, 0});
    const Node link = add(NodeKind::link, {300, 0});
    // The address is written straight to the database, past the library, so the refresh below is
    // needed before the model can see it.
    library->db()->run(QStringLiteral("UPDATE nodes SET url = 'https://example.org/' WHERE id = ?"), {link.id});
    refresh();
    showTopLevel();
    // The order of the ids is kept. A page is offered by its own item address, a link by the web
    // address it holds, and an id that is not in the library is left out.
    EXPECT_EQ(model->pasteboardWriters({page.id, link.id, QStringLiteral("gone")}, true),
              (QList<QUrl>{QUrl(QStringLiteral("corbelia://item/") + page.id), QUrl(QStringLiteral("https://example.org/"))}));
    // With false, the same page that had an item address above gives nothing at all.
    EXPECT_EQ(model->pasteboardWriters({page.id}, false), QList<QUrl>{});
    model->setSelection({});
    // With nothing selected the copy reports that it was not carried out.
    EXPECT_FALSE(model->copySelection());
}

} // namespace corbelia::test
