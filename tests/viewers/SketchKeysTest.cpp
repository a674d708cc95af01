// The drawings' ink settings, undo steps, notes and their own keys.
#include "sketch/FileSketch.h"
#include "sketch/Ink.h"
#include "sketch/SketchKit.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Page 0 leaves the stroke's page unset, so a caller that cycles through pages mixes strokes with
// and without an explicit page.
SketchStroke strokeOn(int page)
{
    SketchStroke s;
    s.points = {{1, 1}, {5, 5}};
    if (page != 0) s.page = page;
    return s;
}

// Returns whether the sketch took the key. The event carries no text, so the answer rests on the
// key code and modifiers alone.
bool press(FileSketch& sketch, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QKeyEvent event(QEvent::KeyPress, key, mods);
    return sketch.handleKey(&event);
}

} // namespace

TEST(SketchKit, PensKeepTheirOwnWidthsAndColours)
{
    EXPECT_EQ(Ink::pens().size(), 7);
    EXPECT_EQ(Ink::penID(u"fountain"), Ink::PenID::fountain);
    EXPECT_EQ(Ink::penID(u"crayon"), std::nullopt);
    // Each pen's raw name must lead back to the same pen, so a name added on one side of the
    // mapping alone fails here.
    for (const Ink::Pen& pen : Ink::pens()) EXPECT_EQ(Ink::penID(Ink::rawValue(pen.id)), pen.id);

    SketchKit kit;
    // Selecting a pen loads that pen's width, opacity and colour into the kit, which is why the
    // values are read right after it.
    kit.select(SketchKit::Tool::of(Ink::PenID::highlighter));
    EXPECT_EQ(kit.size, 28);
    EXPECT_EQ(kit.opacity, 0.75);
    EXPECT_EQ(kit.color, QStringLiteral("#fff01f"));
    // The highlighter's colour is its own: the other pens keep the shared one.
    kit.setColor(QStringLiteral("#00ff00"));
    kit.select(SketchKit::Tool::of(Ink::PenID::pen));
    EXPECT_EQ(kit.color, QStringLiteral("#111111"));
    kit.setColor(QStringLiteral("#ff0000"));
    kit.select(SketchKit::Tool::of(Ink::PenID::marker));
    EXPECT_EQ(kit.color, QStringLiteral("#ff0000")) << "plain pens share a colour";
    kit.select(SketchKit::Tool::of(Ink::PenID::highlighter));
    EXPECT_EQ(kit.color, QStringLiteral("#00ff00"));

    // The eraser leaves the pen's settings for the next pen.
    kit.select(SketchKit::Tool::of(Ink::PenID::pen));
    // The argument is a step and not a width: the pen goes from 6 to 9, the value expected again
    // after the eraser has been in between.
    kit.resize(3);
    const SketchKit before = kit;
    kit.select(SketchKit::Tool::eraser());
    EXPECT_EQ(kit.size, before.size);
    EXPECT_EQ(kit.color, before.color);
    EXPECT_EQ(kit.opacity, before.opacity);
    kit.select(SketchKit::Tool::of(Ink::PenID::pen));
    EXPECT_EQ(kit.size, 9) << "a resized pen remembers its width";

    struct Case {
        SketchKit::Tool tool;
        double from;
        double step;
        double to;
    };
    // Widths stop at the ends of their range instead of refusing the step: 79 + 5 gives 80 and 3 −
    // 100 gives 1 for a pen, while the eraser goes on to 120, so 118 + 5 gives 120.
    const Case cases[] = {
        {SketchKit::Tool::of(Ink::PenID::pen), 79, 5, 80},
        {SketchKit::Tool::of(Ink::PenID::pen), 3, -100, 1},
        {SketchKit::Tool::eraser(), 118, 5, 120},
        {SketchKit::Tool::eraser(), 2, -5, 1},
    };
    for (const Case& c : cases) {
        SketchKit k;
        // The tool comes before the width, since selecting a pen loads its remembered width and
        // would overwrite a value set earlier.
        k.select(c.tool);
        (c.tool.isEraser() ? k.eraserSize : k.size) = c.from;
        k.resize(c.step);
        EXPECT_EQ(c.tool.isEraser() ? k.eraserSize : k.size, c.to) << c.from << " by " << c.step;
    }
}

TEST(FileSketchHistory, StepsAreWholeDrawingsUndoneAndRedone)
{
    FileSketch sketch;
    // Each step holds the drawing as it was before a mark, the first being the empty one. One add
    // more than the limit pushes that one out: with a limit of 3, four adds would keep the
    // drawings of 1, 2 and 3 strokes, so undoing all steps ends at one stroke.
    for (int i = 0; i < FileSketch::stepsKept + 1; ++i) sketch.add(strokeOn(i % 3));
    EXPECT_EQ(sketch.past().size(), FileSketch::stepsKept) << "the oldest step goes";
    for (int i = 0; i < FileSketch::stepsKept; ++i) EXPECT_TRUE(sketch.undoOrRedo(false));
    EXPECT_EQ(sketch.strokes().size(), 1) << "back to the drawing with one stroke";
    EXPECT_TRUE(sketch.undoOrRedo(false)) << "steps to redo remain: still the drawings' request";
    EXPECT_EQ(sketch.strokes().size(), 1);
    EXPECT_TRUE(sketch.undoOrRedo(true));
    EXPECT_EQ(sketch.strokes().size(), 2);
    sketch.add(strokeOn(0));
    EXPECT_TRUE(sketch.future().isEmpty()) << "a new mark drops what could be redone";

    // With no steps at all the request is not the drawings'.
    FileSketch fresh;
    EXPECT_FALSE(fresh.undoOrRedo(false));
    EXPECT_FALSE(fresh.undoOrRedo(true));

    // Clearing is one step; marks that went into the file take the steps with them.
    sketch.clearDrawing();
    EXPECT_FALSE(sketch.hasAnnotations());
    sketch.undo();
    EXPECT_TRUE(sketch.hasAnnotations());
    QSet<QUuid> written;
    // Three strokes are back by now: the one the undos stopped at, the one redone and the one
    // added after. Removing them all by id must also empty both lists of steps, or an undo could
    // bring back marks that the file already holds.
    for (const SketchStroke& s : sketch.strokes()) written.insert(s.id);
    sketch.removeMarks(written, {});
    EXPECT_TRUE(sketch.past().isEmpty());
    EXPECT_TRUE(sketch.future().isEmpty());
}

TEST(FileSketchHistory, ANoteAndItsTypingAreOneStep)
{
    FileSketch sketch;
    sketch.setActive(true);
    const QString id = sketch.addNote(0, 10, 20, 16, QStringLiteral("#111111"));
    EXPECT_EQ(sketch.editingNote(), id);
    EXPECT_FALSE(sketch.hasAnnotations()) << "a blank note counts for nothing";
    sketch.updateNote(id, QStringLiteral("Hello"), std::nullopt, std::nullopt);
    // Ending the typing closes the note, turns drawing off and settles the step. Had adding and
    // typing each left their own, the count below would be 2 and a single undo would leave a blank
    // note behind.
    sketch.endTextEditing();
    EXPECT_EQ(sketch.editingNote(), std::nullopt);
    EXPECT_FALSE(sketch.active());
    EXPECT_EQ(sketch.past().size(), 1);
    sketch.undo();
    EXPECT_TRUE(sketch.notes().isEmpty());

    // A note left blank goes when typing ends, leaving no step.
    FileSketch blank;
    blank.setActive(true);
    blank.addNote(0, 1, 1, 16, QStringLiteral("#111111"));
    EXPECT_TRUE(press(blank, Qt::Key_E) == false) << "every key belongs to the note being typed";
    blank.endTextEditing();
    EXPECT_TRUE(blank.notes().isEmpty());
    EXPECT_TRUE(blank.past().isEmpty());
}

TEST(FileSketchKeys, LettersPickToolsWhileDrawingAndTheUndoKeysAlways)
{
    FileSketch sketch;
    // Not drawing: only the undo keys, and only with steps to take.
    EXPECT_FALSE(press(sketch, Qt::Key_P));
    EXPECT_FALSE(press(sketch, Qt::Key_Z, Qt::ControlModifier)) << "nothing to undo: the application's undo";
    sketch.add(strokeOn(0));
    EXPECT_TRUE(press(sketch, Qt::Key_Z, Qt::ControlModifier));
    EXPECT_TRUE(sketch.strokes().isEmpty());
    // Control with Shift and Z redoes, as does Control with Y below; each is tried after an undo
    // so that there is a step to take.
    EXPECT_TRUE(press(sketch, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(sketch.strokes().size(), 1);
    sketch.undo();
    EXPECT_TRUE(press(sketch, Qt::Key_Y, Qt::ControlModifier));
    EXPECT_EQ(sketch.strokes().size(), 1);
    // A stroke is there to undo, so the refusal comes from Alt and not from an empty history.
    EXPECT_FALSE(press(sketch, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier));

    sketch.setActive(true);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool used;
        std::optional<Ink::PenID> pen; // none: the eraser
    };
    // The rows run in order on one sketch, and a refused key must leave the tool as it was: Alt
    // with P still expects the pen from the row before, and X and Control with F still expect the
    // eraser that E picked.
    const Case cases[] = {
        {Qt::Key_H, Qt::NoModifier, true, Ink::PenID::highlighter},
        {Qt::Key_P, Qt::ShiftModifier, true, Ink::PenID::pen},
        {Qt::Key_P, Qt::AltModifier, false, Ink::PenID::pen},
        {Qt::Key_G, Qt::NoModifier, true, Ink::PenID::fountain},
        {Qt::Key_C, Qt::NoModifier, true, Ink::PenID::pencil},
        {Qt::Key_E, Qt::NoModifier, true, std::nullopt},
        {Qt::Key_X, Qt::NoModifier, false, std::nullopt},
        {Qt::Key_F, Qt::ControlModifier, false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(press(sketch, c.key, c.mods), c.used) << c.key;
        EXPECT_EQ(sketch.kit().tool.pen, c.pen) << c.key;
    }
    // While drawing the undo keys are swallowed even with nothing to undo.
    FileSketch empty;
    empty.setActive(true);
    EXPECT_TRUE(press(empty, Qt::Key_Z, Qt::ControlModifier));
    EXPECT_TRUE(press(empty, Qt::Key_Z, Qt::MetaModifier)) << "Control undoes like the command key";

    // The rows above end on the eraser, whose width is kept apart from the pen's, so a fresh kit
    // is needed before the bracket keys can be checked through size.
    sketch.setKit(SketchKit{});
    // A press moves the width by 1 from the starting 6, so 80 is reached well within a hundred
    // presses and the rest must hold there. The way back to 1 works the same.
    for (int i = 0; i < 100; ++i) press(sketch, Qt::Key_BracketRight);
    EXPECT_EQ(sketch.kit().size, 80);
    for (int i = 0; i < 100; ++i) press(sketch, Qt::Key_BracketLeft);
    EXPECT_EQ(sketch.kit().size, 1);

    // The size keys as layouts send them: a US layout's Shift and "]" comes
    // as "}", and where "]" itself needs Shift it comes as "]" with Shift.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* text;
        bool used;
        double size; // from 6
    } sizes[] = {
        {Qt::Key_BracketRight, Qt::NoModifier, "]", true, 7},
        {Qt::Key_BraceRight, Qt::ShiftModifier, "}", true, 7},
        {Qt::Key_BracketRight, Qt::ShiftModifier, "]", true, 7},
        {Qt::Key_BraceLeft, Qt::ShiftModifier, "{", true, 5},
        {Qt::Key_BracketLeft, Qt::ShiftModifier, "[", true, 5},
        {Qt::Key_BraceRight, Qt::NoModifier, "}", false, 6},
        {Qt::Key_ParenRight, Qt::ShiftModifier, ")", false, 6},
        {Qt::Key_BraceRight, Qt::ShiftModifier | Qt::AltModifier, "}", false, 6},
    };
    // A brace counts with Shift held and is refused without it or with Alt added. The parenthesis
    // shows that Shift with some other closing key does not resize.
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.text);
        sketch.setKit(SketchKit{});
        // The expected sizes are counted from 6, so a changed default should stop the test here
        // and not show up as wrong steps.
        ASSERT_EQ(sketch.kit().size, 6);
        const QKeyEvent event(QEvent::KeyPress, c.key, c.mods, QString::fromLatin1(c.text));
        EXPECT_EQ(sketch.handleKey(&event), c.used);
        EXPECT_EQ(sketch.kit().size, c.size);
    }
    sketch.setKit(SketchKit{});
    // These events carry no text, unlike those in the table, so the brace's key code with Shift
    // has to be enough.
    for (int i = 0; i < 100; ++i) press(sketch, Qt::Key_BraceRight, Qt::ShiftModifier);
    EXPECT_EQ(sketch.kit().size, 80) << "Shift and ] held down";

    EXPECT_TRUE(press(sketch, Qt::Key_T));
    EXPECT_TRUE(sketch.textTool());
    EXPECT_TRUE(press(sketch, Qt::Key_M));
    EXPECT_TRUE(sketch.textTool()) << "a pen picked by its key leaves the text tool on";
    // Escape comes last because it ends drawing, after which letter keys are refused. It works
    // with Shift held and switches the text tool off as well.
    EXPECT_TRUE(press(sketch, Qt::Key_Escape, Qt::ShiftModifier));
    EXPECT_FALSE(sketch.active());
    EXPECT_FALSE(sketch.textTool());
}
