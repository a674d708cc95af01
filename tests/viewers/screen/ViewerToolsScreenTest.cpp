// The viewer's header on a real library: the trail over a canvas, the tool
// cluster's buttons, the More menu and drawings saved into a picture.
#include "viewers/TextLibrary.h"
#include "support/SourcePlaces.h"

#include "canvas/model/CanvasModel.h"
#include "chrome/ChromeServices.h"
#include "interface/Buttons.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/Motion.h"
#include "interface/Presence.h"
#include "pages/screen/ScreenTrail.h"
#include "sketch/FileSketch.h"
#include "sketch/SketchBar.h"
#include "support/PinnedMotion.h"
#include "support/ShownTip.h"
#include "support/NamedChild.h"
#include "support/StillShot.h"
#include "support/TestSupport.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/FileEdit.h"
#include "viewers/OpenWith.h"
#include "viewers/text/SaveNote.h"
#include "viewers/screen/ViewerScreen.h"
#include "viewers/screen/ViewerToolPill.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

using namespace corbelia;
using test::shotPath;
using test::waitUntil;

namespace {

QStringList titles(const std::vector<MenuEntry>& entries)
{
    QStringList list;
    for (const MenuEntry& entry : entries)
        list << (entry.kind == MenuEntry::Kind::item ? (entry.item.disabled ? QStringLiteral("!") : QString()) +
                                                           entry.item.title
                                                     : QStringLiteral("-"));
    return list;
}

QStringList toolTitles(const ViewerScreen& screen)
{
    QStringList list;
    for (const ViewerTools::Button& b : screen.tools()) list << b.title;
    return list;
}

// The header's button a screen reader finds by `name`.
template <typename T = QWidget>
T* tool(const ViewerScreen& screen, const QString& name)
{
    return test::shownNamed<T>(screen, name);
}

struct Window {
    FileEdit edit;
    FileSketch sketch;
    QWidget window;
    ViewerScreen* screen = nullptr;
    Window(const Node& node, QSize size, CanvasModel* canvas = nullptr, bool embedded = false)
    {
        ViewerScreen::Options options{node, embedded, false, std::nullopt};
        options.canvas = canvas;
        window.resize(size);
        screen = new ViewerScreen(test::textLibrary(), options, &edit, &sketch, &window);
        screen->setGeometry(window.rect());
        window.show();
    }
    void resize(QSize size)
    {
        window.resize(size);
        screen->setGeometry(window.rect());
        QApplication::processEvents();
    }
    // The window as it stands: the pill's glides and the buttons' fades have
    // ended.
    void shoot(const QString& name)
    {
        EXPECT_TRUE(test::waitForStill(window)) << name.toStdString();
        window.grab().toImage().save(shotPath(name));
    }
};

} // namespace

// Over a canvas the header names the file by its trail, with its facts on
// glass beside it; as the window narrows the pill tucks Download and Open in
// away into More, and the trail keeps what is left.
TEST(ViewerHeaderForms, OverACanvasTheTrailNamesTheFile)
{
    const Node node = test::addTextFile(QStringLiteral("Trail notes.txt"), "Some text.\n");
    CanvasModel model(test::textLibrary());
    Window wide(node, {1280, 800}, &model);
    ScreenTrail* trail = wide.screen->trail();
    ASSERT_TRUE(trail);
    EXPECT_FALSE(wide.screen->titleLabel()) << "the trail takes the title's place";
    EXPECT_EQ(trail->findChild<ItemTrail*>()->shownTitles(), QStringList{QStringLiteral("Trail notes.txt")});
    EXPECT_EQ(wide.screen->detailsLabel()->text(), ViewerScreen::facts(node));
    EXPECT_TRUE(wide.screen->detailsLabel()->isVisible());
    EXPECT_FALSE(std::isinf(wide.screen->trailRoom()));
    EXPECT_EQ(toolTitles(*wide.screen).filter(QStringLiteral("Download")).size(), 1);
    wide.shoot(QStringLiteral("viewer-trail-header"));

    // 242 points must stay for the trail: a narrow window tucks the tools.
    wide.resize({480, 700});
    ASSERT_TRUE(waitUntil([&] { return !toolTitles(*wide.screen).contains(QStringLiteral("Download")); }));
    EXPECT_TRUE(toolTitles(*wide.screen).contains(QStringLiteral("More")));
    EXPECT_TRUE(titles(wide.screen->moreMenuEntries()).contains(QStringLiteral("Download")));
    wide.shoot(QStringLiteral("viewer-trail-tucked"));
    // Widening again brings them back.
    wide.resize({1280, 800});
    ASSERT_TRUE(waitUntil([&] { return toolTitles(*wide.screen).contains(QStringLiteral("Download")); }));

    // Without a canvas, and in panes, the title header stays.
    Window plain(node, {1000, 700});
    EXPECT_FALSE(plain.screen->trail());
    ASSERT_TRUE(plain.screen->titleLabel());
    Window pane(node, {600, 700}, &model, true);
    EXPECT_FALSE(pane.screen->trail());
}

// The cluster offers editing by kind and limit, and the More menu gathers
// the rows the pill has no room or no button for.
TEST(ViewerHeaderForms, TheClusterAndTheMoreMenu)
{
    // A text file over 2 MB by its recorded size reads only; within it, it edits.
    Node text = test::addTextFile(QStringLiteral("Limit.txt"), "short\n");
    text.byteSize = FileEdit::textLimit + 1;
    {
        Window window(text, {1000, 700});
        auto* edit = tool<GlassTextButton>(*window.screen, QStringLiteral("Edit"));
        ASSERT_TRUE(edit) << toolTitles(*window.screen).join(u',').toStdString();
        EXPECT_FALSE(edit->isEnabled());
        const std::optional<TooltipCenter::Tip> tip = test::tipShownOver(*edit);
        ASSERT_TRUE(tip) << "no tip shows over the disabled Edit";
        EXPECT_EQ(tip->label, QStringLiteral("Files over 2 MB open read only"));
        EXPECT_EQ(tip->shortcut, std::nullopt);
    }
    text.byteSize = FileEdit::textLimit;
    {
        Window window(text, {1000, 700});
        auto* edit = tool<GlassTextButton>(*window.screen, QStringLiteral("Edit"));
        ASSERT_TRUE(edit);
        EXPECT_TRUE(edit->isEnabled());
        EXPECT_EQ(edit->title(), QStringLiteral("Edit"));
        // Editing swaps Edit for Done and Save, which waits for a change.
        edit->click();
        ASSERT_TRUE(waitUntil([&] { return tool(*window.screen, QStringLiteral("Done")) != nullptr; }));
        EXPECT_FALSE(tool(*window.screen, QStringLiteral("Edit")));
        EXPECT_FALSE(tool(*window.screen, QStringLiteral("Save"))->isEnabled());
        window.edit.setDirty(true);
        EXPECT_TRUE(tool(*window.screen, QStringLiteral("Save"))->isEnabled());
        // Save's tip is the app's own, with its shortcut beside the word.
        const std::optional<TooltipCenter::Tip> tip = test::tipShownOver(*tool(*window.screen, QStringLiteral("Save")));
        ASSERT_TRUE(tip) << "no tip shows over Save";
        EXPECT_EQ(tip->label, QStringLiteral("Save"));
        EXPECT_EQ(tip->shortcut, QStringLiteral("Ctrl+S"));
        EXPECT_TRUE(tool(*window.screen, QStringLiteral("Save"))->toolTip().isEmpty()) << "and no second, plain one";
        window.shoot(QStringLiteral("viewer-tools-editing"));
        window.edit.setDirty(false);
        tool<QAbstractButton>(*window.screen, QStringLiteral("Done"))->click();
        ASSERT_TRUE(waitUntil([&] { return tool(*window.screen, QStringLiteral("Edit")) != nullptr; }));
    }

    // A document's menu: its open-with rows, then Copy text.
    const Node slides = test::addTextFile(QStringLiteral("Letter.rtf"), "{\\rtf1 Dear reader.}");
    {
        Window window(slides, {700, 700});
        const QString path = *Library::shared().url(slides);
        const qsizetype apps = OpenWith::menuItems(path).size();
        const QStringList rows = titles(window.screen->moreMenuEntries());
        ASSERT_EQ(rows.size(), apps ? apps + 2 : 1) << rows.join(u',').toStdString();
        EXPECT_EQ(rows.back(), QStringLiteral("Copy text"));
        if (apps) {
            EXPECT_EQ(rows[apps], QStringLiteral("-"));
        }
    }

    // A picture offers Download with drawings, off until something is drawn;
    // the More button opens and closes its menu.
    const Node picture = test::addTextFile(QStringLiteral("Sketch me.png"), test::pngOf(40, 30));
    Window window(picture, {1000, 700});
    window.sketch.load(picture);
    EXPECT_TRUE(titles(window.screen->moreMenuEntries()).contains(QStringLiteral("!Download with drawings")));
    SketchStroke stroke;
    stroke.points = {{4, 4}, {30, 20}};
    window.sketch.add(stroke);
    EXPECT_TRUE(titles(window.screen->moreMenuEntries()).contains(QStringLiteral("Download with drawings")));
    window.screen->showMoreMenu();
    EXPECT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("file-more")));
    EXPECT_TRUE(tool<GlassButton>(*window.screen, QStringLiteral("More"))->active());
    window.screen->showMoreMenu();
    EXPECT_FALSE(MenuCenter::shared().isOpen(QStringLiteral("file-more")));
}

// The header's save states keep their padding through every change of
// colour: drawn, the words stand clear of the label's ends, 4.4 before
// them beside the title and 6.6 on both sides on the trail's glass.
TEST(ViewerHeaderForms, SaveStatesKeepTheirPadding)
{
    const Node node = test::addTextFile(QStringLiteral("Padded.txt"), "Some text.\n");
    CanvasModel model(test::textLibrary());
    const struct {
        const char* form;
        CanvasModel* canvas;
        int before, after; // the least room drawn, in pixels
    } cases[] = {{"title", nullptr, 4, 0}, {"trail", &model, 5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        Window window(node, {1100, 700}, c.canvas);
        window.edit.beginEditing();
        for (const bool dirty : {false, true}) {
            window.edit.setDirty(dirty);
            const QString words = dirty ? QStringLiteral("Unsaved") : QStringLiteral("Editing");
            SCOPED_TRACE(words.toStdString());
            QLabel* status = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                status = nullptr;
                for (QLabel* label : window.screen->findChildren<QLabel*>())
                    if (label->isVisible() && label->text() == words) status = label;
                return status != nullptr;
            }));
            ASSERT_TRUE(test::waitForStill(window.window));
            const QImage drawn = window.window.grab().toImage();
            const double ratio = drawn.devicePixelRatio();
            const QRect box(status->mapTo(&window.window, QPoint(0, 0)), status->size());
            const QColor ground = drawn.pixelColor((QPointF(box.center().x(), box.top() + 1) * ratio).toPoint());
            int left = box.right() + 1, right = box.left() - 1;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    if (std::abs(drawn.pixelColor((QPointF(x, y) * ratio).toPoint()).lightness() - ground.lightness()) >
                        60) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            ASSERT_LE(left, right) << "no words drawn";
            EXPECT_GE(left - box.left(), c.before) << words.toStdString();
            EXPECT_GE(box.right() - right, c.after) << words.toStdString();
        }
        window.edit.setDirty(false);
        window.edit.end();
    }
}

// The references button comes from the panes with its own glyph, which the
// pill keeps through every refresh of its tools.
TEST(ViewerHeaderForms, TheReferencesButtonKeepsItsGlyph)
{
    struct References final : ReferencesButton {
        QWidget* make(std::function<QRectF()>) override
        {
            return new GlassIconButton(QStringLiteral("sidebar.right"), QStringLiteral("Browse references"), 36, 32,
                                       13.6, false, std::nullopt, TooltipSide::bottom, nullptr);
        }
    } made;
    const ScopedProvider<ReferencesButton> guard(&made);
    const Node sheet = test::addTextFile(QStringLiteral("Costs.csv"), "a,b\n1,2\n");
    Window window(sheet, {1000, 700});
    auto* references = tool<GlassIconButton>(*window.screen, QStringLiteral("Browse references"));
    ASSERT_TRUE(references) << toolTitles(*window.screen).join(u',').toStdString();
    EXPECT_EQ(references->symbol(), QStringLiteral("sidebar.right"));
    EXPECT_EQ(references->accessibleName(), QStringLiteral("Browse references"));
    window.resize({700, 700}); // narrower: the pill is synced again
    references = tool<GlassIconButton>(*window.screen, QStringLiteral("Browse references"));
    ASSERT_TRUE(references);
    EXPECT_EQ(references->symbol(), QStringLiteral("sidebar.right"));
}

// Drawings go into a picture through the library's save: the file takes the
// ink, the marks leave the drawing and the header says "Saved"; a picture
// changed meanwhile is not written over.
TEST(ViewerHeaderForms, DrawingsAreSavedIntoThePicture)
{
    const QByteArray before = test::pngOf(60, 40);
    const Node picture = test::addTextFile(QStringLiteral("Drawn on.png"), before);
    const QString path = *Library::shared().url(picture);
    Window window(picture, {1000, 700});
    window.sketch.load(picture);
    EXPECT_EQ(window.sketch.statusText(), std::nullopt);
    window.screen->toggleSketch();
    ASSERT_TRUE(window.sketch.active());
    auto* save = tool<QAbstractButton>(*window.screen, QStringLiteral("Save"));
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->isEnabled()) << "nothing drawn yet";
    SketchStroke stroke;
    stroke.color = QStringLiteral("#FF0000");
    stroke.size = 8;
    stroke.points = {{5, 5}, {55, 35}};
    window.sketch.add(stroke);
    EXPECT_EQ(window.sketch.statusText(), QStringLiteral("Unsaved"));
    save = tool<QAbstractButton>(*window.screen, QStringLiteral("Save"));
    ASSERT_TRUE(save && save->isEnabled());
    window.shoot(QStringLiteral("viewer-tools-drawing"));
    save->click();
    ASSERT_TRUE(waitUntil([&] { return window.sketch.save().kind == SaveState::Kind::saved; }));
    EXPECT_FALSE(window.sketch.hasAnnotations());
    EXPECT_EQ(window.sketch.statusText(), QStringLiteral("Saved"));
    const QImage written(path);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(60, 40));
    EXPECT_GT(qRed(written.pixel(30, 20)), 200);
    EXPECT_LT(qGreen(written.pixel(30, 20)), 80) << "the stroke is in the picture";

    // The file changes under the drawings: the save refuses and says so.
    window.sketch.add(stroke);
    test::writeFile(path, test::pngOf(61, 41));
    ASSERT_TRUE(test::setModified(path, FileEdit::modificationTime(path) + 5));
    window.sketch.saveIntoFile(picture, false);
    EXPECT_EQ(window.sketch.save().kind, SaveState::Kind::conflict);
    EXPECT_EQ(window.sketch.statusText(), QStringLiteral("Not saved"));
    EXPECT_EQ(QImage(path).size(), QSize(61, 41));

    // The note under the header offers both ways out of the conflict.
    auto shownNote = [&]() -> SaveNote* {
        for (SaveNote* note : window.screen->findChildren<SaveNote*>())
            if (!note->isHidden()) return note;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return shownNote() != nullptr; }));
    EXPECT_EQ(shownNote()->content().titles(),
              (QStringList{QStringLiteral("Save mine anyway"), QStringLiteral("Open their version")}));
    EXPECT_EQ(shownNote()->text(), QStringLiteral("This file changed since you opened it."));
    window.shoot(QStringLiteral("viewer-drawings-conflict"));
    // Leaving drawing mode leaves that same note in place.
    SaveNote* first = shownNote();
    window.screen->toggleSketch();
    EXPECT_EQ(shownNote(), first);
    // Taking theirs drops the drawing and makes the file as it is now the
    // drawings' base: the next save goes through.
    shownNote()->content().actions[1].action();
    EXPECT_FALSE(window.sketch.hasAnnotations());
    EXPECT_EQ(window.sketch.save().kind, SaveState::Kind::idle);
    ASSERT_TRUE(waitUntil([&] { return shownNote() == nullptr; }));
    window.sketch.add(stroke);
    window.sketch.saveIntoFile(picture, false);
    ASSERT_TRUE(waitUntil([&] { return window.sketch.save().kind == SaveState::Kind::saved; }));
    EXPECT_EQ(QImage(path).size(), QSize(61, 41));
    EXPECT_GT(qRed(QImage(path).pixel(30, 20)), 200) << "drawn into their version";

    // Changed again and saved anyway: the drawings go over the other file.
    window.sketch.add(stroke);
    test::writeFile(path, test::pngOf(62, 42));
    ASSERT_TRUE(test::setModified(path, FileEdit::modificationTime(path) + 5));
    window.sketch.saveIntoFile(picture, false);
    ASSERT_TRUE(waitUntil([&] { return shownNote() != nullptr; }));
    shownNote()->content().actions[0].action();
    ASSERT_TRUE(waitUntil([&] { return window.sketch.save().kind == SaveState::Kind::saved; }));
    EXPECT_EQ(QImage(path).size(), QSize(62, 42));
    EXPECT_GT(qRed(QImage(path).pixel(30, 20)), 200);
    EXPECT_TRUE(waitUntil([&] { return shownNote() == nullptr; }));
}

// Drawings, editing and the file coming or going move the pill: its new
// buttons fade in and the glass glides to its new width; with reduced
// motion the new pill stands at once.
TEST(ViewerHeaderForms, ThePillMovesWhenDrawingsComeAndGo)
{
    const test::PinnedMotion pinned(true);
    EXPECT_FALSE(ViewerToolPill::animation(true).animates());
    setReduceMotionOverride(false);
    EXPECT_DOUBLE_EQ(ViewerToolPill::animation(true).seconds, 0.22 * slowMotion()) << "coming";
    EXPECT_DOUBLE_EQ(ViewerToolPill::animation(false).seconds, 0.15 * slowMotion()) << "going";

    const Node picture = test::addTextFile(QStringLiteral("Moving pill.png"), test::pngOf(60, 40));
    Window window(picture, {1000, 700});
    window.sketch.load(picture);
    // The pill is the glass the header's buttons stand on.
    const auto shownPill = [&] { return qobject_cast<GlassPill*>(tool(*window.screen, QStringLiteral("Sketch"))->parentWidget()); };
    GlassPill* before = shownPill();
    ASSERT_TRUE(before);
    const int from = before->width();
    window.screen->toggleSketch();
    GlassPill* pill = shownPill();
    ASSERT_NE(pill, before) << "Save drawings joins the pill";
    QWidget* save = tool(*window.screen, QStringLiteral("Save"));
    ASSERT_TRUE(save);
    auto* arriving = save->findChild<Presence*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(arriving) << "the new button fades in";
    EXPECT_TRUE(arriving->moving());
    EXPECT_FALSE(tool(*window.screen, QStringLiteral("Sketch"))->findChild<Presence*>(QString(), Qt::FindDirectChildrenOnly))
        << "a button that stays does not";
    EXPECT_EQ(pill->maximumWidth(), from) << "the glass starts at the old width";
    ASSERT_TRUE(waitUntil([&] { return !arriving->moving() && pill->maximumWidth() == QWIDGETSIZE_MAX; }));
    ASSERT_TRUE(waitUntil([&] { return pill->width() == pill->sizeHint().width(); }));
    EXPECT_GT(pill->width(), from);
    EXPECT_FALSE(save->graphicsEffect()) << "a settled button paints straight";

    setReduceMotionOverride(true);
    window.screen->toggleSketch();
    pill = shownPill();
    EXPECT_FALSE(tool(*window.screen, QStringLiteral("Save")));
    EXPECT_EQ(pill->maximumWidth(), QWIDGETSIZE_MAX);
    for (const ViewerTools::Button& b : window.screen->tools()) {
        if (QWidget* button = tool(*window.screen, b.title)) {
            EXPECT_FALSE(button->findChild<Presence*>(QString(), Qt::FindDirectChildrenOnly));
        }
    }
}

// A Word document's editor opens where the document was being read: the
// view's answer is handed on, and a view that does not answer lets editing
// begin at the top 0.3 s later.
TEST(ViewerHeaderForms, AWordDocumentIsEditedFromItsReadingPlace)
{
    const Node doc = test::addTextFile(
        QStringLiteral("Reading place.docx"),
        test::readFile(test::sourcePath(u"tests/office/fixtures/npm-docx-features.docx")));
    Window window(doc, {700, 700});
    ASSERT_TRUE(qobject_cast<DocumentView*>(window.screen->content()));
    DocPlace& place = window.screen->docPlace();
    int asked = 0;
    place.reading = [&](std::function<void(std::optional<double>)> done) {
        ++asked;
        done(0.4);
    };
    window.screen->beginEditing();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.edit.editing());
    EXPECT_EQ(place.pending, 0.4) << "the editor opens there";
    window.edit.end();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<DocumentView*>(window.screen->content()) != nullptr; }));

    place.reading = [](std::function<void(std::optional<double>)>) {};
    place.pending = 0.7;
    window.screen->beginEditing();
    EXPECT_FALSE(window.edit.editing()) << "waiting for the view's answer";
    ASSERT_TRUE(waitUntil([&] { return window.edit.editing(); }));
    EXPECT_EQ(place.pending, std::nullopt) << "no answer: the top";
    window.edit.end();
}

// In drawing mode Tab walks the header's tools, Save among them, and each
// control of the drawing toolbar: the bar holds the keyboard on one control
// at a time, heard as that control; Space and Return press it, and the tool
// in hand reads as a toggle that is on. Save is described by its keys.
TEST(ViewerHeaderForms, TheDrawingToolsAndSaveAreReachedAndPressedFromTheKeys)
{
    const Node picture = test::addTextFile(QStringLiteral("Keyed.png"), test::pngOf(60, 40));
    Window window(picture, {1200, 760});
    window.sketch.load(picture);
    window.screen->toggleSketch();
    ASSERT_TRUE(window.sketch.active());
    // With nothing drawn Save waits, and is not told as a Tab stop.
    auto* save = tool<QAbstractButton>(*window.screen, QStringLiteral("Save"));
    ASSERT_TRUE(save && !save->isEnabled());
    const QAccessible::State unsaved = QAccessible::queryAccessibleInterface(save)->state();
    EXPECT_TRUE(unsaved.disabled);
    EXPECT_FALSE(unsaved.focusable) << "Tab passes it by";
    SketchStroke stroke;
    stroke.color = QStringLiteral("#FF0000");
    stroke.size = 8;
    stroke.points = {{5, 5}, {55, 35}};
    window.sketch.add(stroke);
    save = tool<QAbstractButton>(*window.screen, QStringLiteral("Save"));
    ASSERT_TRUE(save && save->isEnabled());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(save)->state().focusable);
    EXPECT_EQ(save->accessibleDescription(), QStringLiteral("Ctrl+S")) << "its keys, not its name again";
    SketchBar* bar = window.window.findChild<SketchBar*>();
    ASSERT_TRUE(bar && bar->isVisible());
    // What the keyboard is on, as a reader hears it.
    const auto onNow = [&]() -> QString {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) return {};
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(focus);
        if (QAccessibleInterface* part = element ? element->focusChild() : nullptr) element = part;
        return element ? element->text(QAccessible::Name) : QString();
    };
    const auto key = [](int code, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* to = QApplication::focusWidget();
        ASSERT_TRUE(to);
        QTest::keyClick(to, Qt::Key(code), mods);
    };
    const auto tabTo = [&](const QString& name) {
        for (int i = 0; i < 60 && onNow() != name; ++i) key(Qt::Key_Tab);
        return onNow() == name;
    };
    window.window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window.window; }));
    window.screen->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    QStringList walked;
    for (int i = 0; i < 60; ++i) {
        key(Qt::Key_Tab);
        walked << onNow();
    }
    for (const char* name : {"Save", "Undo", "Pencil", "Pen", "Eraser", "Colour", "Text", "Done"})
        EXPECT_TRUE(walked.contains(QString::fromUtf8(name))) << name << " not in " << walked.join(u", ").toStdString();
    // Shift+Tab walks back through the bar the same way.
    ASSERT_TRUE(tabTo(QStringLiteral("Eraser")));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(onNow(), QStringLiteral("Eraser"));
    key(Qt::Key_Tab);
    EXPECT_EQ(onNow(), QStringLiteral("Eraser"));
    QAccessibleInterface* eraser = QAccessible::queryAccessibleInterface(bar)->focusChild();
    ASSERT_TRUE(eraser);
    EXPECT_TRUE(eraser->state().focused);
    EXPECT_TRUE(eraser->state().checkable) << "a toggle";
    EXPECT_FALSE(eraser->state().checked);
    key(Qt::Key_Space);
    EXPECT_TRUE(window.sketch.kit().tool.isEraser());
    EXPECT_TRUE(eraser->state().checked);
    EXPECT_EQ(onNow(), QStringLiteral("Eraser")) << "the keyboard stays on the pressed tool";
    ASSERT_TRUE(tabTo(QStringLiteral("Pencil")));
    key(Qt::Key_Return);
    EXPECT_FALSE(window.sketch.kit().tool.isEraser());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(bar)->focusChild()->state().checked);
    // A held Space presses once.
    ASSERT_TRUE(tabTo(QStringLiteral("Text")));
    const bool before = window.sketch.textTool();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(bar, &down);
    for (int i = 0; i < 4; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QApplication::sendEvent(bar, &repeat);
    }
    EXPECT_NE(window.sketch.textTool(), before);
    // Save is pressed from the keys like any header button.
    ASSERT_TRUE(tabTo(QStringLiteral("Save")));
    key(Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return window.sketch.save().kind == SaveState::Kind::saved; }));
}
