// The first hour of a new user, on a real X server: the application runs
// under Xvfb on a library of ordinary files and is driven through its
// command file and, where the window system must carry the input, through
// xdotool. After each step what the X server shows is compared with the
// window's own grab: a screen that was never repainted, a native window over
// the widgets or a dead process fails the run. Offscreen grabs alone cannot
// see any of these.

#include "app/SmokeRun.h"
#include "viewers/MediaTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace corbelia::smoke;
using namespace std::chrono_literals;


TEST_F(SmokeRun, TheFirstHourOnARealScreen)
{
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    ASSERT_TRUE(QDir().mkpath(space));
    const QStringList fixtures = {"viewers/fixtures/text.pdf", "office/fixtures/npm-docx-features.docx",
                                  "viewers/fixtures/exceljs-basic.xlsx", "office/fixtures/slides.pptx"};
    for (const QString& file : fixtures) ASSERT_TRUE(QFile::copy(testsDir + file, space + file.section(u'/', -1)));
    ASSERT_TRUE(test::writeFile(space + "steps.md", "# Steps\n\n1. Unpack\n2. Sort\n3. Shelve\n\n- a loose point\n"));
    QByteArray rows = "city,rain,sun\n";
    for (int i = 0; i < 200; ++i) rows += "Town " + QByteArray::number(i) + "," + QByteArray::number(i % 17) + ",4\n";
    ASSERT_TRUE(test::writeFile(space + "weather.csv", rows));
    ASSERT_TRUE(test::writeFile(space + "sort.py", "def sort(xs):\n    return sorted(xs)\n"));
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc=size=320x240:duration=1", "-frames:v", "1"}, space + "picture.png"));
    ASSERT_TRUE(makeMedia(toneOf(3), space + "tone.wav"));
    ASSERT_TRUE(makeMedia(videoOf(3, 320, 240), space + "clip.mp4"));

    ASSERT_TRUE(launch());

    // First window: every file is a card, and all of it is on the screen.
    QStringList ids;
    for (const char* name : {"text.pdf", "npm-docx-features.docx", "exceljs-basic.xlsx", "slides.pptx", "steps.md",
                             "weather.csv", "sort.py", "picture.png", "tone.wav", "clip.mp4"}) {
        const std::optional<QString> card = id(QString::fromLatin1(name));
        ASSERT_TRUE(card) << name;
        ids << *card;
    }
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 20s));
    ASSERT_FALSE(windowID().isEmpty()) << "no window on the X server";
    // Ten items fit whole into the room above the dock.
    const QRectF dock =
        test::rectIn(app.ask(QStringLiteral("chrome-frame dock"), QStringLiteral("TestDriver chrome-frame: ")));
    ASSERT_FALSE(dock.isEmpty()) << "no dock";
    QString notWhole;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            notWhole.clear();
            for (const QString& card : ids) {
                const QRectF frame = cardFrame(card);
                if (frame.isEmpty() || frame.bottom() > dock.top() || frame.top() < 0 || frame.left() < 0 ||
                    frame.right() > 1440)
                    notWhole += titleOf(card) + u' ';
            }
            return notWhole.isEmpty();
        },
        20s))
        << "not whole above the dock: " << notWhole.toStdString();
    screenMatches(QStringLiteral("first-window"));

    // Zoom, a drag across the canvas, a right-click menu and Escape.
    app.append(QStringLiteral("zoomto 0.8"));
    pause(0.6);
    screenMatches(QStringLiteral("zoom"));
    app.append(QStringLiteral("drag 300 300 700 600"));
    pause(0.6);
    screenMatches(QStringLiteral("drag"));
    // The menu turns left of the point, which lies near the window's right
    // edge; its shadow takes no press, so the probe looks inside its surface.
    click(1300, 160, 3);
    ASSERT_TRUE(test::waitUntil([&] { return hit(1300 - 40, 160 + 20) != u"corbelia::CanvasScreen"; }, 5s))
        << "no menu under a right click";
    screenMatches(QStringLiteral("canvas-menu"));
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(test::waitUntil([&] { return hit(1300 - 40, 160 + 20) == u"corbelia::CanvasScreen"; }, 5s));
    screenMatches(QStringLiteral("menu-closed"));

    // A new page from its shortcut, named, opened, typed into, left with
    // Escape and opened again.
    const int pages = liveCount(QStringLiteral("page"));
    keys(QStringLiteral("ctrl+n"));
    ASSERT_TRUE(test::waitUntil([&] { return liveCount(QStringLiteral("page")) == pages + 1; }, 10s));
    typed(QStringLiteral("Shopping"));
    keys(QStringLiteral("Return"));
    const std::optional<QString> page = id(QStringLiteral("Shopping"));
    ASSERT_TRUE(page) << "the new page's name field did not take the keys";
    screenMatches(QStringLiteral("page-named"));
    app.append(QStringLiteral("openid ") + *page);
    ASSERT_TRUE(test::waitUntil([&] { return !canvasShown(); }, 10s));
    pause(1);
    click(720, 300);
    typed(QStringLiteral("Milk and bread"));
    pause(1);
    screenMatches(QStringLiteral("page-typed"));
    // The page's keys from the shortcuts sheet, each on a line of its own: /
    // turns the line into another block, @ mentions an item, Ctrl+F finds.
    const QString sortID = *id(QStringLiteral("sort.py"));
    const QRect belowText(450, 260, 1, 340);
    // The list lies over the page, outside its views.
    const auto listShown = [&] {
        return find([](const QString& views) { return !views.contains(u"PageScreen"); }, belowText, 20).has_value();
    };
    keys(QStringLiteral("Return"));
    typed(QStringLiteral("/quo"));
    ASSERT_TRUE(test::waitUntil(listShown, 10s)) << "/ showed no list of blocks";
    screenMatches(QStringLiteral("page-slash"));
    keys(QStringLiteral("Return"));
    typed(QStringLiteral("Fresh"));
    EXPECT_TRUE(test::waitUntil([&] { return pageDoc(*page).contains(u"blockquote"); }, 10s))
        << "the list of blocks made no quote";
    keys(QStringLiteral("Return"));
    typed(QStringLiteral("see @sor"));
    ASSERT_TRUE(test::waitUntil(listShown, 10s)) << "@ showed no list of items";
    screenMatches(QStringLiteral("page-mention"));
    keys(QStringLiteral("Return"));
    EXPECT_TRUE(test::waitUntil(
        [&] { return pageDoc(*page).contains(u"\"mention\"") && pageDoc(*page).contains(sortID); }, 10s))
        << "the list of items mentioned nothing";
    keys(QStringLiteral("ctrl+f"));
    typed(QStringLiteral("bread"));
    pause(0.5);
    screenMatches(QStringLiteral("page-find"));
    // Escape in the find field selects the match in the page.
    keys(QStringLiteral("Escape"));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const QString probe = app.ask(QStringLiteral("page-probe"), QStringLiteral("PageDriver: selection "));
            return probe.section(QStringLiteral(" blocks"), 0, 0).endsWith(u", 5}");
        },
        10s))
        << "Ctrl+F found nothing";
    keys(QStringLiteral("Escape"));
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 10s)) << "Escape did not leave the page";
    screenMatches(QStringLiteral("page-left"));
    EXPECT_TRUE(test::waitUntil([&] { return pageDoc(*page).contains(u"Milk and bread"); }, 10s))
        << "the typing did not reach the page";
    app.append(QStringLiteral("openid ") + *page);
    ASSERT_TRUE(test::waitUntil([&] { return !canvasShown(); }, 10s));
    pause(1);
    screenMatches(QStringLiteral("page-reopened"));
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 10s));

    // Each kind of file full-window; the spreadsheet scrolls under the wheel,
    // sound and video play.
    for (const char* name : {"text.pdf", "picture.png", "sort.py", "steps.md", "npm-docx-features.docx",
                             "exceljs-basic.xlsx", "weather.csv", "slides.pptx", "tone.wav", "clip.mp4"}) {
        const QString file = QString::fromLatin1(name);
        const QString step = QStringLiteral("open-") + file.section(u'.', -1);
        app.append(QStringLiteral("openid ") + *id(file));
        ASSERT_TRUE(test::waitUntil([&] { return !canvasShown(); }, 10s)) << name;
        pause(1);
        screenMatches(step);
        if (file.endsWith(u".csv")) {
            click(720, 500, 5, 3);
            pause(0.5);
            screenMatches(step + QStringLiteral("-wheel"));
        }
        if (file.endsWith(u".wav") || file.endsWith(u".mp4")) {
            EXPECT_EQ(app.ask(QStringLiteral("do press MediaPlay"), QStringLiteral("TestDriver press: ")),
                      QStringLiteral("MediaPlay"));
            pause(1);
            screenMatches(step + QStringLiteral("-playing"));
        }
        keys(QStringLiteral("Escape"));
        ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 10s)) << name << " did not close";
    }
    screenMatches(QStringLiteral("viewers-closed"));

    // A pane beside the canvas.
    app.append(QStringLiteral("do beside ") + *id(QStringLiteral("steps.md")) + QStringLiteral(" 0"));
    pause(1.5);
    screenMatches(QStringLiteral("pane-beside"));
    app.append(QStringLiteral("do unbeside"));
    pause(1);
    screenMatches(QStringLiteral("pane-closed"));

    // A rename while a file is up (as its details panel makes one), then
    // the canvas's top row must be back.
    app.append(QStringLiteral("openid ") + sortID);
    ASSERT_TRUE(test::waitUntil([&] { return !canvasShown(); }, 10s));
    app.append(QStringLiteral("lib rename ") + sortID + QStringLiteral(" sorting.py"));
    ASSERT_TRUE(test::waitUntil([&] { return titleOf(sortID) == u"sorting.py"; }, 10s));
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 10s));
    EXPECT_NE(hit(1400, 30), u"corbelia::CanvasScreen") << "the top row's controls are hidden";
    screenMatches(QStringLiteral("details-renamed"));

    // The same through the picture's details column: a click in its title,
    // a new name and Return, then Escape back to the canvas.
    const QString pictureID = *id(QStringLiteral("picture.png"));
    app.append(QStringLiteral("openid ") + pictureID);
    ASSERT_TRUE(test::waitUntil([&] { return !canvasShown(); }, 10s));
    std::optional<QPoint> titleField;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (titleField = find([](const QString& views) { return views.contains(u"QPlainTextEdit"); },
                                      QRect(1200, 80, 1, 160), 8))
                       .has_value(); },
        10s))
        << "the picture has no title field beside it";
    click(titleField->x(), titleField->y());
    keys(QStringLiteral("ctrl+a"));
    typed(QStringLiteral("photo.png"));
    keys(QStringLiteral("Return"));
    EXPECT_TRUE(test::waitUntil([&] { return titleOf(pictureID) == u"photo.png"; }, 10s))
        << "the details column's title renamed nothing";
    screenMatches(QStringLiteral("details-panel-renamed"));
    keys(QStringLiteral("Escape"));
    if (!test::waitUntil([&] { return canvasShown(); }, 2s)) keys(QStringLiteral("Escape"));
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 10s)) << "Escape did not leave the picture";
    EXPECT_NE(hit(1400, 30), u"corbelia::CanvasScreen") << "the top row's controls are hidden";
    screenMatches(QStringLiteral("details-panel-closed"));

    // The shortcuts sheet, then F2 on a selected card.
    app.append(QStringLiteral("do shortcuts"));
    pause(1);
    screenMatches(QStringLiteral("shortcuts-sheet"));
    keys(QStringLiteral("Escape"));
    pause(0.6);
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 5s));
    const QString pdfID = *id(QStringLiteral("text.pdf"));
    app.append(QStringLiteral("selectid ") + pdfID);
    keys(QStringLiteral("F2"));
    pause(0.5);
    screenMatches(QStringLiteral("f2-rename"));
    keys(QStringLiteral("ctrl+a"));
    typed(QStringLiteral("reading.pdf"));
    keys(QStringLiteral("Return"));
    EXPECT_TRUE(test::waitUntil([&] { return titleOf(pdfID) == u"reading.pdf"; }, 10s)) << "F2 did not rename";

    // The sheet's other shortcuts, pressed on the real window.
    const int folders = liveCount(QStringLiteral("folder"));
    keys(QStringLiteral("ctrl+shift+n"));
    ASSERT_TRUE(test::waitUntil([&] { return liveCount(QStringLiteral("folder")) == folders + 1; }, 10s))
        << "the new-folder shortcut made nothing";
    keys(QStringLiteral("ctrl+a"));
    typed(QStringLiteral("Boxes"));
    keys(QStringLiteral("Return"));
    const std::optional<QString> boxes = id(QStringLiteral("Boxes"));
    ASSERT_TRUE(boxes) << "the new folder's name field did not take the keys";
    screenMatches(QStringLiteral("new-folder"));
    app.append(QStringLiteral("openid ") + *boxes);
    EXPECT_TRUE(test::waitUntil(
        [&] { return app.ask(QStringLiteral("nav"), QStringLiteral("TestDriver nav: ")).startsWith(QStringLiteral("current folder ") + *boxes); },
        10s));
    keys(QStringLiteral("ctrl+bracketleft"));
    EXPECT_TRUE(test::waitUntil(
        [&] { return app.ask(QStringLiteral("nav"), QStringLiteral("TestDriver nav: ")).startsWith(u"current folder (top)"); },
        10s))
        << "the back shortcut did not go back";
    const QString placed = positions();
    keys(QStringLiteral("shift+1"));
    EXPECT_TRUE(test::waitUntil([&] { return positions() != placed; }, 10s)) << "the clean-up shortcut moved nothing";
    pause(1);
    screenMatches(QStringLiteral("cleaned-up"));
    // Zoom in and out from the keys, and pan with Space held over a drag
    // that starts on the empty canvas.
    const QString stepsID = *id(QStringLiteral("steps.md"));
    const QRectF at100 = settledFrame(stepsID);
    ASSERT_FALSE(at100.isEmpty()) << "steps.md is not drawn";
    keys(QStringLiteral("ctrl+equal"));
    EXPECT_TRUE(test::waitUntil([&] { return cardFrame(stepsID).width() > at100.width() * 1.15; }, 10s))
        << "the zoom-in shortcut did not zoom";
    keys(QStringLiteral("ctrl+minus"));
    EXPECT_TRUE(test::waitUntil([&] { return std::abs(cardFrame(stepsID).width() - at100.width()) < 2; }, 10s))
        << "the zoom-out shortcut did not zoom back";
    click(120, 500);
    const QRectF before = settledFrame(stepsID);
    const QString w = windowID();
    const auto to = [&](int atX, int atY) {
        return QStringList{QStringLiteral("mousemove"), QStringLiteral("--window"), w, QString::number(atX),
                           QString::number(atY), QStringLiteral("sleep"), QStringLiteral("0.05")};
    };
    pause(0);
    xdo(to(120, 500) + QStringList{QStringLiteral("keydown"), QStringLiteral("space"), QStringLiteral("mousedown"),
                                   QStringLiteral("1")} +
        to(160, 530) + to(220, 570) + to(260, 600) +
        QStringList{QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("space")});
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const QRectF now = cardFrame(stepsID);
            return now.x() - before.x() > 70 && now.y() - before.y() > 50;
        },
        10s))
        << "Space and a drag did not pan";
    screenMatches(QStringLiteral("panned"));

    // Both Ctrl keys call up the coworker; Escape puts it away.
    bothCtrlKeys();
    EXPECT_TRUE(test::waitUntil([&] { return coworker().startsWith(u"body "); }, 10s))
        << "both Ctrl keys did not call up the coworker";
    pause(0.6);
    screenMatches(QStringLiteral("coworker"));
    keys(QStringLiteral("Escape"));
    EXPECT_TRUE(test::waitUntil([&] { return coworker() == u"none"; }, 10s)) << "Escape left the coworker up";
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 10s));
    app.append(QStringLiteral("selectid ") + *id(QStringLiteral("steps.md")));
    keys(QStringLiteral("alt+Return"));
    // A pane card on the right, and the canvas still on the left: an item
    // opened full-window is not beside anything.
    EXPECT_TRUE(test::waitUntil([&] { return under(1300, 450).contains(u"corbelia::PaneCard"); }, 10s))
        << "the open-beside shortcut opened no pane: " << under(1300, 450).toStdString();
    EXPECT_EQ(hit(200, 450), u"corbelia::CanvasScreen") << "the item covers the canvas";
    pause(1);
    screenMatches(QStringLiteral("opened-beside"));
    app.append(QStringLiteral("do unbeside"));
    ASSERT_TRUE(test::waitUntil([&] { return hit(1300, 450) == u"corbelia::CanvasScreen"; }, 10s));

    // Ctrl+K brings the palette up and Escape takes it away; the trash
    // screen leaves no hidden chrome and no dead menus behind.
    keys(QStringLiteral("ctrl+k"));
    pause(0.6);
    ASSERT_TRUE(test::waitUntil([&] { return !canvasShown(); }, 5s)) << "Ctrl+K showed nothing";
    screenMatches(QStringLiteral("palette"));
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 5s)) << "Escape left the window veiled";
    screenMatches(QStringLiteral("palette-closed"));
    // View > Trash shows the trash screen; Escape leaves it with the canvas's
    // top row and its menus working.
    app.append(QStringLiteral("do menu-pick Trash"));
    ASSERT_TRUE(test::waitUntil([&] { return !canvasShown(); }, 5s)) << "View > Trash showed nothing";
    pause(0.6);
    screenMatches(QStringLiteral("trash-screen"));
    // The first Escape may only empty the search field that has the keys.
    keys(QStringLiteral("Escape"));
    if (!test::waitUntil([&] { return canvasShown(); }, 2s)) keys(QStringLiteral("Escape"));
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 5s)) << "Escape did not leave the trash";
    EXPECT_NE(hit(1400, 30), u"corbelia::CanvasScreen") << "the top row's controls are hidden";
    click(1300, 160, 3);
    EXPECT_TRUE(test::waitUntil([&] { return hit(1300 - 40, 160 + 20) != u"corbelia::CanvasScreen"; }, 5s))
        << "right-click menus no longer open";
    keys(QStringLiteral("Escape"));
    screenMatches(QStringLiteral("trash-menu"));

    // Trash a card and put it back through the toast's Undo.
    const QString csvID = *id(QStringLiteral("weather.csv"));
    app.append(QStringLiteral("selectid ") + csvID);
    keys(QStringLiteral("ctrl+BackSpace"));
    ASSERT_TRUE(test::waitUntil([&] { return !test::idOf(app, QStringLiteral("weather.csv")) ||
                                             liveCount(QStringLiteral("file")) < 10; }, 10s));
    screenMatches(QStringLiteral("trashed"));
    // The toast's Undo is drawn, not a widget: a real click at the trailing
    // end of the dark card at the bottom left.
    const QImage shown(app.ask(QStringLiteral("shot smoke-toast"), QStringLiteral("TestDriver: shot ")).section(u' ', 0, 0));
    QRect toast;
    for (int y = 760; y < shown.height(); ++y)
        for (int x = 0; x < 540 && x < shown.width(); ++x) // left of the dock
            if (qGray(shown.pixel(x, y)) < 70) toast |= QRect(x, y, 1, 1);
    ASSERT_GT(toast.width(), 150) << "no toast after Move to Trash";
    click(toast.right() - 36, toast.center().y());
    EXPECT_TRUE(test::waitUntil([&] { return liveCount(QStringLiteral("file")) == 10; }, 10s)) << "not put back";
    screenMatches(QStringLiteral("put-back"));

    // Trash it again and put it back from the trash screen: the menus leave
    // the screen's own top row alone, a click picks the row, Return restores.
    app.append(QStringLiteral("selectid ") + csvID);
    keys(QStringLiteral("ctrl+BackSpace"));
    ASSERT_TRUE(test::waitUntil([&] { return liveCount(QStringLiteral("file")) < 10; }, 10s));
    app.append(QStringLiteral("do menu-pick Trash"));
    ASSERT_TRUE(test::waitUntil([&] { return !canvasShown(); }, 5s)) << "View > Trash showed nothing";
    int rowY = -1;
    ASSERT_TRUE(test::waitUntil([&] {
        for (int y = 200; y < 700 && rowY < 0; y += 8)
            if (hit(300, y) == u"corbelia::TrashRow") rowY = y;
        return rowY >= 0;
    }, 10s)) << "the trashed file has no row";
    int lastMenu = -1, firstSpace = -1;
    for (int x = 110; x < 620 && firstSpace < 0; x += 12) {
        const QString at = hit(x, 35);
        if (at == u"QMenuBar") lastMenu = x;
        if (at == u"corbelia::SpacePill") firstSpace = x;
    }
    EXPECT_GT(lastMenu, 0) << "the menus are gone from the trash screen";
    EXPECT_GT(firstSpace, lastMenu) << "the menus cover the trash screen's space pill";
    pause(0.6);
    screenMatches(QStringLiteral("trash-screen-row"));
    click(300, rowY + 8);
    keys(QStringLiteral("Return"));
    EXPECT_TRUE(test::waitUntil([&] { return liveCount(QStringLiteral("file")) == 10; }, 10s))
        << "Return on the trash screen put nothing back";
    screenMatches(QStringLiteral("trash-put-back"));
    keys(QStringLiteral("Escape"));
    if (!test::waitUntil([&] { return canvasShown(); }, 2s)) keys(QStringLiteral("Escape"));
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 5s)) << "Escape did not leave the trash";

    // Upload files: the panel is a window of its own on the X server.
    const QString outside = app.home() + QStringLiteral("/outside.txt");
    ASSERT_TRUE(test::writeFile(outside, "from outside\n"));
    app.append(QStringLiteral("do menu-pick Upload Files…"));
    pickInPanel(outside);
    EXPECT_TRUE(id(QStringLiteral("outside.txt"))) << "Upload files added nothing";
    pause(1);
    screenMatches(QStringLiteral("uploaded"));

    // The same from the dock: a click on Upload, then on the menu's first
    // row, Upload files.
    const QString docked = app.home() + QStringLiteral("/docked.txt");
    ASSERT_TRUE(test::writeFile(docked, "from the dock\n"));
    const QRectF upload =
        test::rectIn(app.ask(QStringLiteral("chrome-frame upload"), QStringLiteral("TestDriver chrome-frame: ")));
    ASSERT_FALSE(upload.isEmpty()) << "the dock has no Upload button";
    click(int(upload.center().x()), int(upload.center().y()));
    std::pair<QString, QRect> menu;
    ASSERT_TRUE(test::waitUntil([&] { return (menu = openMenu()).first == u"upload"; }, 10s))
        << "Upload opened no menu";
    pause(0.4);
    screenMatches(QStringLiteral("upload-menu"));
    click(menu.second.left() + 60, menu.second.top() + 24);
    pickInPanel(docked);
    EXPECT_TRUE(id(QStringLiteral("docked.txt"))) << "the dock's Upload files added nothing";
    pause(1);
    screenMatches(QStringLiteral("uploaded-from-dock"));

    ASSERT_TRUE(app.running()) << "the application died";
    app.stop();
}

// A link opened while the window runs, under a real window manager: the
// second copy hands the link over and goes, the window comes forward with
// the item, and its menu bar's shortcuts work at once, with no click first:
// Ctrl+Q quits.
TEST_F(SmokeRun, AfterALinkHandOverTheWindowTakesItsShortcuts)
{
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    QProcessEnvironment onServer = QProcessEnvironment::systemEnvironment();
    onServer.insert(QStringLiteral("DISPLAY"), x.display());
    QProcess manager;
    manager.setProcessEnvironment(onServer);
    const QString started = app.home() + QStringLiteral("/wm-started");
    manager.start(QStringLiteral("openbox"), {QStringLiteral("--startup"), QStringLiteral("touch ") + started});
    ASSERT_TRUE(manager.waitForStarted(10000)) << "openbox did not start";
    const auto endManager = qScopeGuard([&] {
        manager.terminate();
        if (!manager.waitForFinished(5000)) manager.kill();
    });
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(started); }, 20s)) << "openbox never came up";
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    ASSERT_TRUE(QDir().mkpath(space));
    ASSERT_TRUE(test::writeFile(space + "linked.md", "# Linked\n"));
    ASSERT_TRUE(launch());
    const std::optional<QString> linked = id(QStringLiteral("linked.md"));
    ASSERT_TRUE(linked);
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 20s));
    ASSERT_FALSE(windowID().isEmpty()) << "no window on the X server";
    pause(1);

    // Another program has the keyboard when the link comes, as a browser would.
    QProcess other;
    other.setProcessEnvironment(onServer);
    other.start(QStringLiteral("xmessage"),
                {QStringLiteral("-geometry"), QStringLiteral("300x100+50+50"), QStringLiteral("another program")});
    const bool otherRuns = other.waitForStarted(5000);
    const auto endOther = qScopeGuard([&] {
        if (other.state() == QProcess::NotRunning) return;
        other.kill();
        other.waitForFinished(5000);
    });
    if (otherRuns) pause(1);

    QProcess second;
    QProcessEnvironment environment = onServer;
    environment.insert(QStringLiteral("CORBELIA_LIBRARY"), app.libraryRoot());
    environment.insert(QStringLiteral("HOME"), app.home());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), app.home() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), app.home() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), app.home() + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=0"));
    second.setProcessEnvironment(environment);
    second.start(test::buildDir() + QStringLiteral("/src/app/corbelia"),
                 {QStringLiteral("corbelia://item/") + *linked});
    ASSERT_TRUE(second.waitForFinished(60000)) << "the second copy did not give way";
    ASSERT_TRUE(test::waitUntil([&] { return !canvasShown(); }, 20s)) << "the window did not open the linked item";
    pause(1);

    // The keys go where the window system sends them: no focus is forced.
    xdo({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    EXPECT_TRUE(test::waitUntil([&] { return !app.running(); }, 20s)) << "Ctrl+Q did not quit after the hand-over";
    if (app.running()) app.stop();
}
