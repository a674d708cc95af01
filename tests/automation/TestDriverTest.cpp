/*
 * Drives TestDriver at two depths. Some tests call its static helpers or run() directly, without
 * starting a driver; others append bytes to a temporary command file and let a started driver poll
 * it. A line that no verb takes is posted as its list of words under testDriverVerbNotification,
 * so an observer collecting these lists in `posted` shows what ran and in which order. Lines
 * beginning with "zz" serve as such markers. The window, clipboard, toast and glass tests act on
 * state shared by the whole process, so what one case leaves behind can reach the next.
 */
#include "automation/TestDriver.h"
#include "interface/Glass.h"
#include "interface/Toasts.h"
#include "pages/document/LinkDialog.h"
#include "platform/Notifications.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

// Runs of spaces separate words and leave no empty ones, while a tab or carriage return stays
// inside its word. rest(3) joins the words from index 3 with single spaces, so the three spaces
// after "Notes" come back as one.
TEST(TestDriverLine, SplitsAtSpacesOnlyAndReadsNumbersAndRests)
{
    const TestDriver::Line line(QStringLiteral("  lib  page top Notes   for\ttoday\r"));
    EXPECT_EQ(line.words, (QStringList{"lib", "page", "top", "Notes", "for\ttoday\r"}));
    EXPECT_EQ(line.rest(3), QStringLiteral("Notes for\ttoday\r"));
    EXPECT_EQ(line.rest(9), QString());
    const TestDriver::Line numbers(QStringLiteral("place a 12.5 x -3"));
    // An index counts words from 0 with the verb included: "12.5" is word 2. A word that is no
    // number ("x") and an index past the end (7) both yield the fallback, which is 0 unless given.
    EXPECT_EQ(numbers.number(2), 12.5);
    EXPECT_EQ(numbers.number(3), 0);
    EXPECT_EQ(numbers.number(3, 0.5), 0.5);
    EXPECT_EQ(numbers.number(4), -3);
    EXPECT_EQ(numbers.number(7, 0.5), 0.5);
    EXPECT_TRUE(TestDriver::Line(QStringLiteral("   ")).words.isEmpty());
}

// The status line names the update phase with its values where it has any.
TEST(TestDriverLine, TheStatusLineNamesTheUpdatePhaseWithItsValues)
{
    using P = Updates::Phase;
    // The version is passed for installing too, but the expected text leaves it out. A download
    // without a known fraction still prints the field, as nil.
    const struct {
        P phase;
        const char* version;
        std::optional<double> fraction;
        const char* text;
    } cases[] = {
        {P::idle, "", std::nullopt, "idle"},
        {P::checking, "", std::nullopt, "checking"},
        {P::downloading, "2.1", std::nullopt, "downloading(version: \"2.1\", fraction: nil)"},
        {P::downloading, "2.1", 0.25, "downloading(version: \"2.1\", fraction: 0.25)"},
        {P::ready, "2.1", std::nullopt, "ready(version: \"2.1\")"},
        {P::installing, "2.1", std::nullopt, "installing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TestDriver::phaseText(c.phase, QString::fromUtf8(c.version), c.fraction), QString::fromUtf8(c.text));
}

TEST(TestDriverLine, ListsAreWrittenAsQuotedTexts)
{
    EXPECT_EQ(TestDriver::listText({}), QStringLiteral("[]"));
    EXPECT_EQ(TestDriver::listText({QStringLiteral("a"), QStringLiteral("say \"hi\"\\\n")}),
              QStringLiteral("[\"a\", \"say \\\"hi\\\"\\\\\\n\"]"));
}

TEST(TestDriverStart, OnlyAPrivateRegularFileOfThisUserMayDrive)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("commands.txt"));
    ASSERT_TRUE(test::writeFile(file, {}));
    const QByteArray name = QFile::encodeName(file);
    struct Case {
        mode_t mode;
        std::optional<QString> why;
    };
    // Reading by others (0644) is allowed, writing is not. 0664 is refused like 0666, so write
    // permission for the group alone is enough to refuse the file.
    for (const Case& c : {Case{0644, std::nullopt}, Case{0600, std::nullopt},
                          Case{0666, QStringLiteral("can be written by other users")},
                          Case{0664, QStringLiteral("can be written by other users")}}) {
        ASSERT_EQ(chmod(name.constData(), c.mode), 0);
        EXPECT_EQ(TestDriver::refusal(file), c.why) << std::oct << c.mode;
    }
    EXPECT_EQ(TestDriver::refusal(dir.path()), QStringLiteral("is not a regular file"));
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(file, link));
    // The link is judged itself, not its target. The loop above left the target at 0664, so
    // following the link would have given the reason about other users instead.
    EXPECT_EQ(TestDriver::refusal(link), QStringLiteral("is not a regular file"));
    // Just the start of the reason is compared, leaving the text after it free.
    EXPECT_TRUE(TestDriver::refusal(dir.filePath(QStringLiteral("missing")))->startsWith(u"cannot be read"));

    // A refused file never starts the driver; a missing one is made privately and starts it.
    ASSERT_EQ(chmod(name.constData(), 0666), 0);
    EXPECT_FALSE(TestDriver(file).start());
    const QString fresh = dir.filePath(QStringLiteral("fresh.txt"));
    TestDriver driver(fresh);
    EXPECT_TRUE(driver.start());
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_EQ(TestDriver::refusal(fresh), std::nullopt);
}

// The file is checked at every read, not only at the start: opened up,
// handed to another user or replaced by a link or a folder, it is never read
// again and the driver stops.
TEST(TestDriverStart, AFileChangedAfterTheStartStopsTheDriverBeforeItsNextLine)
{
    struct Case {
        const char* name;
        std::function<bool(const QString& file, const QString& other)> change;
    };
    // A change returns whether it could be made, so that the loop can tell a change the system did
    // not permit from a driver that failed to stop.
    const std::vector<Case> cases = {
        {"opened to all", [](const QString& file, const QString&) { return chmod(QFile::encodeName(file), 0666) == 0; }},
        {"given away",
         [](const QString& file, const QString&) {
             // Giving a file to another user needs root. For an ordinary user the check ends the
             // expression before chown is tried, and the case is skipped below.
             return geteuid() == 0 && chown(QFile::encodeName(file), 4242, 4242) == 0;
         }},
        {"a link to an own file",
         [](const QString& file, const QString& other) { return QFile::remove(file) && QFile::link(other, file); }},
        {"a folder", [](const QString& file, const QString&) { return QFile::remove(file) && QDir().mkdir(file); }},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("commands.txt"));
        const QString other = dir.filePath(QStringLiteral("other.txt"));
        // This text is 17 bytes long and the driver will have read 10 ("zz before" and its line
        // feed). A driver that followed the link would therefore find new bytes past its offset
        // and post them.
        ASSERT_TRUE(test::writeFile(other, "zz from-the-link\n"));
        QList<QStringList> posted;
        QObject context;
        Notifications::shared().observe(testDriverVerbNotification, &context,
                                        [&](const QVariant& object) { posted << object.toStringList(); });
        TestDriver driver(file);
        ASSERT_TRUE(driver.start());
        ASSERT_TRUE(test::writeFile(file, "zz before\n"));
        // The first line must have run before the file changes; otherwise a driver that never read
        // anything would look the same as one that stopped in time.
        ASSERT_TRUE(test::waitUntil([&] { return posted.size() == 1; })) << c.name;
        // Failing to make the change is accepted for "given away" alone; any other case fails the
        // test here before moving on.
        if (!c.change(file, other)) {
            EXPECT_EQ(std::string(c.name), "given away") << "could not change the file";
            continue;
        }
        // Gives the driver a fresh line to be tempted by. With the link it lands in other.txt, and
        // with the folder the open fails and nothing is written.
        QFile more(file);
        if (more.open(QIODevice::WriteOnly | QIODevice::Append)) more.write("zz after\n");
        more.close();
        // Waiting for the polling to end comes before the comparison: checked earlier, `posted`
        // could look right just because the next poll was still to come.
        ASSERT_TRUE(test::waitUntil([&] { return !driver.polling(); })) << c.name;
        EXPECT_EQ(posted, (QList<QStringList>{{"zz", "before"}})) << c.name;
    }
}

// A driver on a temporary command file, and the words of every line it posts.
class TestDriverFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = dir.filePath(QStringLiteral("commands.txt"));
        Notifications::shared().observe(testDriverVerbNotification, &context, [this](const QVariant& object) {
            posted << object.toStringList();
        });
    }
    // The bytes are flushed when `f` closes at the end of the scope, so they are in the file once
    // this returns. A missing file is created. The ASSERT leaves this helper only, not the calling
    // test, though the failure is still recorded.
    void append(const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(bytes);
    }
    // Counts all posts since the list was last cleared, not new ones. It gives false at the
    // deadline, so tests also use it with a short deadline to show that nothing more arrives.
    bool waitForPosts(qsizetype n, std::chrono::milliseconds deadline = 5s)
    {
        return test::waitUntil([&] { return posted.size() >= n; }, deadline);
    }

    QTemporaryDir dir;
    QString file;
    QObject context;
    QList<QStringList> posted;
};

TEST_F(TestDriverFile, LinesAlreadyInTheFileRunFirstThenAppendedOnesWithoutAnyNudge)
{
    append("zz 1\n\n   \nzz 2\n");
    TestDriver driver(file);
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(waitForPosts(2));
    QElapsedTimer appended;
    appended.start();
    append("zz 3\n");
    ASSERT_TRUE(waitForPosts(3));
    // The poll runs every 30 ms; a loose bound only shows that nothing else had to happen first.
    EXPECT_LT(appended.elapsed(), 2000);
    EXPECT_EQ(posted, (QList<QStringList>{{"zz", "1"}, {"zz", "2"}, {"zz", "3"}}));
    // The offset counts bytes, blank lines included: 5 + 1 + 4 + 5 for the first append makes 15,
    // and "zz 3" with its line feed makes 20.
    EXPECT_EQ(driver.offset(), 20u);
}

TEST_F(TestDriverFile, ALineWrittenInTwoPiecesRunsOnceWholeWhenItsLineFeedArrives)
{
    TestDriver driver(file);
    ASSERT_TRUE(driver.start());
    // The first piece ends inside a word and inside a two-byte character.
    append("zz first\nzz sec\xc3");
    ASSERT_TRUE(waitForPosts(1));
    // Several polls pass over the unfinished tail without running it.
    EXPECT_FALSE(waitForPosts(2, 300ms));
    // The offset stays behind the last complete line: "zz first" and its line feed are 9 bytes.
    // The 7 bytes of the tail are not counted as consumed until their line feed arrives, which
    // lets the split character be decoded whole.
    EXPECT_EQ(driver.offset(), 9u);
    append("\xa9ond half\n");
    ASSERT_TRUE(waitForPosts(2));
    EXPECT_FALSE(waitForPosts(3, 200ms));
    EXPECT_EQ(posted, (QList<QStringList>{{"zz", "first"}, {"zz", QStringLiteral("sec\u00e9ond"), "half"}}));
}

TEST_F(TestDriverFile, AWaitHoldsBackTheNextLineAndAWordThatIsNoNumberWaitsHalfASecond)
{
    TestDriver driver(file);
    ASSERT_TRUE(driver.start());
    QElapsedTimer clock;
    clock.start();
    append("wait 1\nzz after-one\nzz right-after\nwait soon\nzz after-half\n");
    // Two posts are awaited because both lines after "wait 1" should run once the second is over;
    // the wait holds back what follows it once, not before each line. The bounds of 950 and 450 ms
    // leave 50 ms of slack for timers and for the moment at which the test notices a post.
    ASSERT_TRUE(waitForPosts(2));
    const qint64 second = clock.elapsed();
    EXPECT_GE(second, 950);
    EXPECT_EQ(posted[1], (QStringList{"zz", "right-after"}));
    ASSERT_TRUE(waitForPosts(3));
    EXPECT_GE(clock.elapsed() - second, 450);
}

TEST_F(TestDriverFile, UnknownAndTooShortVerbsArePostedWithTheirWords)
{
    TestDriver driver(file);
    // "wait", "lib" and "editcopy" need more words than these lines have, so they fall through.
    for (const char* line : {"click 5", "wait", "lib undo", "editcopy id", "zz  three   words", "   "})
        driver.run(QString::fromLatin1(line));
    // run() posts before it returns, so no waiting is needed here. The line of blanks leaves no
    // entry, and repeated spaces add no empty words.
    EXPECT_EQ(posted, (QList<QStringList>{{"click", "5"}, {"wait"}, {"lib", "undo"}, {"editcopy", "id"},
                                          {"zz", "three", "words"}}));
}

TEST_F(TestDriverFile, FrameLinesFromTheFileWaitAsWrittenAndPostWhatNoVerbTakes)
{
    TestDriver driver(file);
    ASSERT_TRUE(driver.start());
    // Each line is followed by a marker the test waits for, so the wait read
    // is the one the line before it set.
    struct Case {
        const char* line;
        double wait;
        QList<QStringList> posted;
    };
    for (const Case& c : {Case{"wait abc", 0.5, {}}, Case{"wait 0.25", 0.25, {}}, Case{"wait 0", 0, {}},
                          Case{"mark x", 0, {}}, Case{"click 5", 0, {{"click", "5"}}},
                          Case{"abc def ghi", 0, {{"abc", "def", "ghi"}}}, Case{"wait", 0, {{"wait"}}}}) {
        driver.wait(0);
        // Sets the last wait back to 0, so that a value left by the case before, such as 0.5 from
        // "wait abc", cannot satisfy the next one.
        driver.run(QStringLiteral("wait 0"));
        posted.clear();
        append(QByteArray(c.line) + "\nzz done\n");
        ASSERT_TRUE(test::waitUntil([&] { return !posted.isEmpty() && posted.last() == QStringList{"zz", "done"}; }))
            << c.line;
        EXPECT_DOUBLE_EQ(driver.lastWait(), c.wait) << c.line;
        // With the marker removed, what remains is what the line itself posted: nothing for "mark
        // x", which a verb takes, but the bare word for "wait", which lacks its number.
        posted.removeLast();
        EXPECT_EQ(posted, c.posted) << c.line;
    }
}

TEST_F(TestDriverFile, WindowVerbsFromTheFileChangeTheWindowAndTheirOffLinesChangeItBack)
{
    // This window is made the active one first, so that "front" has something to change.
    QWidget other;
    other.resize(300, 200); // too narrow to be the driver's window
    QWidget window;
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible() && window.windowHandle(); }));
    other.show();
    other.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return other.isActiveWindow(); }));
    TestDriver driver(file);
    ASSERT_TRUE(driver.start());

    // Compares with the whole mask, so with two flags asked for, both must be set. The flags are
    // read from the native window handle, which is why the test waits for that handle before it
    // goes on.
    const auto flagsOn = [&](Qt::WindowFlags flags) { return (window.windowHandle()->flags() & flags) == flags; };
    struct Case {
        const char* line;
        std::function<bool()> holds;
    };
    for (const Case& c : {
             Case{"front", [&] { return window.isActiveWindow(); }},
             Case{"float on", [&] { return flagsOn(Qt::WindowStaysOnTopHint); }},
             Case{"float off", [&] { return !flagsOn(Qt::WindowStaysOnTopHint); }},
             // Nearly invisible, in front, and clicks go through to what is behind.
             Case{"ghost on",
                  [&] {
                      // Qt keeps a widget's opacity in steps of 1/255, so 0.02 reads back as
                      // 5/255, about 0.0196; an exact comparison would fail.
                      return std::abs(window.windowOpacity() - 0.02) < 0.005 &&
                             flagsOn(Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput);
                  }},
             Case{"ghost off",
                  [&] {
                      // The two flags are tested apart, since negating the combined mask would
                      // already hold with one of them cleared.
                      return window.windowOpacity() == 1.0 && !flagsOn(Qt::WindowStaysOnTopHint) &&
                             !flagsOn(Qt::WindowTransparentForInput);
                  }},
             Case{"glass standin on", [] { return GlassProbe::shared().standIn(); }},
             Case{"glass other off", [] { return GlassProbe::shared().standIn(); }}, // not the stand-in: no change
             Case{"glass standin off", [] { return !GlassProbe::shared().standIn(); }},
             Case{"linkdialog open", [] { return LinkDialog::shared().isOpen(); }},
             Case{"linkdialog close", [] { return !LinkDialog::shared().isOpen(); }},
         }) {
        // waitForPosts counts from the last clear; without this, the marker of an earlier case
        // would end the wait at once.
        posted.clear();
        append(QByteArray(c.line) + "\nzz done\n");
        ASSERT_TRUE(waitForPosts(1)) << c.line;
        EXPECT_TRUE(test::waitUntil(c.holds)) << c.line;
    }
    EXPECT_TRUE(window.isVisible()); // none of them hid the window
}

TEST_F(TestDriverFile, BadBytesBecomeReplacementCharactersAndCarriageReturnsStay)
{
    TestDriver driver(file);
    ASSERT_TRUE(driver.start());
    append("zz \xff\r\n");
    ASSERT_TRUE(waitForPosts(1));
    // A line ends at the line feed alone, so the carriage return stays in the last word. The byte
    // 0xff can never occur in UTF-8 and decodes to U+FFFD instead of dropping the line.
    EXPECT_EQ(posted[0], (QStringList{"zz", QStringLiteral("\uFFFD\r")}));
}

TEST(TestDriverVerbs, ClipboardSaveAndRestoreBringBackEveryFormatOnce)
{
    TestDriver driver(QStringLiteral("/nonexistent/commands"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership of this object in setMimeData, so the test must not delete it.
    auto* data = new QMimeData;
    data->setText(QStringLiteral("kept"));
    data->setData(QStringLiteral("application/x-corbelia-test"), "\x01\x02");
    clipboard->setMimeData(data);
    driver.run(QStringLiteral("pb-save"));
    // Overwrites both formats, so the private one can come back only from what "pb-save" kept.
    clipboard->setText(QStringLiteral("changed"));
    driver.run(QStringLiteral("pb-restore"));
    const QMimeData* now = clipboard->mimeData();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->text(), QStringLiteral("kept"));
    EXPECT_EQ(now->data(QStringLiteral("application/x-corbelia-test")), QByteArray("\x01\x02"));
    clipboard->setText(QStringLiteral("later"));
    driver.run(QStringLiteral("pb-restore")); // nothing saved any more
    EXPECT_EQ(clipboard->text(), QStringLiteral("later"));
}

TEST(TestDriverVerbs, TheTestToastOffersAnUndoThatOnlyLogs)
{
    // The toasts are shared by the whole process. Clearing them first makes the count of 1 below
    // meaningful, and clearing them at the end leaves none for later tests.
    Toasts::shared().resetForTesting();
    TestDriver driver(QStringLiteral("/nonexistent/commands"));
    driver.run(QStringLiteral("toast-undo Moved 3 items"));
    const Toasts::Toast* toast = Toasts::shared().latest();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->title, QStringLiteral("Moved 3 items"));
    EXPECT_EQ(toast->icon, QStringLiteral("trash"));
    ASSERT_TRUE(toast->action);
    EXPECT_EQ(toast->action->label, QStringLiteral("Undo"));
    driver.run(QStringLiteral("toast-undo")); // too short: no second toast
    EXPECT_EQ(Toasts::shared().items().size(), 1u);
    Toasts::shared().resetForTesting();
}

// Records the mouse events that reach it.
class ClickTarget : public QWidget {
public:
    using QWidget::QWidget;
    // Event types in order of arrival, with the position of the latest one in `last`, measured
    // from this widget's own corner and not the window's.
    QList<QEvent::Type> seen;
    QPoint last;

protected:
    void mousePressEvent(QMouseEvent* e) override { note(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { note(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { note(e); }
    void note(QMouseEvent* e)
    {
        seen << e->type();
        last = e->position().toPoint();
    }
};

TEST(TestDriverWindow, FindsTheWideWindowAndPostsMouseEventsIntoIt)
{
    EXPECT_EQ(TestDriver::mainWindow(), nullptr);
    // Without a main window there is nothing to measure from, and the result is the null point
    // whatever the words say.
    EXPECT_EQ(TestDriver::point(QStringLiteral("10"), QStringLiteral("20")), QPointF());
    QWidget narrow;
    narrow.resize(300, 200);
    narrow.show();
    EXPECT_EQ(TestDriver::mainWindow(), nullptr);
    QWidget window;
    window.resize(600, 400);
    ClickTarget target(&window);
    target.setGeometry(100, 50, 200, 100);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(TestDriver::mainWindow(), &window);
    EXPECT_EQ(TestDriver::point(QStringLiteral("150"), QStringLiteral("x")), QPointF(150, 0));

    TestDriver driver(QStringLiteral("/nonexistent/commands"));
    const QPointF at = TestDriver::point(QStringLiteral("150"), QStringLiteral("80"));
    // The first argument picks press (1) or release (2), the second is the click count. A press
    // with count 2 must arrive as a double click, while its release is an ordinary one.
    driver.postMouse(1, 1, Qt::NoModifier, at);
    driver.postMouse(2, 1, Qt::NoModifier, at);
    driver.postMouse(1, 2, Qt::NoModifier, at);
    driver.postMouse(2, 2, Qt::NoModifier, at);
    // The events are awaited rather than read at once, as they may be delivered later by the event
    // loop.
    ASSERT_TRUE(test::waitUntil([&] { return target.seen.size() >= 4; }));
    EXPECT_EQ(target.seen, (QList<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                                 QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}));
    // The target's corner is at (100, 50) in the window, so the point (150, 80) reaches it as (50,
    // 30).
    EXPECT_EQ(target.last, QPoint(50, 30));
    EXPECT_EQ(TestDriver::typeName(&window), QStringLiteral("QWidget"));
    EXPECT_EQ(TestDriver::typeName(nullptr), std::nullopt);
}

} // namespace
