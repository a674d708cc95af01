// The other screens' main paths on a real X server: a PDF under the
// palette, a stroke drawn on it with the real pointer and saved into the
// file, a website card taken from a page on this computer, a page renamed
// through its own crumb, and the first run of a new person from an empty
// home. After each step the screen is compared with the window's own grab
// and the process must still run.

#include "app/SmokeRun.h"
#include "support/LocalServer.h"
#include "support/SourcePlaces.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFLogger.hh>
#include <sstream>

using namespace corbelia;
using namespace corbelia::smoke;
using namespace std::chrono_literals;

namespace {

// `qpdf --check` on the file: its report when it finds an error or a
// warning, none when it finds neither.
std::optional<std::string> qpdfFaults(const QString& path)
{
    QPDFJob job;
    std::ostringstream report;
    job.getLogger()->setOutputStreams(&report, &report);
    const std::string file = path.toStdString();
    const char* argv[] = {"qpdf", "--check", file.c_str(), nullptr};
    try {
        job.initializeFromArgv(argv);
        job.run();
    } catch (const std::exception& e) {
        return report.str() + e.what();
    }
    if (job.getExitCode() != 0) return report.str();
    return std::nullopt;
}

bool near(const QColor& seen, const QColor& wanted, int by)
{
    return std::abs(seen.red() - wanted.red()) <= by && std::abs(seen.green() - wanted.green()) <= by &&
           std::abs(seen.blue() - wanted.blue()) <= by;
}

class SmokeScreens : public SmokeRun {
protected:
    // What the viewer's drawing says of itself, once it says `wanted`.
    // Its line is a log line of its own, not a driver's reply.
    bool marksSay(const QString& wanted)
    {
        return test::waitUntil(
            [&] {
                const qsizetype before = app.output().size();
                app.append(QStringLiteral("viewer marks"));
                return test::waitUntil([&] { return app.output().indexOf(QStringLiteral("viewer marks:"), before) >= 0; },
                                       5s) &&
                       app.output().mid(before).contains(wanted);
            },
            20s);
    }
    // Escape until the canvas shows again (the first may only end a mode).
    bool backToTheCanvas()
    {
        for (int i = 0; i < 3 && !canvasShown(); ++i) {
            keys(QStringLiteral("Escape"));
            if (test::waitUntil([&] { return canvasShown(); }, 2s)) return true;
        }
        return canvasShown();
    }
    // One of the reader's scripts beside this test, run on the X server
    // with `arguments`: what it said, and its exit code (-1 when it did not
    // end within `seconds`).
    std::pair<QString, int> reader(const QString& script, const QStringList& arguments, int seconds)
    {
        QProcess walker;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), x.display());
        walker.setProcessEnvironment(environment);
        walker.setProcessChannelMode(QProcess::MergedChannels);
        walker.start(QStringLiteral("/usr/bin/python3"), QStringList{testsDir + QStringLiteral("app/") + script} + arguments);
        if (!walker.waitForFinished(seconds * 1000)) {
            walker.kill();
            walker.waitForFinished();
            return {QStringLiteral("the walk did not end:\n") + QString::fromUtf8(walker.readAll()), -1};
        }
        return {QString::fromUtf8(walker.readAll()), walker.exitCode()};
    }
    // A screen reader's walk of the application on the bus (atspi-walk.py
    // with `first`, its options and what it presses first): what it said,
    // with the number of elements it walked, or -1 when it found a fault.
    std::pair<QString, int> walk(const QStringList& first)
    {
        const auto [said, code] =
            reader(QStringLiteral("atspi-walk.py"), QStringList{QString::number(app.processId())} + first, 120);
        if (code != 0) return {said, -1};
        return {said, said.section(QStringLiteral("walked "), 1).section(u' ', 0, 0).toInt()};
    }
    // A new page `title` opened over the canvas, with the words `above` (if
    // any) and a table made through the list of blocks, typed for real.
    void openPageWithATable(const QString& title, const QString& above)
    {
        const QString page = app.ask(QStringLiteral("lib page top ") + title, QStringLiteral("TestDriver lib page: "));
        app.append(QStringLiteral("openid ") + page);
        ASSERT_TRUE(test::waitUntil([&] { return !canvasShown(); }, 10s));
        pause(1.5);
        click(720, 300);
        if (!above.isEmpty()) {
            typed(above);
            keys(QStringLiteral("Return"));
        }
        typed(QStringLiteral("/table"));
        pause(0.5);
        keys(QStringLiteral("Return"));
        ASSERT_TRUE(test::waitUntil([&] { return pageDoc(page).contains(u"table"); }, 10s)) << "no table was made";
    }
    // A reader's Tab walk over the bus (atspi-tab.py): `steps` presses of
    // Tab (or as many as reach the element named `until`), then as many of
    // Shift+Tab, through the real window. What it said, and whether it
    // found no fault.
    std::pair<QString, bool> tabWalk(int steps, const QString& until = QString())
    {
        const auto [said, code] = reader(
            QStringLiteral("atspi-tab.py"),
            QStringList{QString::number(app.processId()), windowID(), QString::number(steps)} +
                (until.isEmpty() ? QStringList() : QStringList{QStringLiteral("--until"), until}),
            180);
        return {said, code == 0};
    }
    // Starts the application for a reader on a canvas with cards for a
    // layer to cover, a folder and a PDF, and waits until it shows them.
    void launchOverCards()
    {
        ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
        const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
        ASSERT_TRUE(QDir().mkpath(space + QStringLiteral("Letters")));
        ASSERT_TRUE(
            QFile::copy(testsDir + QStringLiteral("viewers/fixtures/text.pdf"), space + QStringLiteral("text.pdf")));
        app.setEnvironment(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        ASSERT_TRUE(launch());
        ASSERT_TRUE(id(QStringLiteral("text.pdf")) && id(QStringLiteral("Letters")));
        ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 20s));
        ASSERT_FALSE(windowID().isEmpty()) << "no window on the X server";
    }
    QString onboardScreen()
    {
        return app.ask(QStringLiteral("onboard screen"), QStringLiteral("TestDriver onboard screen: "));
    }
    // The first-run page `page` shows and its keys are in `keys`.
    bool onboardingShows(const QString& page, const QString& keys = QString())
    {
        return test::waitUntil(
            [&] {
                const QString shown = onboardScreen();
                return shown.startsWith(u"shown=1 ") &&
                       shown.contains(QStringLiteral(" page=onboardingPage-") + page + u' ') &&
                       (keys.isEmpty() || shown.contains(QStringLiteral(" keys=") + keys + u' '));
            },
            60s);
    }
};

} // namespace

TEST_F(SmokeScreens, APdfAWebsiteAndACrumbOnARealScreen)
{
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    ASSERT_TRUE(QDir().mkpath(space));
    const QString pdf = space + QStringLiteral("text.pdf");
    ASSERT_TRUE(QFile::copy(testsDir + QStringLiteral("viewers/fixtures/text.pdf"), pdf));
    QFile::setPermissions(pdf, QFile::ReadOwner | QFile::WriteOwner);
    // The web engine, run as root on a server without a GPU; its own
    // allocations do not pair their news and deletes for the sanitizer.
    app.setEnvironment(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    app.setEnvironment(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    app.setEnvironment(QStringLiteral("UBSAN_OPTIONS"),
                       qEnvironmentVariable("UBSAN_OPTIONS") +
                           QStringLiteral(":suppressions=") + test::sourcePath(u"tests/ubsan-webengine.supp"));
    ASSERT_TRUE(launch(QStringLiteral(":new_delete_type_mismatch=0")));
    ASSERT_TRUE(id(QStringLiteral("text.pdf")));
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 20s));
    ASSERT_FALSE(windowID().isEmpty()) << "no window on the X server";

    // The PDF found in the palette and opened from it: the viewer grows in
    // under the veil as the palette leaves. Then the palette over it and
    // away again.
    keys(QStringLiteral("ctrl+k"));
    typed(QStringLiteral("text.pdf"));
    pause(0.6);
    screenMatches(QStringLiteral("palette-finds-pdf"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return under(720, 500).contains(u"PDF"); }, 10s))
        << "Return in the palette did not open the PDF: " << under(720, 500).toStdString();
    pause(1);
    screenMatches(QStringLiteral("pdf"));
    keys(QStringLiteral("ctrl+k"));
    pause(0.6);
    screenMatches(QStringLiteral("pdf-palette"));
    keys(QStringLiteral("Escape"));
    pause(0.6);
    screenMatches(QStringLiteral("pdf-palette-closed"));

    // A stroke drawn with the real pointer, then Ctrl+S writes it into the
    // file, which qpdf then reads without a fault.
    const QByteArray original = test::readFile(pdf);
    app.append(QStringLiteral("viewer sketch"));
    app.append(QStringLiteral("viewer tool pen"));
    ASSERT_TRUE(marksSay(QStringLiteral("on 1, strokes 0"))) << "the PDF did not take the pen";
    drag({{620, 460}, {680, 465}, {740, 470}, {820, 460}});
    ASSERT_TRUE(marksSay(QStringLiteral("strokes 1"))) << "the pointer drew nothing";
    pause(0.5);
    screenMatches(QStringLiteral("pdf-stroke"));
    keys(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(marksSay(QStringLiteral("strokes 0, notes 0, undo 0, redo 0, status Saved")))
        << "Ctrl+S did not save the drawing into the file";
    EXPECT_NE(test::readFile(pdf), original);
    const std::optional<std::string> faults = qpdfFaults(pdf);
    EXPECT_FALSE(faults) << "qpdf --check finds fault with the saved file: " << faults.value_or("");
    pause(0.5);
    screenMatches(QStringLiteral("pdf-saved"));
    ASSERT_TRUE(backToTheCanvas()) << "Escape did not leave the PDF";

    // An address on this computer pasted on the canvas becomes a website
    // card with the page's picture on its face.
    test::LocalServer site;
    site.route("/", {.body = "<!doctype html><title>Green</title><body style=\"margin:0\">"
                             "<div style=\"height:400px;background:#10a040\"></div><p>Below the band.</p>",
                     .type = "text/html"});
    const int links = liveCount(QStringLiteral("link"));
    app.append(QStringLiteral("pb-url ") + site.url(QStringLiteral("/")).toString());
    keys(QStringLiteral("ctrl+v"));
    ASSERT_TRUE(test::waitUntil([&] { return liveCount(QStringLiteral("link")) == links + 1; }, 20s))
        << "the pasted address made no website card";
    const QString link = firstText(QStringLiteral("SELECT id FROM nodes WHERE kind = 'link'"), {});
    QColor face;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const QRectF card = cardFrame(link);
            if (card.isEmpty()) return false;
            const QImage window =
                QImage(app.ask(QStringLiteral("shot smoke-website-face"), QStringLiteral("TestDriver: shot ")).section(u' ', 0, 0));
            const QPoint inside = QPointF(card.center().x(), card.top() + card.height() * 0.25).toPoint();
            if (!window.rect().contains(inside)) return false;
            face = window.pixelColor(inside);
            return near(face, QColor(0x10, 0xa0, 0x40), 30);
        },
        90s))
        << "the website card shows " << face.name().toStdString() << ", not the page's picture";
    pause(0.5);
    screenMatches(QStringLiteral("website-card"));

    // A page renamed through its own crumb in the screen's top row: a real
    // click, the new name typed, Return.
    const QString page = app.ask(QStringLiteral("lib page top Plan"), QStringLiteral("TestDriver lib page: "));
    app.append(QStringLiteral("openid ") + page);
    ASSERT_TRUE(test::waitUntil([&] { return !canvasShown(); }, 10s));
    pause(1);
    screenMatches(QStringLiteral("page-open"));
    std::optional<QPoint> crumb;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return (crumb = find([](const QString& views) { return views.contains(u"CrumbTitle"); },
                                 QRect(60, 44, 900, 1), 12))
                .has_value();
        },
        10s))
        << "the page's top row has no crumb of its own";
    click(crumb->x(), crumb->y());
    pause(0.4);
    screenMatches(QStringLiteral("crumb-editing"));
    keys(QStringLiteral("ctrl+a"));
    typed(QStringLiteral("Roadmap"));
    keys(QStringLiteral("Return"));
    EXPECT_TRUE(test::waitUntil([&] { return titleOf(page) == u"Roadmap"; }, 10s)) << "the crumb renamed nothing";
    pause(0.5);
    screenMatches(QStringLiteral("crumb-renamed"));
    ASSERT_TRUE(backToTheCanvas()) << "Escape did not leave the page";
    screenMatches(QStringLiteral("screens-done"));
}

// A screen reader's walk through the accessibility bus finds a name on
// every control a person can reach: on the canvas, and on the trash, the
// palette, a page and a PDF over it.
TEST_F(SmokeScreens, AScreenReaderFindsEveryControlOfTheCanvasNamed)
{
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    ASSERT_TRUE(QDir().mkpath(space + QStringLiteral("Letters")));
    ASSERT_TRUE(QFile::copy(testsDir + QStringLiteral("viewers/fixtures/text.pdf"), space + QStringLiteral("text.pdf")));
    app.setEnvironment(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    ASSERT_TRUE(launch());
    ASSERT_TRUE(id(QStringLiteral("text.pdf")));
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 20s));
    ASSERT_FALSE(windowID().isEmpty()) << "no window on the X server";
    pause(1);

    // The canvas's chrome and cards at least: a walk that found the
    // application with next to nothing in it proves nothing.
    const auto [canvasSaid, canvasWalked] = walk({});
    EXPECT_GT(canvasWalked, 20) << canvasSaid.toStdString();
    const auto [trashSaid, trashWalked] =
        walk({QStringLiteral("--covered"), QStringLiteral("Trash"), QStringLiteral("Search the Trash")});
    EXPECT_GT(trashWalked, 10) << trashSaid.toStdString();
    ASSERT_TRUE(backToTheCanvas()) << "Escape did not leave the trash";
    // The palette, opened from the menu bar as a reader does, over it: its
    // round toggles and its filter pill turn over as a reader presses them,
    // and its Type and In say they open a menu.
    const auto [paletteSaid, paletteWalked] = walk(
        {QStringLiteral("--covered"), QStringLiteral("--toggle"), QStringLiteral("--popup"), QStringLiteral("Type"),
         QStringLiteral("--popup"), QStringLiteral("In"), QStringLiteral("Search…"), QStringLiteral("Filters")});
    EXPECT_GT(paletteWalked, 10) << paletteSaid.toStdString();
    keys(QStringLiteral("Escape"));

    // A page and the PDF over the canvas, each with what it opened onto.
    const QString page = app.ask(QStringLiteral("lib page top Plan"), QStringLiteral("TestDriver lib page: "));
    const std::optional<QString> pdf = id(QStringLiteral("text.pdf"));
    ASSERT_TRUE(pdf);
    for (const QString& item : {page, *pdf}) {
        SCOPED_TRACE(item == page ? "page" : "PDF");
        app.append(QStringLiteral("openid ") + item);
        ASSERT_TRUE(test::waitUntil([&] { return !canvasShown(); }, 10s));
        pause(1.5);
        const auto [said, walked] = walk({QStringLiteral("--covered")});
        EXPECT_GT(walked, 10) << said.toStdString();
        ASSERT_TRUE(backToTheCanvas()) << "Escape did not leave it";
    }
}

// A screen reader's walk of the layers and screens not walked above: the
// shortcuts sheet and the move dialog over the canvas, a page with a table,
// and the sketch bar over a PDF. Under a layer no part of the canvas shows;
// no control a person can reach is unnamed; and every control that says it
// can be checked turns over when a reader presses it.
TEST_F(SmokeScreens, AScreenReaderFindsTheLayersAndScreensNamedAndNothingUnderThem)
{
    ASSERT_NO_FATAL_FAILURE(launchOverCards());
    const std::optional<QString> pdf = id(QStringLiteral("text.pdf"));
    ASSERT_TRUE(pdf);
    pause(1);
    const QStringList layer{QStringLiteral("--covered"), QStringLiteral("--toggle")};
    // A toast come and gone leaves the toasts' layer in the window: nothing
    // of it may stand beside the layers walked after it.
    app.append(QStringLiteral("toast Saved"));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return app.ask(QStringLiteral("toast-latest"), QStringLiteral("TestDriver toast-latest: ")) ==
                   QStringLiteral("none");
        },
        30s))
        << "the toast did not go";
    pause(0.5);

    {
        SCOPED_TRACE("the shortcuts sheet");
        app.append(QStringLiteral("do shortcuts"));
        pause(1);
        const auto [said, walked] = walk(layer);
        EXPECT_GT(walked, 10) << said.toStdString();
        keys(QStringLiteral("Escape"));
        ASSERT_TRUE(test::waitUntil([&] { return hit(720, 500) == u"corbelia::CanvasScreen"; }, 5s))
            << "Escape did not close the sheet";
    }
    {
        SCOPED_TRACE("the move dialog");
        app.append(QStringLiteral("movedialog ") + *pdf);
        pause(1);
        const auto [said, walked] = walk(layer);
        EXPECT_GT(walked, 10) << said.toStdString();
        app.append(QStringLiteral("movedialog close"));
        ASSERT_TRUE(test::waitUntil([&] { return hit(720, 500) == u"corbelia::CanvasScreen"; }, 5s))
            << "the dialog did not close";
    }
    {
        SCOPED_TRACE("a page with a table");
        ASSERT_NO_FATAL_FAILURE(openPageWithATable(QStringLiteral("Tabled"), QString()));
        pause(1);
        const auto [said, walked] = walk({QStringLiteral("--covered"), QStringLiteral("--toggle")});
        EXPECT_GT(walked, 10) << said.toStdString();
        ASSERT_TRUE(backToTheCanvas()) << "Escape did not leave the page";
    }
    {
        SCOPED_TRACE("the sketch bar");
        app.append(QStringLiteral("openid ") + *pdf);
        ASSERT_TRUE(test::waitUntil([&] { return !canvasShown(); }, 10s));
        pause(1.5);
        app.append(QStringLiteral("sketch"));
        pause(1);
        const auto [said, walked] = walk({QStringLiteral("--covered"), QStringLiteral("--toggle")});
        EXPECT_GT(walked, 10) << said.toStdString();
        ASSERT_TRUE(backToTheCanvas()) << "Escape did not leave the PDF";
    }
    ASSERT_TRUE(app.running()) << "the application died";
}

// A reader who uses only the keys Tabs forwards and back through a page
// with a cover and a table, and through the coworker's memory editor: each
// press is heard landing on a named element that says it is focused, and
// Shift+Tab comes back the way Tab went. What Tab reaches is printed with
// a fault, to read the whole walk.
TEST_F(SmokeScreens, AReaderTabsBothWaysThroughAPageWithACoverAndATableAndTheMemoryEditor)
{
    ASSERT_NO_FATAL_FAILURE(launchOverCards());
    pause(1);
    {
        SCOPED_TRACE("a page with a cover and a table");
        ASSERT_NO_FATAL_FAILURE(openPageWithATable(QStringLiteral("Covered"), QStringLiteral("Above the table")));
        app.append(QStringLiteral("page-setting cover blue"));
        pause(1);
        // Out of the cell onto the table's rest, where the walk starts: Tab
        // goes on from the table round the header and the cover's tools to
        // the title (the text keeps Tab for its lists), and Shift+Tab back.
        keys(QStringLiteral("Escape"));
        pause(0.5);
        const auto [said, clean] = tabWalk(20, QStringLiteral("Page title"));
        EXPECT_TRUE(clean) << said.toStdString();
        ASSERT_TRUE(backToTheCanvas()) << "Escape did not leave the page";
    }
    {
        SCOPED_TRACE("the memory editor");
        app.append(QStringLiteral("mem open"));
        pause(1);
        app.append(QStringLiteral("mem add"));
        pause(1);
        const auto [said, clean] = tabWalk(8);
        EXPECT_TRUE(clean) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("'Forget'")) && said.contains(QStringLiteral("'Done'")))
            << "Tab did not reach the editor's buttons: " << said.toStdString();
        keys(QStringLiteral("Escape"));
        keys(QStringLiteral("Escape"));
        keys(QStringLiteral("Escape"));
    }
    ASSERT_TRUE(app.running()) << "the application died";
}

// A screen reader's walk of each step of the first run that has controls,
// shown over a canvas with cards: the name, the use, the start, the review
// of what a look-through found (empty, then with folders to tick) and the
// coworker. No part of the canvas shows under the screen, no control is
// unnamed, every tick and choice turns over as a reader presses it, and the
// single choices read as radio buttons with the chosen one checked.
TEST_F(SmokeScreens, AScreenReaderWalksEveryStepOfTheFirstRun)
{
    // What the person picks to look through: a folder with nothing to
    // bring in, and one with documents in folders and a subfolder.
    const QString nothing = app.home() + QStringLiteral("/Empty");
    const QString lookEmpty = QStringLiteral("onboard look ") + nothing;
    const QString desk = app.home() + QStringLiteral("/Desk");
    ASSERT_TRUE(QDir().mkpath(nothing) && QDir().mkpath(desk + QStringLiteral("/Projects/Drafts")) &&
                QDir().mkpath(desk + QStringLiteral("/Recipes")));
    ASSERT_TRUE(QFile::copy(testsDir + QStringLiteral("viewers/fixtures/text.pdf"),
                            desk + QStringLiteral("/Projects/plan.pdf")));
    ASSERT_TRUE(test::writeFile(desk + QStringLiteral("/Projects/Drafts/outline.md"), "# Outline\n"));
    ASSERT_TRUE(test::writeFile(desk + QStringLiteral("/Recipes/soup.txt"), "Leeks, stock.\n"));
    ASSERT_NO_FATAL_FAILURE(launchOverCards());
    app.append(QStringLiteral("setup"));

    const QStringList layer{QStringLiteral("--covered"), QStringLiteral("--toggle")};
    const QStringList uses =
        layer + QStringList{QStringLiteral("--one-of"), QStringLiteral("For work|For school|For personal life")};
    const QStringList starts =
        layer + QStringList{QStringLiteral("--one-of"), QStringLiteral("Look through folders|Start fresh")};
    // Each step: its page, the real keys pressed on it before the walk, a
    // control a reader presses then, what shows once it has acted and what
    // the flow holds after it, the walk's options, how many controls the
    // walk must find to press (its ticks and choices), and the driver lines
    // that move on. With no use chosen yet, the walk's own presses would
    // choose one that no press takes back.
    struct Press {
        QString name, shown, holds;
    };
    const struct {
        const char* step;
        const char* page;
        QStringList keys;
        Press reader;
        QStringList walked;
        int presses;
        QStringList then;
    } steps[] = {
        {"name", "profile", {}, {}, layer, 0, {QStringLiteral("onboard name Grace"), QStringLiteral("onboard next")}},
        {"use, none chosen", "use", {}, {}, {QStringLiteral("--covered")}, -1, {}},
        {"use, work chosen by Down", "use", {QStringLiteral("Down")}, {}, uses, 3, {}},
        {"use, school chosen by Down", "use", {QStringLiteral("Down")}, {}, uses, 3, {}},
        {"use, personal chosen by a reader",
         "use",
         {},
         {QStringLiteral("For personal life"), QStringLiteral("For personal life"), QStringLiteral(" use=personal ")},
         uses,
         3,
         {QStringLiteral("onboard next")}},
        {"start", "start", {}, {}, starts, 2, {}},
        {"start, fresh chosen by Right", "start", {QStringLiteral("Right")}, {}, starts, 2, {}},
        {"start, folders chosen by a reader",
         "start",
         {},
         {QStringLiteral("Look through folders"), QStringLiteral("Pick folders…"), QStringLiteral(" choice=0 ")},
         starts,
         2,
         {}},
        {"start, fresh chosen by Right again", "start", {QStringLiteral("Right")}, {}, starts, 2, {}},
        {"start, folders chosen by Left", "start", {QStringLiteral("Left")}, {}, starts, 2, {lookEmpty}},
        {"review, nothing found", "review", {}, {}, layer, 0, {QStringLiteral("onboard back")}},
        {"start, again", "start", {}, {}, starts, 2, {QStringLiteral("onboard look ") + desk}},
        // Desk itself, Projects with its Drafts, and Recipes; the reader
        // leaves out Recipes and its one file.
        {"review, folders to tick",
         "review",
         {},
         {QStringLiteral("Recipes"), QStringLiteral("Add 2 files"), {}},
         layer,
         4,
         {QStringLiteral("onboard next")}},
        {"coworker", "coworker", {}, {}, layer, 0, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        ASSERT_TRUE(onboardingShows(QString::fromLatin1(step.page))) << onboardScreen().toStdString();
        for (const QString& key : step.keys) keys(key);
        // The page's slide in has ended.
        pause(1);
        if (!step.reader.name.isEmpty()) {
            const auto [said, walked] = walk({step.reader.name, step.reader.shown});
            EXPECT_GE(walked, 0) << said.toStdString();
            const QString state = app.ask(QStringLiteral("onboard state"), QStringLiteral("TestDriver onboard: "));
            EXPECT_TRUE(state.contains(step.reader.holds)) << state.toStdString();
        }
        const auto [said, walked] = walk(step.walked);
        EXPECT_GT(walked, 5) << said.toStdString();
        if (step.presses >= 0) {
            EXPECT_TRUE(said.contains(QStringLiteral("pressed %1 controls").arg(step.presses))) << said.toStdString();
        }
        for (const QString& line : step.then) app.append(line);
    }
    ASSERT_TRUE(app.running()) << "the application died";
}

// A toast is spoken: a screen reader listening on the accessibility bus
// hears an alert with the toast's words come to show. The listener asks the
// bus for the events on its own schedule and the application learns of it
// on its own, so toasts are shown until the listener has heard one or gives
// up.
TEST_F(SmokeScreens, AScreenReaderHearsAToastWhenItShows)
{
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    app.setEnvironment(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    ASSERT_TRUE(launch());
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 20s));
    ASSERT_FALSE(windowID().isEmpty()) << "no window on the X server";

    const QString words = QStringLiteral("Saved for the reader");
    QProcess listener;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), x.display());
    listener.setProcessEnvironment(environment);
    listener.setProcessChannelMode(QProcess::MergedChannels);
    listener.start(QStringLiteral("/usr/bin/python3"), {testsDir + QStringLiteral("app/atspi-hear.py"),
                                                        QString::number(app.processId()), words,
                                                        QStringLiteral("60")});
    ASSERT_TRUE(listener.waitForStarted(10000));
    QByteArray said;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            listener.waitForReadyRead(100);
            said += listener.readAll();
            return said.contains("listening") || listener.state() == QProcess::NotRunning;
        },
        30s))
        << said.toStdString();
    ASSERT_TRUE(said.contains("listening")) << said.toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            if (listener.state() == QProcess::NotRunning) return true;
            app.append(QStringLiteral("toast ") + words);
            listener.waitForFinished(2000);
            return listener.state() == QProcess::NotRunning;
        },
        70s));
    if (listener.state() != QProcess::NotRunning) {
        listener.kill();
        listener.waitForFinished();
    }
    said += listener.readAll();
    EXPECT_EQ(listener.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("heard: " + words.toUtf8())) << said.toStdString();
    ASSERT_TRUE(app.running()) << "the application died";
    app.stop();
}

// A new person's first run, from a home with nothing in it: the flow takes
// its answers from the real keyboard and ends on the welcome page.
TEST_F(SmokeScreens, TheFirstRunFromAnEmptyHome)
{
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    app.beFirstRun();
    QFile::remove(app.home() + QStringLiteral("/.config/Corbelia/Corbelia.ini"));
    ASSERT_TRUE(launch());
    ASSERT_TRUE(onboardingShows(QStringLiteral("profile"))) << onboardScreen().toStdString();
    ASSERT_FALSE(windowID().isEmpty()) << "no window on the X server";
    // The name field has the keys once the window has them.
    xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowID()});
    ASSERT_TRUE(onboardingShows(QStringLiteral("profile"), QStringLiteral("name"))) << onboardScreen().toStdString();
    // Each page, then what the person does there: the field offers the
    // login's name and they type their own over it; a use picked with the
    // arrows; a fresh start rather than a look through the empty home.
    const struct {
        const char* page;
        QStringList keys;
        QString typed;
    } pages[] = {
        {"profile", {QStringLiteral("ctrl+a")}, QStringLiteral("Grace")},
        {"use", {QStringLiteral("Down")}, {}},
        {"start", {QStringLiteral("Right")}, {}},
        {"coworker", {}, {}},
    };
    for (const auto& page : pages) {
        const QString name = QString::fromLatin1(page.page);
        ASSERT_TRUE(onboardingShows(name)) << onboardScreen().toStdString();
        pause(0.6);
        screenMatches(QStringLiteral("first-run-") + name);
        for (const QString& key : page.keys) keys(key);
        if (!page.typed.isEmpty()) typed(page.typed);
        keys(QStringLiteral("Return"));
    }
    ASSERT_TRUE(test::waitUntil([&] { return onboardScreen().startsWith(u"shown=0 "); }, 60s))
        << onboardScreen().toStdString();
    pause(1);
    screenMatches(QStringLiteral("first-run-welcome"));
    EXPECT_EQ(firstText(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {QStringLiteral("profile.name")}),
              QStringLiteral("Grace"));
}

// Pane cards beside the canvas, of each kind, as the X server shows them:
// their bottom corners round off into the ground, the card's white reaching
// into the curve, with no grey square of the shadow laid over the corner.
TEST_F(SmokeScreens, PaneCardsRoundTheirCornersOnARealScreen)
{
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    ASSERT_TRUE(QDir().mkpath(space + QStringLiteral("Shelf")));
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("notes.txt"), "a few words\n"));
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("Shelf/inside.txt"), "more words\n"));
    ASSERT_TRUE(launch());
    const std::optional<QString> text = id(QStringLiteral("notes.txt"));
    const std::optional<QString> shelf = id(QStringLiteral("Shelf"));
    ASSERT_TRUE(text && shelf);
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 20s));
    ASSERT_FALSE(windowID().isEmpty()) << "no window on the X server";
    for (const auto& [name, itemID] : {std::pair<const char*, QString>{"folder", *shelf}, {"text", *text}}) {
        SCOPED_TRACE(name);
        app.append(QStringLiteral("do beside ") + itemID + QStringLiteral(" 0"));
        pause(1.5);
        const QString step = QStringLiteral("pane-corners-") + QString::fromLatin1(name);
        screenMatches(step);
        const QImage screen(test::buildDir() + QStringLiteral("/shots/smoke-") + step + QStringLiteral("-screen.png"));
        ASSERT_FALSE(screen.isNull());
        const auto white = [&](int atX, int atY) { return QColor(screen.pixel(atX, atY)).lightness() >= 250; };
        // The pane is the rightmost column: its white body, found from the
        // window's right edge inwards and from its middle downwards.
        const int middle = screen.height() / 2;
        int right = screen.width() - 1;
        while (right > 0 && !white(right, middle)) --right;
        int left = right;
        while (left > 0 && white(left - 1, middle)) --left;
        int bottom = middle;
        while (bottom + 1 < screen.height() && white(left + 40, bottom + 1)) ++bottom;
        ASSERT_GT(right - left, 200) << "no pane card found";
        // Inside the curve of each bottom corner (radius 17.6), 9 points in.
        for (const QPoint at : {QPoint(left + 9, bottom - 9), QPoint(right - 9, bottom - 9)})
            EXPECT_TRUE(white(at.x(), at.y())) << "at " << at.x() << "," << at.y() << " the corner is "
                                               << QColor(screen.pixel(at)).name().toStdString();
        app.append(QStringLiteral("do unbeside"));
        pause(1);
    }
}

// When the window is left for another, the glass pills' substitute shadows
// show on the real screen as the window draws them, round below each pill
// and past its box, at twice the scale: a shadow drawn again only where its
// pill was drawn again left squares at the pills' lower corners.
TEST_F(SmokeScreens, GlassShadowsOfALeftWindowShowWholeOnARealScreen)
{
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    ASSERT_TRUE(QDir().mkpath(space));
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("notes.txt"), "a few words\n"));
    app.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    ASSERT_TRUE(launch());
    ASSERT_TRUE(id(QStringLiteral("notes.txt")));
    // The window is 800 x 500 points on this screen.
    ASSERT_TRUE(test::waitUntil([&] { return hit(400, 250) == u"corbelia::CanvasScreen"; }, 20s));
    ASSERT_FALSE(windowID().isEmpty()) << "no window on the X server";
    keys(QStringLiteral("ctrl+k"));
    typed(QStringLiteral("notes.txt"));
    pause(0.6);
    keys(QStringLiteral("Return"));
    pause(1.5);
    // The keyboard to the X server's root window: the application's window
    // is no longer the active one.
    const auto root = runOn(x.display(), QStringLiteral("xwininfo"), {QStringLiteral("-root")});
    ASSERT_TRUE(root);
    const QByteArray rootID = root->mid(root->indexOf("Window id: ") + 11).split(' ').value(0);
    ASSERT_TRUE(rootID.startsWith("0x")) << root->toStdString();
    xdo({QStringLiteral("windowfocus"), QString::fromLatin1(rootID)});
    pause(1);
    screenMatches(QStringLiteral("glass-left"));
    const QString shots = test::buildDir() + QStringLiteral("/shots/smoke-glass-left-");
    const QImage screen = QImage(shots + QStringLiteral("screen.png")).convertToFormat(QImage::Format_RGB32);
    const QImage drawn = QImage(shots + QStringLiteral("window.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), drawn.size());
    // The header's row of pills and the zoom pill's row at the foot, read
    // closely: faint as a shadow is, the screen shows what the window drew.
    const int band = 160;
    int differing = 0;
    QRect box;
    for (const int top : {0, screen.height() - band})
        for (int y = top; y < top + band; ++y)
            for (int x = 0; x < screen.width(); ++x) {
                const QRgb a = screen.pixel(x, y), b = drawn.pixel(x, y);
                if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))}) > 8) {
                    ++differing;
                    box |= QRect(x, y, 1, 1);
                }
            }
    EXPECT_LT(differing, 50) << differing << " pixels: the screen differs from the drawing in (" << box.x() << ", "
                             << box.y() << ", " << box.width() << " x " << box.height() << ")";
}
