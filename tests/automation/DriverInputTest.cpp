/*
 * Tests the driver inside the test process: first its pure helpers (key tables, drag lines, shot
 * paths, pan timing), then the events its verbs send to a real window, and last the clipboard. For
 * the window tests, the DriverWindow fixture passes command lines to TestDriver::run, Qt delivers
 * the resulting events to a Recorder, a text field or a scroll area, and the test compares what
 * arrived. Delivery is asynchronous, so checks come after a wait, and recorded lists have to be
 * cleared before the next case.
 */
#include "automation/DriverKeys.h"
#include "automation/TestDriver.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QTemporaryDir>
#include <QUrl>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

TEST(DriverKeys, TheTablesGiveScriptsTheirCharactersAndCodes)
{
    struct Name {
        int code;
        // No value means the table has no entry for the code, which is kept apart from an empty
        // string. Code 0 is a real key, "a", so zero cannot stand for "none".
        std::optional<QString> characters;
    };
    for (const Name& c : {Name{36, QStringLiteral("\r")}, Name{48, QStringLiteral("\t")}, Name{49, QStringLiteral(" ")},
                          Name{51, QStringLiteral("\x7f")}, Name{53, QStringLiteral("\x1b")},
                          Name{76, QStringLiteral("\x03")}, Name{123, QString(QChar(0xf702))},
                          Name{126, QString(QChar(0xf700))}, Name{117, QString(QChar(0xf728))},
                          Name{0, QStringLiteral("a")}, Name{30, QStringLiteral("]")}, Name{2, std::nullopt},
                          Name{50, std::nullopt}, Name{999, std::nullopt}})
        EXPECT_EQ(DriverKeys::keyName(c.code), c.characters) << c.code;

    struct Code {
        QChar c;
        std::optional<int> code;
    };
    // Only the unshifted characters have codes: "a" is found, "A" is not.
    for (const Code& c : {Code{u'a', 0}, Code{u'v', 9}, Code{u' ', 49}, Code{u'0', 29}, Code{u'\\', 42},
                          Code{u'.', 47}, Code{u'A', std::nullopt}, Code{u'`', std::nullopt},
                          Code{QChar(0xe9), std::nullopt}})
        EXPECT_EQ(DriverKeys::characterKeyCode(c.c), c.code) << int(c.c.unicode());

    EXPECT_EQ(DriverKeys::baseCharacters(2), QStringLiteral("d")); // the character table stands in
    EXPECT_EQ(DriverKeys::baseCharacters(200), QString());
    EXPECT_EQ(DriverKeys::qtKey(36), Qt::Key_Return);
    EXPECT_EQ(DriverKeys::qtKey(9), Qt::Key_V);
    EXPECT_EQ(DriverKeys::qtKey(200), Qt::Key_unknown);
    // The number is the index of the first word to look at: 2 skips "key" and "9". "cmd" becomes
    // Control and "ctrl" becomes Meta, and the unknown "hyper" adds nothing.
    EXPECT_EQ(DriverKeys::modifiers({"key", "9", "cmd", "shift", "alt", "ctrl", "hyper"}, 2),
              Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(DriverKeys::modifiers({"click", "1", "2", "meta"}, 3), Qt::NoModifier);
}

TEST(DriverInput, ADragQueuesSixteenMovesThenItsReleaseInFrontOfTheQueue)
{
    // The way is cut into 16 equal steps, 160 / 16 = 10 each. The starting point is not among the
    // moves, so the first goes to 10 and the last to the end point.
    const QStringList plain = TestDriver::dragLines(TestDriver::Line(QStringLiteral("drag 0 0 160 0")));
    ASSERT_EQ(plain.size(), 17);
    EXPECT_EQ(plain[0], QStringLiteral("move 10.0 0.0"));
    EXPECT_EQ(plain[15], QStringLiteral("move 160.0 0.0"));
    EXPECT_EQ(plain[16], QStringLiteral("up 160 0"));
    const QStringList slow = TestDriver::dragLines(TestDriver::Line(QStringLiteral("drag 10 x 30 20 0.4")));
    // The fifth number adds a wait between the last move and the release, hence 18 lines instead
    // of 17. From 10,0 to 30,20 each step is 20 / 16 = 1.25, so the eighth move is at 10 + 8 ×
    // 1.25 = 20.
    ASSERT_EQ(slow.size(), 18);
    EXPECT_EQ(slow[0], QStringLiteral("move 11.25 1.25")); // a word that is no number counts as 0
    EXPECT_EQ(slow[7], QStringLiteral("move 20.0 10.0"));
    EXPECT_EQ(slow[16], QStringLiteral("wait 0.4"));
    EXPECT_EQ(slow[17], QStringLiteral("up 30 20"));
}

TEST(DriverInput, ShotsGoWhereTheNameTheFolderOrTheCommandFileSays)
{
    // The environment belongs to the whole process, so both variables are unset at the end to keep
    // them from other tests.
    qputenv("CORBELIA_DRIVER", "/tmp/run/commands.txt");
    qunsetenv("CORBELIA_SHOT_DIR");
    EXPECT_EQ(TestDriver::shotPath(QStringLiteral("one")), QStringLiteral("/tmp/run/mac/one.png"));
    EXPECT_EQ(TestDriver::shotPath(QStringLiteral("one.png")), QStringLiteral("/tmp/run/mac/one.png"));
    qputenv("CORBELIA_SHOT_DIR", "/srv/shots");
    EXPECT_EQ(TestDriver::shotPath(QStringLiteral("one")), QStringLiteral("/srv/shots/one.png"));
    // A name that already ends in ".png" is left as it is, and its subfolder is kept below the
    // shot folder.
    EXPECT_EQ(TestDriver::shotPath(QStringLiteral("a/b.png.png")), QStringLiteral("/srv/shots/a/b.png.png"));
    EXPECT_EQ(TestDriver::shotPath(QStringLiteral("/tmp/x/two")), QStringLiteral("/tmp/x/two.png"));
    qunsetenv("CORBELIA_SHOT_DIR");
    qunsetenv("CORBELIA_DRIVER");
}

// Records what reaches it of the mouse, the wheel and the keys.
class Recorder : public QWidget {
public:
    using QWidget::QWidget;
    // These three lists grow together in note(), so index i names the same event in each of them.
    // heldOnMoveTo() depends on that.
    QList<QEvent::Type> mouse;
    QList<Qt::MouseButtons> held;
    QList<QPoint> at;
    // The presses, releases and double clicks, without the moves that the
    // platform adds when a press comes somewhere new.
    QList<QEvent::Type> clicks() const
    {
        QList<QEvent::Type> out;
        for (QEvent::Type t : mouse)
            if (t != QEvent::MouseMove) out << t;
        return out;
    }
    // The buttons held during the move to `point`, if one came there.
    std::optional<Qt::MouseButtons> heldOnMoveTo(QPoint point) const
    {
        for (qsizetype i = 0; i < mouse.size(); ++i)
            if (mouse[i] == QEvent::MouseMove && at[i] == point) return held[i];
        return std::nullopt;
    }
    QPoint lastWheel;
    Qt::KeyboardModifiers wheelFlags;
    struct Wheel {
        Qt::ScrollPhase phase;
        QPoint pixels;
        bool command;
        // Lets whole lists of wheel events be compared with ==.
        bool operator==(const Wheel&) const = default;
    };
    QList<Wheel> wheels;
    // One entry for each entry of wheels, at the same index.
    QList<quint64> wheelTimes;
    QList<std::pair<quint32, quint32>> ctrlKeys; // scan code, the script's code

protected:
    // The mouse handlers do not call the base class, which would ignore the event and let it pass
    // on to the parent window.
    void mousePressEvent(QMouseEvent* e) override { note(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { note(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { note(e); }
    void mouseMoveEvent(QMouseEvent* e) override { note(e); }
    void wheelEvent(QWheelEvent* e) override
    {
        lastWheel = e->pixelDelta();
        wheelFlags = e->modifiers();
        // Control is stored as "command" because that is how the script's "cmd" arrives.
        wheels << Wheel{e->phase(), e->pixelDelta(), e->modifiers().testFlag(Qt::ControlModifier)};
        wheelTimes << e->timestamp();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Control) ctrlKeys << std::pair{e->nativeScanCode(), e->nativeVirtualKey()};
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        // Releases go into the same list as presses, so one stroke of a key leaves two equal
        // entries.
        if (e->key() == Qt::Key_Control) ctrlKeys << std::pair{e->nativeScanCode(), e->nativeVirtualKey()};
    }
    void note(QMouseEvent* e)
    {
        mouse << e->type();
        held << e->buttons();
        at << e->position().toPoint();
    }
};

class DriverWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(600, 400);
        recorder = new Recorder(&window);
        recorder->setGeometry(0, 0, 300, 400);
        // Without tracking, Qt delivers moves only while a button is held, and the hovering move
        // after "up" would be lost.
        recorder->setMouseTracking(true);
        recorder->setFocusPolicy(Qt::StrongFocus);
        field = new QLineEdit(&window);
        // The recorder covers x from 0 to 300 and the field lies to the right of it, so the
        // coordinates in a command decide which widget is hit.
        field->setGeometry(320, 10, 260, 30);
        window.show();
        QApplication::setActiveWindow(&window);
        // Keyboard focus and window shortcuts need an active window. If this fails, gtest skips
        // the test body.
        ASSERT_TRUE(test::waitUntil([&] { return window.isVisible() && window.isActiveWindow(); }));
    }
    // Runs lines as the command file would, and lets the posted events arrive.
    void run(std::initializer_list<const char*> lines)
    {
        for (const char* line : lines) driver.run(QString::fromUtf8(line));
        // The condition is never true, so this spends the full 100 ms handling events. That also
        // gives unwanted events time to show up.
        test::waitUntil([] { return false; }, 100ms);
    }

    QWidget window;
    // Owned by the window as its child, like the field; neither is deleted here.
    Recorder* recorder = nullptr;
    QLineEdit* field = nullptr;
    // The path is only a placeholder, as the tests hand their lines to run() directly.
    TestDriver driver{QStringLiteral("/nonexistent/commands")};
};

TEST_F(DriverWindow, MouseVerbsPressMoveDragAndReleaseWhereTheyPoint)
{
    struct Case {
        const char* line;
        QList<QEvent::Type> events;
    };
    using E = QEvent;
    for (const Case& c : {
             Case{"click 40 40", {E::MouseButtonPress, E::MouseButtonRelease}},
             Case{"dclick 60 60", {E::MouseButtonPress, E::MouseButtonRelease, E::MouseButtonDblClick,
                                   E::MouseButtonRelease}},
             Case{"rclick 80 80", {E::MouseButtonPress, E::MouseButtonRelease}},
         }) {
        recorder->mouse.clear();
        run({c.line});
        ASSERT_TRUE(test::waitUntil([&] { return recorder->clicks().size() >= c.events.size(); })) << c.line;
        EXPECT_EQ(recorder->clicks(), c.events) << c.line;
        // Each case starts afresh, not as the second click of the one before.
        test::waitUntil([] { return false; }, std::chrono::milliseconds(QApplication::doubleClickInterval() + 50));
    }

    // Between "down" and "up" a move drags with the button held; after "up" it hovers.
    recorder->mouse.clear();
    // The loop above emptied only the list of types, so the other two still hold its events. All
    // three must start empty together, or their indexes no longer match.
    recorder->held.clear();
    recorder->at.clear();
    run({"down 10 10", "move 20 20", "up 20 20", "move 30 30"});
    ASSERT_TRUE(test::waitUntil([&] { return recorder->heldOnMoveTo({30, 30}).has_value(); }));
    EXPECT_EQ(recorder->clicks(), (QList<QEvent::Type>{E::MouseButtonPress, E::MouseButtonRelease}));
    // The button counts as held during the move because "down" came first and "up" has not yet
    // been run.
    EXPECT_EQ(recorder->heldOnMoveTo({20, 20}), Qt::MouseButtons(Qt::LeftButton));
    EXPECT_EQ(recorder->heldOnMoveTo({30, 30}), Qt::MouseButtons(Qt::NoButton));
    EXPECT_FALSE(driver.pressed());
}

TEST_F(DriverWindow, KeysReachShortcutsAndFieldsWithTheirModifiersAndTypedTextKeepsEveryCharacter)
{
    int pastes = 0, finds = 0, backs = 0, alts = 0;
    // The sequences are written in Qt's terms: "cmd" in a line has to match CTRL, and "ctrl" has
    // to match META.
    QShortcut paste(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), &window, [&] { ++pastes; });
    QShortcut find(QKeySequence(Qt::CTRL | Qt::Key_K), &window, [&] { ++finds; });
    QShortcut back(QKeySequence(Qt::META | Qt::Key_BracketLeft), &window, [&] { ++backs; });
    QShortcut alt(QKeySequence(Qt::ALT | Qt::Key_Return), &window, [&] { ++alts; });
    // Typed text and plain keys go to the widget with the focus, so the field must have it before
    // the lines run.
    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    run({"key 9 cmd shift", "key 40 cmd", "key 33 ctrl", "key 36 alt"});
    EXPECT_TRUE(test::waitUntil([&] { return pastes && finds && backs && alts; }))
        << pastes << finds << backs << alts;

    // The emoji takes two UTF-16 units, so text sent one unit at a time could break it; the
    // accented letters and the tick take one each.
    run({"type Straße Über café ✓ 😀 Zoë"});
    EXPECT_TRUE(test::waitUntil([&] { return field->text() == QStringLiteral("Straße Über café ✓ 😀 Zoë"); }))
        << field->text().toStdString();
    run({"key 0 cmd", "key 51"}); // select all, then delete it
    EXPECT_TRUE(test::waitUntil([&] { return field->text().isEmpty(); })) << field->text().toStdString();
    // One space separates the verb from its text, so the field gets " two  spaces". Two steps left
    // put the cursor before "es", and the deletion on key down takes the "c", leaving " two
    // spaes"; the key up changes nothing.
    run({"type  two  spaces", "key 123", "key 123", "keydown 51", "keyup 51"});
    EXPECT_TRUE(test::waitUntil([&] { return field->text() == QStringLiteral(" two  spaes"); }))
        << field->text().toStdString();
}

TEST_F(DriverWindow, APanIsAGestureOfPhasedScrollsThatEndsWithAnEmptyEnded)
{
    using W = Recorder::Wheel;
    const W began10{Qt::ScrollBegin, {0, 10}, false}, changed10{Qt::ScrollUpdate, {0, 10}, false};
    // The closing event carries no distance, so a pan of n steps scrolls n times and sends n + 1
    // events.
    const W ended{Qt::ScrollEnd, {0, 0}, false};
    struct Case {
        const char* line;
        QList<W> wheels;
    };
    // The words are the count, the step in x and y, and the point. A count of 0, or one that is no
    // number, sends nothing at all, not even the closing event.
    for (const Case& c : {
             Case{"pan 3 0 10 100 100", {began10, changed10, changed10, ended}},
             Case{"pan 1 0 40 100 100", {{Qt::ScrollBegin, {0, 40}, false}, ended}},
             Case{"pan 2 abc 10 100 100", {began10, changed10, ended}},
             // Rounded to the nearest pixel; "cmd" anywhere holds Command on every event.
             Case{"pan 2 7.5 -12.6 100 100 cmd",
                  {{Qt::ScrollBegin, {8, -13}, true}, {Qt::ScrollUpdate, {8, -13}, true}, {Qt::ScrollEnd, {0, 0}, true}}},
             // The word "cmd" as x counts as 0 (still on the recorder) and holds Command.
             Case{"pan 1 0 5 cmd 100 100", {{Qt::ScrollBegin, {0, 5}, true}, {Qt::ScrollEnd, {0, 0}, true}}},
             Case{"pan 0 0 40 100 100", {}},
             Case{"pan x 0 40 100 100", {}},
         }) {
        recorder->wheels.clear();
        run({c.line});
        test::waitUntil([] { return false; }, 150ms);
        EXPECT_EQ(recorder->wheels, c.wheels) << c.line;
    }
    // Too few words: no pan, the line is posted on.
    recorder->wheels.clear();
    // Only four words follow the verb, one short of the five a pan needs.
    run({"pan 3 0 10 100"});
    test::waitUntil([] { return false; }, 100ms);
    EXPECT_TRUE(recorder->wheels.isEmpty());
}

// A pan's next tick waits for the next 1/120 s slot of its own clock; a tick
// that came late is not made up by one fired at once, nor two in one slot.
TEST(DriverInput, APansTicksKeepToTheirSlotsAndALateOneIsNotMadeUp)
{
    const struct {
        double elapsed;
        int wait;
    } cases[] = {
        {0, 9},          // the first slot, at 8.33 ms
        {8.5, 9},        // just past it: the second, at 16.67
        {16.6667, 9},    // right on a slot: the one after, not now again
        {30, 4},         // late by more than a slot: the next, at 33.33, not at once
        {100.2, 9},      // far behind: still one slot ahead, at 108.33
    };
    for (const auto& c : cases) {
        // Takes the elapsed milliseconds and gives whole milliseconds up to the next slot, rounded
        // up so that the timer does not fire before it. At 30 ms the next slot is 33.33, 3.33 ms
        // away, so the wait is 4. It has to be at least 1, as 0 would fire again at once.
        const int wait = TestDriver::panWait(c.elapsed);
        EXPECT_EQ(wait, c.wait) << c.elapsed;
        EXPECT_GE(wait, 1) << c.elapsed;
    }
}

TEST_F(DriverWindow, APanSendsItsStepsAtOneHundredAndTwentyAStepOnAverage)
{
    // Sixty steps at 120 Hz span 59 intervals of 8.33 ms; a plain 8 ms timer
    // gives 125 Hz and an average of 8 ms or less in an unloaded run. A tick that
    // comes late only lengthens the span, so only the floor is held here.
    recorder->wheels.clear();
    recorder->wheelTimes.clear();
    run({"pan 60 0 3 100 100"});
    // Sixty steps and the closing event.
    ASSERT_TRUE(test::waitUntil([&] { return recorder->wheels.size() == 61; })) << recorder->wheels.size();
    EXPECT_EQ(recorder->wheels.last().phase, Qt::ScrollEnd);
    const QList<quint64>& times = recorder->wheelTimes;
    ASSERT_GT(times[0], 0u); // the events carry the time they were sent
    for (qsizetype i = 1; i < times.size(); ++i) EXPECT_GE(times[i], times[i - 1]) << i;
    // Index 59 is the last step; the closing event at index 60 is left out. The floor of 8.2 is a
    // little under 8.33, to allow for times in whole milliseconds, and asks for a span of about
    // 484 ms.
    const double average = double(times[59] - times[0]) / 59.0;
    EXPECT_GE(average, 8.2) << "steps came faster than 120 a second";
}

TEST_F(DriverWindow, BothCtrlKeysAreToldApartAndTheWheelScrollsWithItsFlags)
{
    recorder->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return recorder->hasFocus(); }));
    run({"doublecmd"});
    ASSERT_TRUE(test::waitUntil([&] { return recorder->ctrlKeys.size() >= 4; }));
    // The second key's press and release fall between those of the first, so its two entries stand
    // in the middle.
    EXPECT_EQ(recorder->ctrlKeys, (QList<std::pair<quint32, quint32>>{{37, 55}, {105, 54}, {105, 54}, {37, 55}}));

    run({"scroll 4 -30 100 100 cmd"});
    // lastWheel starts as a null point, so any distance in it shows that the event has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return !recorder->lastWheel.isNull(); }));
    EXPECT_EQ(recorder->lastWheel, QPoint(4, -30));
    EXPECT_EQ(recorder->wheelFlags, Qt::ControlModifier);
}

TEST_F(DriverWindow, ScrollVerbsMoveTheScrollAreaUnderThePointAndStopAtItsEnd)
{
    auto* text = new QPlainTextEdit(&window);
    // Placed below the field so that the point 400,200 falls inside it.
    text->setGeometry(320, 60, 260, 300);
    QStringList lines;
    for (int i = 0; i < 400; ++i) lines << QStringLiteral("line %1").arg(i);
    text->setPlainText(lines.join(u'\n'));
    text->show();
    QScrollBar* bar = text->verticalScrollBar();
    // The range must be known and well beyond 75, or the steps below would be cut off at the end
    // of the text.
    ASSERT_TRUE(test::waitUntil([&] { return bar->maximum() > 100; }));
    run({"scrollby 40 400 200"});
    EXPECT_EQ(bar->value(), 40);
    run({"scrollby -15"}); // without a point: the first scroll area of the window
    EXPECT_EQ(bar->value(), 25);
    run({"scrollrun 10 5 400 200"});
    // Ten steps of 5 from 25 end at 75. They are spread over time, so the value is waited for.
    EXPECT_TRUE(test::waitUntil([&] { return bar->value() == 75; }));
    // The distance is far past the end, and the bar stops at its maximum.
    run({"scrollrun 3 100000 400 200"});
    EXPECT_TRUE(test::waitUntil([&] { return bar->value() == bar->maximum(); }));
    run({"scrollby 10 100 100"}); // over the recorder, which has no scroll bar
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(DriverPasteboard, EachVerbClearsThePasteboardAndWritesItsKinds)
{
    TestDriver driver(QStringLiteral("/nonexistent/commands"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Blanks before the verb are dropped and one space after it is the separator; the rest, with
    // its leading and trailing space, is the text.
    driver.run(QStringLiteral("   pb-text  two\\nlines "));
    EXPECT_EQ(clipboard->text(), QStringLiteral(" two\nlines "));
    driver.run(QStringLiteral("pb-html <b>x</b> and <i>y</i>"));
    EXPECT_EQ(clipboard->mimeData()->html(), QStringLiteral("<b>x</b> and <i>y</i>"));
    // The plain text is offered beside the markup, with the tags removed, for targets that take no
    // HTML.
    EXPECT_EQ(clipboard->text(), QStringLiteral("x and y"));
    driver.run(QStringLiteral("pb-url https://example.org/a"));
    EXPECT_EQ(clipboard->mimeData()->urls(), QList<QUrl>{QUrl(QStringLiteral("https://example.org/a"))});
    EXPECT_EQ(clipboard->text(), QStringLiteral("https://example.org/a"));
    driver.run(QStringLiteral("pb-files /tmp/a /tmp/b"));
    EXPECT_EQ(clipboard->mimeData()->urls(), (QList<QUrl>{QUrl::fromLocalFile("/tmp/a"), QUrl::fromLocalFile("/tmp/b")}));
    // pb-files splits its paths at spaces, so a path that contains one needs this verb, which
    // splits at "|".
    driver.run(QStringLiteral("pb-filelist /tmp/with space|/tmp/c"));
    EXPECT_EQ(clipboard->mimeData()->urls(),
              (QList<QUrl>{QUrl::fromLocalFile("/tmp/with space"), QUrl::fromLocalFile("/tmp/c")}));

    QTemporaryDir dir;
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString bmp = dir.filePath(QStringLiteral("red picture.bmp"));
    ASSERT_TRUE(picture.save(bmp, "BMP"));
    // The whole rest of the line is the path, so the space in the file name does no harm. The
    // bitmap is offered as PNG whatever its format on disk.
    driver.run(QStringLiteral("pb-image ") + bmp);
    const QImage pasted = QImage::fromData(clipboard->mimeData()->data(QStringLiteral("image/png")), "PNG");
    EXPECT_EQ(pasted.size(), QSize(8, 6));
    driver.run(QStringLiteral("pb-image ") + dir.filePath(QStringLiteral("missing.png")));
    // A file that cannot be read still empties the clipboard: the picture pasted just before must
    // be gone. The pointer is tested first because an empty clipboard may have no data object.
    EXPECT_FALSE(clipboard->mimeData() && clipboard->mimeData()->hasImage());
    EXPECT_TRUE(clipboard->text().isEmpty());
}

} // namespace
