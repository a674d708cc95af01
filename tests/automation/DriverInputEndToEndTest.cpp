/*
 * Starts the application as a separate process, feeds it lines of driver commands and checks the
 * replies, pictures and database rows that come out. Lines go in through start() or append(), and
 * waitForReply() then picks up the answers in the order the commands were given, so the waits have
 * to follow that order. A closing "mark" line serves as a fence: once its reply is in, the lines
 * before it have been dealt with, and counts over replies() are final.
 */
#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// The size of the picture at `path`, once it is there.
QSize shotSize(const QString& path)
{
    QSize size;
    // A missing or half-written file loads as a null image, whose size is empty, so the loop goes
    // on until the picture can be decoded. If the time runs out the empty size is returned, and
    // the caller's size checks fail on it.
    test::waitUntil([&] {
        size = QImage(path).size();
        return !size.isEmpty();
    });
    return size;
}

TEST(DriverInputEndToEnd, ShotsAreWrittenWhereTheirNamesSayAndShowTheWindow)
{
    // Declared before the process, so the folder is removed only after the process object is gone.
    QTemporaryDir shots;
    // None of these parent folders exists yet; the shot has to create them.
    const QString absolute = shots.filePath(QStringLiteral("made/on/demand/two"));
    test::AppProcess app;
    app.setEnvironment(QStringLiteral("CORBELIA_SHOT_DIR"), shots.filePath(QStringLiteral("chosen")));
    ASSERT_TRUE(app.start({"shot one.png", "shot one", "shot " + absolute, "mark done"}));
    const QString one = shots.filePath(QStringLiteral("chosen/one.png"));
    // "one.png" and "one" name the same file, which is why its path is expected twice; the
    // absolute name ignores the chosen folder and only gains its suffix.
    for (const QString& path : {one, one, absolute + QStringLiteral(".png")})
        EXPECT_EQ(app.waitForReply(QStringLiteral("^TestDriver: shot ")), QStringLiteral("TestDriver: shot ") + path +
                                                                              QStringLiteral(" (0)"))
            << app.output().toStdString();
    const QSize size = shotSize(one);
    EXPECT_GT(size.width(), 400);
    EXPECT_GT(size.height(), 200);
    EXPECT_EQ(shotSize(absolute + QStringLiteral(".png")), size);
    // For a person to look at.
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    // QFile::copy refuses to overwrite, so without this the picture of an earlier run would stay.
    QFile::remove(test::buildDir() + QStringLiteral("/shots/driver-window.png"));
    QFile::copy(one, test::buildDir() + QStringLiteral("/shots/driver-window.png"));
    app.stop();

    // Without a chosen folder, shots go to "mac" beside the command file.
    test::AppProcess beside;
    ASSERT_TRUE(beside.start({"shot three"}));
    const QString three = QFileInfo(beside.commandFile()).path() + QStringLiteral("/mac/three.png");
    EXPECT_EQ(beside.waitForReply(QStringLiteral("^TestDriver: shot ")),
              QStringLiteral("TestDriver: shot ") + three + QStringLiteral(" (0)"));
    EXPECT_EQ(shotSize(three), size);
}

TEST(DriverInputEndToEnd, PointerVerbsReportWhatLiesUnderThePoint)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start({"hitclick 300 300", "cursorat 300 300", "setcursor hand", "move 10 10", "cursorat 12 x",
                           "scrollrun 3 10 -5 -5", "hitclick -5 -5", "mark done"}));
    // The reply carries one word for what was hit. The optional has to be asserted before it is
    // read, here and below.
    const auto hit = app.waitForReply(QStringLiteral("^TestDriver hitclick \\S+$"));
    ASSERT_TRUE(hit) << app.output().toStdString();
    const auto cursor = app.waitForReply(QStringLiteral("^TestDriver cursor at 300 300: "));
    ASSERT_TRUE(cursor) << app.output().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^TestDriver cursor at 300 300: (arrow|iBeam|pointingHand|other\\(\\d+x\\d+ "
                                                  "hot \\d+,\\d+\\)) · hit \\S+$"))
                    .match(*cursor)
                    .hasMatch())
        << cursor->toStdString();
    // A word that is no number counts as 0; the label keeps the words as written.
    EXPECT_TRUE(app.waitForReply(QStringLiteral("^TestDriver cursor at 12 x: \\S+ · hit \\S+$")));
    // The point -5 -5 lies outside the window, so there is nothing to scroll, and the verb says so
    // instead of staying silent.
    EXPECT_TRUE(app.waitForReply(QStringLiteral("^TestDriver: scrollrun found no scroll view$")));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark done ")));
    // Outside the window nothing is hit and nothing is written.
    EXPECT_EQ(app.replies().filter(QStringLiteral("hitclick")).size(), 1);
}

TEST(DriverInputEndToEnd, DoVerbsRunTheWindowsCommandsByName)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start({"do", "do menu-keys", "do shortcut-set back 51 cmd shift", "do shortcut-set back 70000 cmd",
                           "do shortcut-set nothing 51", "do shortcut-set rename 15 meta", "do bogus", "mark done"}));
    const auto menu = app.waitForReply(QStringLiteral("^TestDriver menu Edit ▸ Undo( .*)? \\| z \\| 1048576 \\| (true|false)$"));
    ASSERT_TRUE(menu) << app.output().toStdString();
    const auto back = app.waitForReply(QStringLiteral("^TestDriver shortcut-set: "));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->startsWith(QStringLiteral("TestDriver shortcut-set: back ")));
    EXPECT_TRUE(back->contains(QStringLiteral("Ctrl")) && back->contains(QStringLiteral("Shift"))) << back->toStdString();
    // Of the four shortcut-set lines only the first and the last answer: the code 70000 and the
    // command name "nothing" are passed over without a reply. The second wait therefore lands on
    // "rename".
    const auto rename = app.waitForReply(QStringLiteral("^TestDriver shortcut-set: "));
    ASSERT_TRUE(rename);
    // An unknown modifier word is left out: the key alone.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^TestDriver shortcut-set: rename [^+ ]+$")).match(*rename).hasMatch())
        << rename->toStdString();
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark done ")));
    const QStringList lines = app.replies();
    EXPECT_EQ(lines.filter(QStringLiteral("shortcut-set")).size(), 2);
    EXPECT_GE(lines.filter(QRegularExpression(QStringLiteral("^TestDriver menu (File|Edit|View) ▸ "))).size(), 5);
    // The lookahead matches a menu line that starts with some other menu's name, so this fails as
    // soon as a fourth menu is listed.
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^TestDriver menu (?!File|Edit|View)"))).isEmpty());
}

// The coworker's, the updater's and the drawings' verbs with nothing to act
// on: no conversation with turns, no updater, no item in the viewer. Each
// answers nothing and holds the next line 0.1 s.
TEST(DriverInputEndToEnd, DoVerbsWithNothingToActOnAnswerNothingAndHold)
{
    const QStringList verbs = {"do fakeask",        "do history",      "do earlier",          "do undo-turn",
                               "do pick 0",         "do pick x",       "do ask",              "do ask what next",
                               "do stop",           "do update-quiet", "do update-show",      "do update-restart",
                               "do update-card updated", "do update-card updated 1.0", "do update-card ready 1.0",
                               "do marks-save",     "do close-coworker"};
    test::AppProcess app;
    // "ask" sends a request: with no Claude Code anywhere, and a login shell
    // that knows none, it ends by saying so.
    app.setEnvironment(QStringLiteral("SHELL"), QStringLiteral("/bin/true"));
    // The two marks enclose the verbs, so both their silence and the time they took can be read
    // from the marks' replies.
    ASSERT_TRUE(app.start(QStringList{"mark start"} + verbs + QStringList{"mark end"}));
    const auto start = app.waitForReply(QStringLiteral("^TestDriver mark start "));
    ASSERT_TRUE(start) << app.output().toStdString();
    const auto end = app.waitForReply(QStringLiteral("^TestDriver mark end "));
    ASSERT_TRUE(end) << app.output().toStdString();
    const QStringList replies = app.replies();
    // Neighbouring replies mean that none of the verbs wrote anything between the marks.
    EXPECT_EQ(replies.indexOf(*end), replies.indexOf(*start) + 1) << replies.join(u'\n').toStdString();
    // Split at spaces, "TestDriver mark start <time>" has the time, in seconds, as field 3. That
    // holds only while the label is a single word.
    const double took = end->section(u' ', 3).toDouble() - start->section(u' ', 3).toDouble();
    // For the 17 verbs this asks for at least 17 × 0.1 − 0.01 = 1.69 s; the hundredth allows for
    // rounding in the printed times.
    EXPECT_GE(took, 0.1 * double(verbs.size()) - 0.01) << "each holds the next line 0.1 s";
    EXPECT_TRUE(app.running());
}

} // namespace

namespace {

TEST(DriverInputEndToEnd, NotesAndPositionsAreSetAndReadBackThroughTheLibrary)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start());
    // ask() hands back what follows the prefix, here the id of the page, which the later commands
    // and the SQL query both use.
    const QString page = app.ask(QStringLiteral("lib page top Plans"), QStringLiteral("TestDriver lib page: "));
    ASSERT_FALSE(page.isEmpty());
    ASSERT_NE(page, QStringLiteral("-"));
    // The spaces before the verb are skipped, while the double space inside the text must survive.
    // The backslash and "n" are two characters in the command and become one line break in the
    // notes.
    app.append(QStringLiteral("  notes-set ") + page + QStringLiteral(" first  line\\nsecond"));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver notes-set kept:$")));
    EXPECT_TRUE(app.output().contains(QStringLiteral("TestDriver notes-set kept:\nfirst  line\nsecond")))
        << app.output().toStdString();
    app.append(QStringLiteral("notes-get ") + page);
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver notes-get plain:$")));
    // An unknown id is answered by name, whether the verb reads, writes or selects.
    for (const char* line : {"notes-get nobody", "notes-set nobody text", "selectid nobody"})
        EXPECT_EQ(app.ask(QString::fromLatin1(line), QStringLiteral("TestDriver: no item ")), QStringLiteral("nobody"));
    // Reads the position from the application's database file over a connection opened afresh for
    // each call. Unless exactly one row is found it gives -1e9; if both reads failed, the final
    // comparison would still fail, since -1e9 is not -1e9 + 2.
    const auto xOf = [&] {
        SQLite db(app.databasePath());
        const auto x = db.query<double>(QStringLiteral("SELECT x FROM nodes WHERE id = ?"), {page},
                                        [](SQLite::Statement& s) { return s.double_(0); });
        return x.size() == 1 ? x.front() : -1e9;
    };
    const double before = xOf();
    app.append(QStringLiteral("nudge ") + page);
    app.append(QStringLiteral("nudge ") + page);
    app.append(QStringLiteral("mark done"));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark done ")));
    app.stop();
    // The notes span several lines and the wait above matched only the heading, so the whole block
    // is compared here, after the process has stopped.
    EXPECT_TRUE(app.output().contains(QStringLiteral("TestDriver notes-get plain:\nfirst  line\nsecond\n-- coworker:\n")))
        << app.output().toStdString();
    // The two nudges add up to 2, and the second read comes after the stop, so it sees what the
    // application left on disk.
    EXPECT_EQ(xOf(), before + 2);
}

} // namespace
