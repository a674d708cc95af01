// Notes typed on the page overlay: how typing ends, what the note keeps,
// Backspace in an empty note, and a press elsewhere while one is typed.
#include "sketch/FileSketch.h"
#include "sketch/NoteField.h"
#include "sketch/SketchPageView.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Two pages of 200 × 150 units, each shown twice its size, side by side.
struct Pages {
    FileSketch sketch;
    QWidget window;
    SketchPageView* first = new SketchPageView(&sketch, 0, &window);
    SketchPageView* second = new SketchPageView(&sketch, 1, &window);
    Pages()
    {
        window.resize(820, 300);
        first->setGeometry(0, 0, 400, 300);
        second->setGeometry(420, 0, 400, 300);
        // PDF pages: they have words.
        for (SketchPageView* page : {first, second}) {
            page->setPageSize(QSizeF(200, 150));
            page->textWords = [] { return QList<TextLines::Word>{}; };
        }
        window.show();
        sketch.setActive(true);
        sketch.setTextTool(true);
    }
    // The field a note is being typed in, on either page.
    NoteField* field() const
    {
        for (NoteField* candidate : window.findChildren<NoteField*>())
            if (candidate->isVisible() && !candidate->finished()) return candidate;
        return nullptr;
    }
    // Types `keys` into a new note at `at` of the first page: text, and "\n" for Return.
    NoteField* type(const QPoint& at, const QString& keys)
    {
        QTest::mouseClick(first, Qt::LeftButton, {}, at);
        NoteField* typing = field();
        if (!typing) return nullptr;
        const QStringList lines = keys.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(typing, Qt::Key_Return);
            QTest::keyClicks(typing, lines[i]);
        }
        return typing;
    }
};

} // namespace

TEST(SketchViewNotes, TypingEndsTheSameWayHoweverItEndsAndDropsTheLastLineBreaks)
{
    enum class End { escape, pressElsewhere, pressOnAnotherPage, done, saveIntoFile };
    struct Case {
        const char* typed;
        std::optional<const char*> kept; // none: the note goes
    };
    const Case cases[] = {
        {"Hello\n\n", "Hello"},
        {"Hello\n\nWorld\n", "Hello\n\nWorld"},
        {"  Hi there  \n", "  Hi there  "},
        {"   ", std::nullopt},
        {"\n\n", std::nullopt},
    };
    for (const End end : {End::escape, End::pressElsewhere, End::pressOnAnotherPage, End::done, End::saveIntoFile}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << int(end) << " " << c.typed);
            Pages pages;
            NoteField* typing = pages.type({100, 60}, QString::fromUtf8(c.typed));
            ASSERT_TRUE(typing);
            ASSERT_TRUE(pages.sketch.editingNote());
            switch (end) {
            case End::escape: QTest::keyClick(typing, Qt::Key_Escape); break;
            case End::pressElsewhere: QTest::mouseClick(pages.first, Qt::LeftButton, {}, QPoint(300, 240)); break;
            case End::pressOnAnotherPage: QTest::mouseClick(pages.second, Qt::LeftButton, {}, QPoint(100, 100)); break;
            case End::done: pages.sketch.endTextEditing(); break;
            case End::saveIntoFile: pages.sketch.saveIntoFile(Node{}, false); break;
            }
            EXPECT_FALSE(pages.sketch.editingNote());
            EXPECT_FALSE(pages.sketch.typing());
            EXPECT_EQ(pages.field(), nullptr);
            if (c.kept) {
                ASSERT_EQ(pages.sketch.notes().size(), 1) << "a press elsewhere makes no second note";
                EXPECT_EQ(pages.sketch.notes()[0].text, QString::fromUtf8(*c.kept));
                EXPECT_EQ(pages.sketch.past().size(), 1) << "the note and its typing are one step";
            } else {
                EXPECT_TRUE(pages.sketch.notes().isEmpty());
                EXPECT_TRUE(pages.sketch.past().isEmpty()) << "a note left blank leaves no step";
            }
            EXPECT_TRUE(pages.sketch.strokes().isEmpty());
        }
    }
}

// Taking the file's own version over the drawings ends the typing and
// leaves the person drawing, with the tool they had.
TEST(SketchViewNotes, TakingTheFilesVersionEndsTheTypingOnly)
{
    Pages pages;
    ASSERT_TRUE(pages.type({100, 60}, QStringLiteral("Draft\n")));
    pages.sketch.useFileVersion(Node{});
    EXPECT_FALSE(pages.sketch.editingNote());
    EXPECT_FALSE(pages.sketch.typing());
    EXPECT_EQ(pages.field(), nullptr);
    EXPECT_TRUE(pages.sketch.notes().isEmpty());
    EXPECT_TRUE(pages.sketch.active());
    EXPECT_TRUE(pages.sketch.textTool());
    pages.sketch.undo();
    ASSERT_EQ(pages.sketch.notes().size(), 1) << "undo brings the dropped note back";
    EXPECT_EQ(pages.sketch.notes()[0].text, QStringLiteral("Draft"));
}

// With no button held the cursor tells a note from the page, and a pen
// pressed on a note leaves its touch to become the mouse's, drawing nothing.
TEST(SketchViewNotes, ThePointerAndThePenFindANote)
{
    Pages pages;
    NoteField* typing = pages.type({100, 60}, QStringLiteral("Hi"));
    ASSERT_TRUE(typing);
    QTest::keyClick(typing, Qt::Key_Escape);
    ASSERT_EQ(pages.sketch.notes().size(), 1);
    QTest::mouseMove(pages.first, QPoint(300, 240));
    EXPECT_EQ(pages.first->cursor().shape(), Qt::IBeamCursor);
    QTest::mouseMove(pages.first, QPoint(106, 66));
    EXPECT_EQ(pages.first->cursor().shape(), Qt::OpenHandCursor);

    pages.sketch.setTextTool(false);
    const QPointingDevice* pen = QPointingDevice::primaryPointingDevice();
    // The pen comes to the window, as the window system's pen events do: the
    // window finds the page under it, and a pen hovering with no button
    // held reaches only a page that tracks it.
    QWindow* window = pages.window.windowHandle();
    ASSERT_TRUE(window);
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QTabletEvent event(type, pen, pages.first->mapTo(&pages.window, at), pages.first->mapToGlobal(at), 0.7, 0, 0,
                           0, 0, 0, {}, button, buttons);
        event.setAccepted(false);
        QApplication::sendEvent(window, &event);
        return event.isAccepted();
    };
    // A pen hovering above the page points as the mouse does; the pointer
    // last left the cursor over the note.
    send(QEvent::TabletMove, {300, 240}, Qt::NoButton, Qt::NoButton);
    EXPECT_NE(pages.first->cursor().shape(), Qt::OpenHandCursor);
    send(QEvent::TabletMove, {106, 66}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(pages.first->cursor().shape(), Qt::OpenHandCursor) << "the pen hovers over the note";
    send(QEvent::TabletMove, {300, 240}, Qt::NoButton, Qt::NoButton);
    EXPECT_NE(pages.first->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_TRUE(pages.sketch.strokes().isEmpty()) << "hovering draws nothing";
    EXPECT_FALSE(send(QEvent::TabletPress, {106, 66}, Qt::LeftButton, Qt::LeftButton));
    EXPECT_FALSE(send(QEvent::TabletMove, {160, 120}, Qt::NoButton, Qt::LeftButton));
    EXPECT_FALSE(send(QEvent::TabletRelease, {160, 120}, Qt::LeftButton, Qt::NoButton));
    EXPECT_FALSE(send(QEvent::TabletPress, {300, 240}, Qt::RightButton, Qt::RightButton));
    EXPECT_FALSE(send(QEvent::TabletRelease, {300, 240}, Qt::RightButton, Qt::NoButton));
    EXPECT_TRUE(pages.sketch.strokes().isEmpty());
    // Away from notes the pen draws.
    EXPECT_TRUE(send(QEvent::TabletPress, {300, 200}, Qt::LeftButton, Qt::LeftButton));
    send(QEvent::TabletMove, {340, 240}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(send(QEvent::TabletRelease, {340, 240}, Qt::LeftButton, Qt::NoButton));
    EXPECT_EQ(pages.sketch.strokes().size(), 1);
}

TEST(SketchViewNotes, APressWhileANoteIsTypedOnlyFinishesItWhateverTheTool)
{
    Pages pages;
    ASSERT_TRUE(pages.type({100, 60}, QStringLiteral("First")));
    // With a pen in hand, the press that finishes the note draws nothing.
    pages.sketch.setTextTool(false);
    QTest::mousePress(pages.first, Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseMove(pages.first, QPoint(340, 220));
    QTest::mouseRelease(pages.first, Qt::LeftButton, {}, QPoint(360, 240));
    EXPECT_TRUE(pages.sketch.strokes().isEmpty());
    ASSERT_EQ(pages.sketch.notes().size(), 1);
    EXPECT_EQ(pages.sketch.notes()[0].text, QStringLiteral("First"));
    // A tablet pen's touch too.
    pages.sketch.setTextTool(true);
    ASSERT_TRUE(pages.type({100, 200}, QStringLiteral("Second")));
    pages.sketch.setTextTool(false);
    static const QPointingDevice* stylus = new QPointingDevice(
        QStringLiteral("stylus"), 1, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    QTabletEvent touch(QEvent::TabletPress, stylus, QPointF(300, 100), pages.first->mapToGlobal(QPointF(300, 100)), 0.5,
                       0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton, Qt::LeftButton);
    QApplication::sendEvent(pages.first, &touch);
    EXPECT_FALSE(pages.sketch.editingNote());
    EXPECT_EQ(pages.sketch.notes().size(), 2);
    EXPECT_TRUE(pages.sketch.strokes().isEmpty());
    // The next press draws again, and with the text tool the next click types a new note.
    QTest::mousePress(pages.first, Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseMove(pages.first, QPoint(340, 220));
    QTest::mouseRelease(pages.first, Qt::LeftButton, {}, QPoint(360, 240));
    EXPECT_EQ(pages.sketch.strokes().size(), 1);
    pages.sketch.setTextTool(true);
    QTest::mouseClick(pages.first, Qt::LeftButton, {}, QPoint(40, 260));
    EXPECT_EQ(pages.sketch.notes().size(), 3);
    EXPECT_TRUE(pages.field());
}

TEST(SketchViewNotes, BackspaceOrDeleteInAnEmptyNoteTakesItOutAtOnce)
{
    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        SCOPED_TRACE(key);
        Pages pages;
        NoteField* typing = pages.type({100, 60}, QStringLiteral(" "));
        ASSERT_TRUE(typing);
        QTest::keyClick(typing, key);
        EXPECT_TRUE(pages.sketch.notes().isEmpty());
        EXPECT_FALSE(pages.sketch.editingNote());
        EXPECT_FALSE(pages.sketch.typing());
        EXPECT_TRUE(pages.sketch.past().isEmpty()) << "a note that never had text leaves no step";
        EXPECT_EQ(pages.field(), nullptr);

        // A note with text: erasing it runs as usual, and one more erase
        // takes the note out as one step that Undo brings back.
        ASSERT_TRUE(pages.type({100, 60}, QStringLiteral("Ok")));
        QTest::keyClick(pages.field(), Qt::Key_Escape);
        ASSERT_EQ(pages.sketch.past().size(), 1);
        pages.sketch.setTextTool(false);
        QTest::mouseClick(pages.first, Qt::LeftButton, {}, QPoint(106, 70));
        NoteField* again = pages.field();
        ASSERT_TRUE(again) << "a click on the note types in it again";
        QTest::keyClick(again, Qt::Key_Backspace);
        QTest::keyClick(again, Qt::Key_Backspace);
        ASSERT_EQ(pages.sketch.notes().size(), 1) << "the erasing goes as typed";
        EXPECT_EQ(pages.sketch.notes()[0].text, QString());
        QTest::keyClick(again, key);
        EXPECT_TRUE(pages.sketch.notes().isEmpty());
        EXPECT_EQ(pages.sketch.past().size(), 2);
        pages.sketch.undo();
        ASSERT_EQ(pages.sketch.notes().size(), 1);
        EXPECT_EQ(pages.sketch.notes()[0].text, QStringLiteral("Ok"));
    }
}

TEST(SketchViewNotes, TheFieldGrowsWithItsTextInsideAFaintEdge)
{
    Pages pages;
    NoteField* typing = pages.type({100, 60}, QString());
    ASSERT_TRUE(typing);
    // Letters of 16 units at a scale of 2.
    const double f = 32;
    EXPECT_EQ(typing->pos(), QPoint(100, 60));
    EXPECT_NEAR(typing->height(), 1.25 * f, 1);
    const int empty = typing->width();
    EXPECT_NEAR(empty, 0.6 * f, 1);
    QTest::keyClicks(typing, QStringLiteral("Hello"));
    EXPECT_GT(typing->width(), empty + 40);
    EXPECT_EQ(typing->horizontalScrollBar()->value(), 0) << "the first letter stays in sight";
    QTest::keyClick(typing, Qt::Key_Return);
    QTest::keyClicks(typing, QStringLiteral("Wo"));
    EXPECT_NEAR(typing->height(), 2 * 1.25 * f, 2) << "lines 1.25 letters apart";
    // Wrapped at the page's edge: the field never runs past it.
    QTest::keyClicks(typing, QStringLiteral(" a long line of words that runs on"));
    EXPECT_LE(typing->geometry().right(), pages.first->width());
    EXPECT_GT(typing->height(), 3 * 1.25 * f - 2);

    QImage shot(pages.first->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    pages.first->render(&shot);
    shot.save(test::shotPath(QStringLiteral("sketch-note-field")));
    // The edge: a faint grey on the white page, just inside the field.
    const QColor edge = shot.pixelColor(typing->x() + typing->width() / 2, typing->y());
    EXPECT_LT(edge.red(), 250);
    EXPECT_GT(edge.red(), 200);
    EXPECT_LT(qGray(shot.pixel(typing->x() + 4, typing->y() + int(0.6 * f))), 128) << "the typed text shows";
}

namespace {

// Where the ink of the letters in `area` ends at the bottom, to a fraction
// of a pixel: down the darkest column (a letter's stem), the rows fully
// inked and then the share of the next one.
double inkBottom(const QImage& image, const QRect& area)
{
    auto coverage = [&](int x, int y) { return std::clamp((255 - qGray(image.pixel(x, y))) / (255.0 - 17), 0.0, 1.0); };
    int stem = area.left();
    double most = -1;
    for (int x = area.left(); x <= area.right(); ++x) {
        double inked = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) inked += coverage(x, y);
        if (inked > most) most = inked, stem = x;
    }
    int full = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        if (coverage(stem, y) > 0.8) full = y;
    if (full < 0) return -1;
    return full + 1 + (full + 1 <= area.bottom() ? coverage(stem, full + 1) : 0);
}

} // namespace

// The letters being typed stand on the line the finished note is drawn on,
// 0.99 letters below its anchor, at any zoom: typing ends without a jump.
TEST(SketchViewNotes, TheTypedLettersStandWhereTheNoteIsDrawn)
{
    for (const double k : {1.0, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(k);
        FileSketch sketch;
        QWidget window;
        auto* page = new SketchPageView(&sketch, 0, &window);
        window.resize(int(200 * k), int(150 * k));
        page->setGeometry(0, 0, int(200 * k), int(150 * k));
        page->setPageSize(QSizeF(200, 150));
        page->textWords = [] { return QList<TextLines::Word>{}; };
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        sketch.setActive(true);
        sketch.setTextTool(true);
        // A note put down at another zoom: its place falls between pixels.
        const QString id = sketch.addNote(0, 15.5, 11.9, 16, QStringLiteral("#111111"));
        sketch.updateNote(id, QStringLiteral("HH"), std::nullopt, std::nullopt);
        sketch.commitNoteEdit();
        QTest::mouseClick(page, Qt::LeftButton, {}, QPointF(15.5 * k + 5, 11.9 * k + 8).toPoint());
        NoteField* typing = window.findChild<NoteField*>();
        ASSERT_TRUE(typing) << "a click on the note types in it again";
        ASSERT_EQ(sketch.notes().size(), 1);
        const SketchNote note = sketch.notes()[0];
        const double f = note.size * k;
        const double baseline = note.y * k + 0.99 * f;
        // The first letter, clear of the field's faint edge and of the caret
        // after the last.
        const QRect letters(typing->x() + 1, typing->y() + 1, int(0.5 * f), typing->height() - 2);
        QImage typed(page->size(), QImage::Format_ARGB32_Premultiplied);
        typed.fill(Qt::white);
        page->render(&typed);
        QTest::keyClick(typing, Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return !sketch.editingNote(); }));
        QImage drawn(page->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        page->render(&drawn);
        if (k == 2) {
            typed.save(test::shotPath(QStringLiteral("sketch-note-baseline-typed")));
            drawn.save(test::shotPath(QStringLiteral("sketch-note-baseline-drawn")));
        }
        EXPECT_NEAR(inkBottom(drawn, letters), baseline, 0.35) << "the note as drawn";
        EXPECT_NEAR(inkBottom(typed, letters), baseline, 0.5) << "the letters being typed";
    }
}

TEST(SketchViewNotes, ANoteOnAPictureStartsAtOneSizeOnScreenAtAnyZoom)
{
    for (const double scale : {0.5, 2.0, 4.0}) {
        FileSketch sketch;
        QWidget window;
        auto* picture = new SketchPageView(&sketch, 0, &window);
        window.resize(int(200 * scale), int(150 * scale));
        picture->setGeometry(0, 0, int(200 * scale), int(150 * scale));
        picture->setPageSize(QSizeF(200, 150));
        window.show();
        sketch.setActive(true);
        sketch.setTextTool(true);
        QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(4, 4));
        ASSERT_EQ(sketch.notes().size(), 1);
        EXPECT_NEAR(sketch.notes()[0].size * scale, 17.6, 1e-9) << scale;
        sketch.endTextEditing();
    }
}
