#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// A library root with a file in it is not a new library: no first-run sheet
// veils the window.
void seedLibrary(const test::AppProcess& app)
{
    QDir().mkpath(app.libraryRoot());
    QFile file(app.libraryRoot() + QStringLiteral("/Notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept\n");
}

std::optional<QString> titleOf(const test::AppProcess& app, const QString& id)
{
    SQLite db(app.databasePath());
    const auto titles = db.query<QString>(QStringLiteral("SELECT title FROM nodes WHERE id = ?"), {id},
                                          [](SQLite::Statement& s) { return s.string(0); });
    return titles.size() == 1 ? std::optional(titles.front()) : std::nullopt;
}

// Takes a shot of the window, waits for its file and keeps a copy in
// build/shots for a person to look at.
QImage shot(test::AppProcess& app, const QString& name)
{
    const QString reply = app.ask(QStringLiteral("shot ") + name, QStringLiteral("TestDriver: shot "));
    const QString path = reply.section(u' ', 0, 0);
    QImage image;
    test::waitUntil([&] {
        image = QImage(path);
        return !image.isNull();
    });
    const QString kept = test::buildDir() + QStringLiteral("/shots/") + name + QStringLiteral(".png");
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    QFile::remove(kept);
    QFile::copy(path, kept);
    return image;
}

// The window at its background size (1440 x 900) with the canvas filling it
// at zoom 1: canvas point (x, y) shows at (720 + 1.1 x, 450 + 1.1 y) while
// the camera rests at the origin, and the breadcrumb's Home button sits
// right of the space pill.
TEST(DriverViewsEndToEnd, AFolderIsOpenedACardRenamedInPlaceAndTheBreadcrumbLeadsBack)
{
    test::AppProcess app;
    seedLibrary(app);
    ASSERT_TRUE(app.start());
    const QString folder = app.ask(QStringLiteral("lib folder top Work"), QStringLiteral("TestDriver lib folder: "));
    const QString page = app.ask(QStringLiteral("lib page ") + folder + QStringLiteral(" Plans"),
                                 QStringLiteral("TestDriver lib page: "));
    ASSERT_EQ(titleOf(app, folder), QStringLiteral("Work"));
    ASSERT_EQ(titleOf(app, page), QStringLiteral("Plans"));
    app.append(QStringLiteral("lib place ") + folder + QStringLiteral(" -200 0"));
    const QImage top = shot(app, QStringLiteral("driver-e2e-1-top"));
    EXPECT_EQ(top.size(), QSize(1440, 900));

    // A double click on the folder card opens it.
    app.append(QStringLiteral("dclick 500 450"));
    app.append(QStringLiteral("wait 1.5"));
    EXPECT_EQ(app.ask(QStringLiteral("nav"), QStringLiteral("TestDriver nav: ")),
              QStringLiteral("current folder ") + folder + QStringLiteral(" back 1 forward 0"));
    shot(app, QStringLiteral("driver-e2e-2-opened"));

    // The page's card is renamed in place: the title field takes the keys.
    for (const QString& line : {QStringLiteral("do rename-card ") + page, QStringLiteral("wait 0.5"),
                                QStringLiteral("key 0 cmd"), QStringLiteral("type Roadmap"), QStringLiteral("key 36")})
        app.append(line);
    EXPECT_TRUE(test::waitUntil([&] { return titleOf(app, page) == QStringLiteral("Roadmap"); },
                                std::chrono::seconds(20)))
        << app.output().toStdString();
    shot(app, QStringLiteral("driver-e2e-3-renamed"));

    // The breadcrumb's Home button goes back to the top of the library.
    app.append(QStringLiteral("click 501 44"));
    app.append(QStringLiteral("wait 1"));
    EXPECT_EQ(app.ask(QStringLiteral("nav"), QStringLiteral("TestDriver nav: ")),
              QStringLiteral("current folder (top) back 2 forward 0"));
    const QImage back = shot(app, QStringLiteral("driver-e2e-4-back"));
    // The folder card is drawn where it was placed: its face is not paper.
    const QColor paper = back.pixelColor(1000, 700);
    EXPECT_NE(back.pixelColor(500, 470), paper);
    EXPECT_EQ(titleOf(app, folder), QStringLiteral("Work"));
    EXPECT_EQ(titleOf(app, page), QStringLiteral("Roadmap"));
}

// The replies of the canvas, page and window verbs when there is nothing for
// them to act on, and the lines they give when they do act.
TEST(DriverViewsEndToEnd, VerbsAnswerAsTheirRowsSayWithNothingToActOn)
{
    test::AppProcess app;
    seedLibrary(app);
    // Opening a page costs more than 5 ms of CPU: the canvas's probe says so.
    app.setEnvironment(QStringLiteral("CORBELIA_PROBE_MS"), QStringLiteral("5"));
    ASSERT_TRUE(app.start());
    struct Case {
        const char* line;
        const char* reply;
    };
    const Case cases[] = {
        {"undo", "TestDriver undo: fan-test-1 gone"},
        {"redo", "TestDriver redo: fan-test-1 gone"},
        {"nav", "TestDriver nav: current folder \\(top\\) back 0 forward 0"},
        {"nav sideways", "TestDriver nav: current folder \\(top\\) back 0 forward 0"},
        {"openid nobody", "TestDriver: no item nobody"},
        {"picture-sheet /no/such/picture.png", "TestDriver picture-sheet: no picture"},
        {"pageviews nobody", "TestDriver pageviews nobody: 0 — "},
        {"page-embed a|b", "TestDriver page-embed: no open page"},
        {"focus-embed nobody end", "TestDriver focus-embed: first responder \\S+ inEmbed false"},
        {"focus-notes", "TestDriver focus-notes: first responder \\S+"},
        {"embed-open nobody", "TestDriver embed-open: first responder \\S+"},
        {"pagemove 10 10", "TestDriver pagemove 10 10: \\S+ · hit \\S+ · keys \\S+ · \\d+ µs"},
    };
    for (const Case& c : cases) {
        app.append(QString::fromUtf8(c.line));
        const auto reply = app.waitForReply(QStringLiteral("^TestDriver"));
        ASSERT_TRUE(reply) << c.line;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + QString::fromUtf8(c.reply) + QStringLiteral("$"))
                        .match(*reply)
                        .hasMatch())
            << c.line << " -> " << reply->toStdString();
    }

    // Verbs with nothing to act on that write nothing: the status line is
    // the next reply. The caret probe without a focused text view only ends.
    for (const char* line : {"do undo-state", "do page-undo", "do page-redo", "chip nobody", "caretprobe 0.2"})
        app.append(QString::fromUtf8(line));
    EXPECT_TRUE(app.ask(QStringLiteral("status"), QStringLiteral("TestDriver ")).startsWith(QStringLiteral("status: ")));
    EXPECT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("caretprobe end")); }));
    EXPECT_FALSE(app.output().contains(QRegularExpression(QStringLiteral("caretprobe [\\d.]+ ms vis"))));

    // With a page open: its main view is listed, it takes the keyboard, and
    // an embed of a sibling goes in at its end.
    const QString page = app.ask(QStringLiteral("lib page top Plans"), QStringLiteral("TestDriver lib page: "));
    const QString other = app.ask(QStringLiteral("lib page top Other"), QStringLiteral("TestDriver lib page: "));
    app.append(QStringLiteral("openid ") + page);
    app.append(QStringLiteral("wait 1"));
    EXPECT_EQ(app.ask(QStringLiteral("focus-page"), QStringLiteral("TestDriver focus-page: first responder ")),
              QStringLiteral("corbelia::PageTextView"));
    const QString views = app.ask(QStringLiteral("pageviews ") + page, QStringLiteral("TestDriver pageviews "));
    EXPECT_TRUE(views.startsWith(page + QStringLiteral(": 1 — [main window true first true dirty false \"")))
        << views.toStdString();
    EXPECT_EQ(app.ask(QStringLiteral("page-embed ") + other + QStringLiteral("|nobody"),
                      QStringLiteral("TestDriver page-embed: ")),
              QStringLiteral("true"));
    app.append(QStringLiteral("caret on"));
    EXPECT_EQ(app.ask(QStringLiteral("status"), QStringLiteral("TestDriver status: ")).section(u',', 1, 1),
              QStringLiteral(" key true"));
    shot(app, QStringLiteral("driver-page-embed"));

    // The caret probe follows the page's caret while keys are typed.
    app.append(QStringLiteral("caretprobe 1"));
    app.append(QStringLiteral("type ab"));
    EXPECT_TRUE(test::waitUntil([&] { return app.output().count(QStringLiteral("caretprobe end")) == 2; }));
    const QString probed = app.output();
    for (const char* pattern : {"caretprobe [\\d.]+ ms key a\n", "caretprobe [\\d.]+ ms key b\n",
                                "caretprobe [\\d.]+ ms vis [01]\\.\\d\\d x [\\d.]+ y [\\d.]+ h [\\d.]+ drawn \\S+ mode [012] "
                                "sel \\d+ "})
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(pattern)).match(probed).hasMatch())
            << pattern << probed.right(2500).toStdString();

    // The page's own undo: one step back, and its state with the keyboard in the page.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^next undo '.*' redo '.*'$"))
                    .match(app.ask(QStringLiteral("do page-undo"), QStringLiteral("TestDriver page-undo: ")))
                    .hasMatch());
    const QString state = app.ask(QStringLiteral("do undo-state"), QStringLiteral("TestDriver undo-state "));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^page \\d+ can (true|false)/true level -?\\d+ byEvent (true|false) "
                                                  "next '.*' window \\d+ can (true|false) responder "
                                                  "corbelia::PageTextView$"))
                    .match(state)
                    .hasMatch())
        << state.toStdString();
    const QString moved = app.ask(QStringLiteral("pagemove 720 450"), QStringLiteral("TestDriver pagemove 720 450: "));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\S+ · hit \\S+ · keys corbelia::PageTextView · \\d+ µs$"))
                    .match(moved)
                    .hasMatch())
        << moved.toStdString();

    // A mention of an item in the Trash gets its notice (looked at in the shot).
    const QString gone = app.ask(QStringLiteral("lib page top Gone"), QStringLiteral("TestDriver lib page: "));
    app.ask(QStringLiteral("lib trash ") + gone, QStringLiteral("TestDriver lib trash: "));
    app.append(QStringLiteral("chip ") + gone);
    app.append(QStringLiteral("wait 0.5"));
    shot(app, QStringLiteral("driver-chip-notice"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("canvas slow pass \\d+ ms \\(zoom 1\\.00, cards \\d+, overview off\\): "))
                    .match(app.output())
                    .hasMatch());
    // The embed is saved with the page.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            SQLite db(app.databasePath());
            const auto docs = db.query<QString>(QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"), {page},
                                                [](SQLite::Statement& s) { return s.string(0); });
            return docs.size() == 1 && docs.front().contains(other);
        },
        std::chrono::seconds(20)));
}

} // namespace
