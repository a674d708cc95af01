#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/FakeEmbeddingServer.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

// A library root with a file in it is not a new library: no first-run sheet
// veils the window.
void seedLibrary(const test::AppProcess& app)
{
    QDir().mkpath(app.libraryRoot());
    ASSERT_TRUE(test::writeFile(app.libraryRoot() + QStringLiteral("/Notes.txt"), "kept\n"));
}

// Every reply from now on that matches `pattern`, once `last` has come.
QStringList repliesUntil(test::AppProcess& app, const QString& pattern, const QString& last)
{
    EXPECT_TRUE(app.waitForReply(last)) << last.toStdString();
    return app.replies().filter(QRegularExpression(pattern));
}

QImage shotOf(test::AppProcess& app, const QString& name)
{
    const QString path = app.ask(QStringLiteral("shot ") + name, QStringLiteral("TestDriver: shot ")).section(u' ', 0, 0);
    QImage image;
    test::waitUntil([&] { return !(image = QImage(path)).isNull(); });
    return image;
}

TEST(DriverProbesEndToEnd, TheWindowButtonsAreReportedAndAPanScrollsTheCanvasUnderTheStallMeter)
{
    test::AppProcess app;
    seedLibrary(app);
    ASSERT_TRUE(app.start());
    app.append(QStringLiteral("lights"));
    app.append(QStringLiteral("lights-all"));
    app.append(QStringLiteral("mark lit"));
    const QStringList lights = repliesUntil(app, QStringLiteral("^TestDriver lights "), QStringLiteral("^TestDriver mark lit"));
    ASSERT_EQ(lights.size(), 3) << app.output().toStdString();
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^TestDriver lights %1 -?\\d+ \\((\\d+\\.\\d+, ){3}\\d+\\.\\d+\\) super \\S+$")
                                           .arg(kind))
                        .match(lights[kind])
                        .hasMatch())
            << lights[kind].toStdString();
    // Left to right in the pill, 20 points apart.
    const auto xOf = [](const QString& line) { return line.section(u'(', 1).section(u',', 0, 0).toDouble(); };
    EXPECT_EQ(xOf(lights[1]) - xOf(lights[0]), 20);
    EXPECT_EQ(xOf(lights[2]) - xOf(lights[1]), 20);
    const QStringList all = app.replies().filter(QRegularExpression(QStringLiteral("^TestDriver lightsall ")));
    ASSERT_EQ(all.size(), 3);
    for (const QString& line : all)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^TestDriver lightsall \\S*Window\\S* \\(.*\\) in \\S+ hidden false "
                                                      "alpha 1\\.0 win \\((\\d+\\.\\d+, ){3}\\d+\\.\\d+\\)$"))
                        .match(line)
                        .hasMatch())
            << line.toStdString();

    // A folder card in the middle of the canvas moves up with a pan downwards.
    const QString folder = app.ask(QStringLiteral("lib folder top Work"), QStringLiteral("TestDriver lib folder: "));
    app.append(QStringLiteral("lib place ") + folder + QStringLiteral(" 0 0"));
    app.append(QStringLiteral("wait 1"));
    const QImage before = shotOf(app, QStringLiteral("pan-before"));
    // The meter watches the passes of the whole gesture; how long they may
    // take is the benchmark's business, not this test's.
    app.append(QStringLiteral("stalls begin"));
    app.append(QStringLiteral("pan 120 0 -4 700 450"));
    app.append(QStringLiteral("stalls end pan"));
    const auto stalls = app.waitForReply(QStringLiteral("^TestDriver stalls pan: "));
    ASSERT_TRUE(stalls);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^TestDriver stalls pan: \\d+ passes of 40 ms or more over (\\d+) ms; "
                                                  "longest \\d+ ms; all \\[[\\d, ]*\\]$"))
                    .match(*stalls)
                    .hasMatch())
        << stalls->toStdString();
    // The gesture holds the driver for its 120 steps at 120 a second.
    EXPECT_GE(stalls->section(u' ', 11, 11).toInt(), 1000) << stalls->toStdString();
    app.append(QStringLiteral("wait 0.5"));
    const QImage after = shotOf(app, QStringLiteral("pan-after"));
    ASSERT_EQ(before.size(), after.size());
    EXPECT_NE(before, after);
    app.stop();
}

// On a screen smaller than the window (1440 x 900 pixels at twice the
// scale: 720 x 450 to the window, below even its usual minimum), a first
// run and a frame kept from a larger screen both open inside the screen, so
// that every control can be reached: a frame kept in the older form (Qt's
// geometry bytes) too. The kept frame is the one the person chose, not the
// fitted one, and a first run keeps none, so that the next run on the same
// screen at the usual scale opens the chosen frame, or a first run's, again.
TEST(DriverProbesEndToEnd, TheWindowOpensInsideAScreenSmallerThanItself)
{
    enum class Kept { none, frame, geometryBytes };
    for (const Kept kept : {Kept::none, Kept::frame, Kept::geometryBytes}) {
        const char* name = kept == Kept::none ? "first-run" : kept == Kept::frame ? "kept" : "kept-bytes";
        SCOPED_TRACE(name);
        test::AppProcess app;
        seedLibrary(app);
        const QString screens = app.home() + QStringLiteral("/small-screen.json");
        ASSERT_TRUE(test::writeFile(
            screens, R"({"screens": [{"name": "Small", "x": 0, "y": 0, "width": 1440, "height": 900}]})"));
        app.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens);
        app.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        const QString settings = app.home() + QStringLiteral("/.config/Corbelia/Corbelia.ini");
        QSettings defaults(settings, QSettings::IniFormat);
        if (kept == Kept::frame)
            defaults.setValue(QStringLiteral("windowFrame"),
                              QVariantMap{{QStringLiteral("frame"), QRect(0, 0, 1440, 900)},
                                          {QStringLiteral("zoomed"), false}});
        if (kept == Kept::geometryBytes) {
            // Qt's geometry bytes as an earlier run on this screen kept them
            // (its version 3.0): a window of 1440 x 900 at the top left.
            const QRect frame(0, 0, 1440, 900);
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_4_0);
            out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << frame << frame << qint32(0) << quint8(0)
                << quint8(0) << qint32(720) << frame;
            defaults.setValue(QStringLiteral("windowFrame"), bytes);
        }
        defaults.sync();
        ASSERT_TRUE(app.start());
        const QString size = app.ask(QStringLiteral("winsize"), QStringLiteral("TestDriver winsize "));
        EXPECT_TRUE(size.startsWith(QStringLiteral("frame (720.0, 450.0) content (720.0, 450.0) "))) << size.toStdString();
        const QImage shot = shotOf(app, test::buildDir() + QStringLiteral("/shots/window-small-screen-") +
                                            QString::fromLatin1(name));
        EXPECT_EQ(shot.size(), QSize(1440, 900));
        const QVariant before = QSettings(settings, QSettings::IniFormat).value(QStringLiteral("windowFrame"));
        app.stop();
        const QVariant after = QSettings(settings, QSettings::IniFormat).value(QStringLiteral("windowFrame"));
        if (kept == Kept::none)
            EXPECT_FALSE(after.isValid()) << "a frame fitted on a first run was kept";
        else
            EXPECT_EQ(after, before) << "the fitted frame was kept over the chosen one";

        app.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1"));
        ASSERT_TRUE(app.start());
        const QString next = app.ask(QStringLiteral("winsize"), QStringLiteral("TestDriver winsize "));
        EXPECT_TRUE(next.startsWith(QStringLiteral("frame (1440.0, 900.0) content (1440.0, 900.0) ")))
            << next.toStdString();
        app.stop();
    }
}

TEST(DriverProbesEndToEnd, WindowVerbsSizeTheWindowAndProbesReportWhatItIsMadeOf)
{
    test::AppProcess app;
    seedLibrary(app);
    ASSERT_TRUE(app.start());
    // A size with a word that is not a number changes nothing.
    app.append(QStringLiteral("size 1200 wide"));
    EXPECT_TRUE(app.ask(QStringLiteral("winsize"), QStringLiteral("TestDriver winsize ")).startsWith("frame (1440.0, 900.0) content (1440.0, 900.0) subviews [\""));
    app.append(QStringLiteral("size 1200 800"));
    const QString sized = app.ask(QStringLiteral("winsize"), QStringLiteral("TestDriver winsize "));
    EXPECT_TRUE(sized.startsWith("frame (1200.0, 800.0) content (1200.0, 800.0) subviews [\"")) << sized.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\"\\S+ \\(-?\\d+\\.\\d+, -?\\d+\\.\\d+, \\d+\\.\\d+, \\d+\\.\\d+\\)\"\\]$"))
                    .match(sized)
                    .hasMatch())
        << sized.toStdString();

    // Under the close button: the button, then the views holding it, out to the window.
    EXPECT_EQ(app.ask(QStringLiteral("under 44 44"), QStringLiteral("TestDriver under ")),
              QStringLiteral("corbelia::WindowButton 14x14 < corbelia::RootView 1200x800"));
    const QString canvas = app.ask(QStringLiteral("under 600 400"), QStringLiteral("TestDriver under "));
    EXPECT_TRUE(canvas.startsWith("corbelia::CanvasScreen ")) << canvas.toStdString();
    EXPECT_TRUE(canvas.endsWith(" < corbelia::RootView 1200x800")) << canvas.toStdString();
    EXPECT_EQ(app.ask(QStringLiteral("under 5000 5"), QStringLiteral("TestDriver under")), QStringLiteral(" "));
    const QString responder = app.ask(QStringLiteral("responder 44 44"), QStringLiteral("TestDriver responder "));
    EXPECT_TRUE(responder.endsWith(" fieldEditor false under corbelia::WindowButton")) << responder.toStdString();
    EXPECT_TRUE(app.ask(QStringLiteral("responder"), QStringLiteral("TestDriver responder ")).endsWith(" under -"));

    // The space menu opens below the pill, and the menu probe says where.
    EXPECT_EQ(app.ask(QStringLiteral("menu-frame"), QStringLiteral("TestDriver menu-frame ")),
              QStringLiteral("none x 0 y 0 w 0 h 0 bottom 0 of 800 · anchor -"));
    app.append(QStringLiteral("spacemenu"));
    app.append(QStringLiteral("wait 0.5"));
    const QString menu = app.ask(QStringLiteral("menu-frame"), QStringLiteral("TestDriver menu-frame "));
    const QRegularExpressionMatch open = QRegularExpression(QStringLiteral(
        "^space x (\\d+) y (\\d+) w (\\d+) h (\\d+) bottom (\\d+) of 800 · anchor (\\d+)–(\\d+)$")).match(menu);
    ASSERT_TRUE(open.hasMatch()) << menu.toStdString();
    EXPECT_GE(open.captured(2).toInt(), open.captured(7).toInt()); // below its anchor
    EXPECT_EQ(open.captured(5).toInt(), open.captured(2).toInt() + open.captured(4).toInt());
    app.append(QStringLiteral("spacemenu"));
    app.append(QStringLiteral("wait 0.5"));
    EXPECT_TRUE(app.ask(QStringLiteral("menu-frame"), QStringLiteral("TestDriver menu-frame ")).startsWith("none "));

    // A toast without an action is not pressed; one with its Undo is, once.
    app.append(QStringLiteral("toast Saved it"));
    app.append(QStringLiteral("toast-press"));
    app.append(QStringLiteral("toast-undo Moved to Trash"));
    app.append(QStringLiteral("toast-press"));
    app.append(QStringLiteral("toast-press"));
    app.append(QStringLiteral("mark pressed"));
    const QStringList presses = repliesUntil(app, QStringLiteral("^TestDriver toast-press"), QStringLiteral("^TestDriver mark pressed"));
    EXPECT_EQ(presses, QStringList{QStringLiteral("TestDriver toast-press: Moved to Trash")});
    // The pressed action ran: the test toast's Undo says so.
    EXPECT_EQ(app.replies().filter(QStringLiteral("TestDriver: toast undo")).size(), 1);

    EXPECT_TRUE(app.ask(QStringLiteral("movable false"), QStringLiteral("TestDriver movable ")).startsWith("false pointer ("));
    const QString movable = app.ask(QStringLiteral("movable true"), QStringLiteral("TestDriver movable "));
    EXPECT_TRUE(movable.startsWith("true pointer (") && movable.endsWith(") height 800.0")) << movable.toStdString();
    EXPECT_TRUE(app.ask(QStringLiteral("movable"), QStringLiteral("TestDriver movable ")).startsWith("true "));

    // A folder that cannot hold a library is only reported; the run goes on.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(test::writeFile(elsewhere.filePath("plain"), "a file, not a folder"));
    EXPECT_EQ(app.ask(QStringLiteral("switchlib ") + elsewhere.filePath("plain") + QStringLiteral("/../plain"),
                      QStringLiteral("TestDriver switchlib ")),
              elsewhere.filePath("plain") + QStringLiteral(" canOpen=false"));
    const QString feedback = app.ask(QStringLiteral("feedback-url"), QStringLiteral("TestDriver feedback "));
    EXPECT_TRUE(feedback.startsWith("http")) << feedback.toStdString();
    EXPECT_TRUE(feedback.contains("ai=none")) << feedback.toStdString();
    for (const char* line : {"glass standin on", "glass other on", "glass standin off", "float on", "float off",
                             "ghost on", "ghost off", "front", "linkdialog open", "linkdialog close", "sketch"})
        app.append(QString::fromLatin1(line));
    EXPECT_TRUE(app.ask(QStringLiteral("winsize"), QStringLiteral("TestDriver winsize ")).startsWith("frame (1200.0, 800.0)"));
    app.stop();
}

TEST(DriverProbesEndToEnd, FullScreenPaletteCloseAndSketchChangeWhatTheWindowShowsAndChangeItBack)
{
    test::AppProcess app;
    seedLibrary(app);
    QDir().mkpath(app.libraryRoot() + QStringLiteral("/My Space"));
    ASSERT_TRUE(test::writeFile(app.libraryRoot() + QStringLiteral("/My Space/Meadow.png"), test::pngOf(800, 500, 0x88bb44)));
    ASSERT_TRUE(app.start({QStringLiteral("size 1440 900")}));
    const auto frame = [&] {
        return app.ask(QStringLiteral("winsize"), QStringLiteral("TestDriver winsize ")).section(u' ', 1, 2);
    };
    ASSERT_EQ(frame(), QStringLiteral("(1440.0, 900.0)"));
    // Full screen fills the screen; the same verb again brings the window back.
    app.append(QStringLiteral("fullscreen"));
    const QString full = frame();
    EXPECT_NE(full, QStringLiteral("(1440.0, 900.0)"));
    app.append(QStringLiteral("fullscreen"));
    EXPECT_TRUE(test::waitUntil([&] { return frame() == QStringLiteral("(1440.0, 900.0)"); })) << full.toStdString();

    const auto paletteOpen = [&] {
        return app.ask(QStringLiteral("palette-rows"), QStringLiteral("TestDriver palette-rows: ")).section(u' ', 0, 0);
    };
    app.append(QStringLiteral("palette-open"));
    ASSERT_TRUE(test::waitUntil([&] { return paletteOpen() == u"open=1"; }));
    app.append(QStringLiteral("palette-close"));
    EXPECT_TRUE(test::waitUntil([&] { return paletteOpen() == u"open=0"; }));
    app.append(QStringLiteral("palette-close")); // nothing open: nothing happens
    EXPECT_EQ(paletteOpen(), u"open=0");

    // "sketch" turns drawing on over the focused viewer, and off again.
    ASSERT_TRUE(test::openFullWindow(app, QStringLiteral("Meadow.png")));
    // The viewer's own line, which is not one of the driver's replies.
    const auto marks = [&] {
        const qsizetype from = app.output().size();
        app.append(QStringLiteral("viewer marks"));
        qsizetype at = -1;
        test::waitUntil([&] { return (at = app.output().indexOf(QStringLiteral("viewer marks: "), from)) >= 0; }, 5s);
        return at < 0 ? QString() : app.output().mid(at + 14).section(u'\n', 0, 0);
    };
    const QString before = marks();
    EXPECT_TRUE(before.startsWith(u"on 0")) << before.toStdString();
    app.append(QStringLiteral("sketch"));
    EXPECT_TRUE(test::waitUntil([&] { return marks().startsWith(u"on 1"); })) << marks().toStdString();
    // The toolbar is drawn through its fade: the layer dump gives the fade's opacity.
    app.append(QStringLiteral("layers"));
    app.append(QStringLiteral("mark dumped"));
    const QStringList faded = repliesUntil(app, QStringLiteral("^TestDriver layer .* filters=\\[\"opacity\"\\]"),
                                           QStringLiteral("^TestDriver mark dumped"));
    EXPECT_FALSE(faded.isEmpty()) << app.replies().filter(QStringLiteral("TestDriver layer")).join('\n').toStdString();
    app.append(QStringLiteral("sketch"));
    EXPECT_TRUE(test::waitUntil([&] { return marks().startsWith(u"on 0"); })) << marks().toStdString();
    app.stop();
}

TEST(DriverProbesEndToEnd, ABurstWritesItsFramesByIndexAndTimeAndRunsItsStepOnTheWay)
{
    test::AppProcess app;
    seedLibrary(app);
    ASSERT_TRUE(app.start());
    QTemporaryDir out;
    const QString folder = out.filePath("frames/one");
    app.append(QStringLiteral("burst 10 ") + folder + QStringLiteral(" palette-open"));
    // The step runs on the way, 50 ms or a little more after the start.
    const auto step = app.waitForReply(QStringLiteral("^TestDriver burst step palette-open at (\\d+) ms$"));
    ASSERT_TRUE(step);
    EXPECT_GE(step->section(u' ', 5, 5).toInt(), 50);
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver burst 10 in \\d+ ms$")));
    const QStringList frames = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(frames.size(), 10);
    int last = -1;
    for (int i = 0; i < 10; ++i) {
        const QRegularExpressionMatch name = QRegularExpression(QStringLiteral("^s(\\d{3})-(\\d{4,})ms\\.png$")).match(frames[i]);
        ASSERT_TRUE(name.hasMatch()) << frames[i].toStdString();
        EXPECT_EQ(name.captured(1).toInt(), i);
        EXPECT_GE(name.captured(2).toInt(), last);
        last = name.captured(2).toInt();
        EXPECT_EQ(QImage(folder + u'/' + frames[i]).size(), QSize(720, 450));
    }
    // The last frames show the palette the step opened.
    QImage first(folder + u'/' + frames.first()), latest(folder + u'/' + frames.last());
    latest.save(test::shotPath("burst-last"));
    EXPECT_NE(first, latest);

    // No frames: the folder is still made and the line says 0.
    app.append(QStringLiteral("burst 0 ") + out.filePath("none"));
    EXPECT_TRUE(app.waitForReply(QStringLiteral("^TestDriver burst 0 in \\d+ ms$")));
    EXPECT_TRUE(QDir(out.filePath("none")).exists());
    // The layer dump lists only wide views drawn through an effect or named for one.
    app.append(QStringLiteral("layers"));
    app.append(QStringLiteral("mark dumped"));
    for (const QString& line : repliesUntil(app, QStringLiteral("^TestDriver layer "), QStringLiteral("^TestDriver mark dumped")))
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^TestDriver layer *\\S+ (\\d+)x\\d+ filters=\\[.*\\] opacity=\\d\\.\\d+$"))
                        .match(line)
                        .hasMatch())
            << line.toStdString();
    app.stop();
}

TEST(DriverProbesEndToEnd, ABurstsStepGoesUpBackAndForwardOnTheWay)
{
    test::AppProcess app;
    seedLibrary(app);
    ASSERT_TRUE(app.start());
    const QString folder = app.ask(QStringLiteral("lib folder top Work"), QStringLiteral("TestDriver lib folder: "));
    const auto current = [&] {
        return app.ask(QStringLiteral("nav"), QStringLiteral("TestDriver nav: ")).section(u' ', 2, 2);
    };
    app.append(QStringLiteral("openid ") + folder);
    ASSERT_TRUE(test::waitUntil([&] { return current() == folder; })) << app.output().toStdString();
    QTemporaryDir out;
    struct Case {
        const char* step;
        QString then;
    };
    for (const Case& c : {Case{"up", QStringLiteral("(top)")}, Case{"back", folder}, Case{"forward", QStringLiteral("(top)")}}) {
        app.append(QStringLiteral("burst 3 ") + out.filePath(QString::fromLatin1(c.step)) + u' ' + QString::fromLatin1(c.step));
        ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver burst step %1 at \\d+ ms$").arg(QString::fromLatin1(c.step))))
            << c.step;
        EXPECT_TRUE(test::waitUntil([&] { return current() == c.then; })) << c.step << ' ' << current().toStdString();
    }
    app.stop();
}

TEST(DriverProbesEndToEnd, TheSearchBenchTimesEachWayOfFindingForEveryQuestion)
{
    test::AppProcess app;
    const QString space = app.libraryRoot() + QStringLiteral("/My Space");
    QDir().mkpath(space + QStringLiteral("/Reports"));
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("/Notes.txt"), "the quarterly harvest of plums\n"));
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("/Reports/Plums.txt"), "plums and more plums\n"));
    ASSERT_TRUE(app.start());
    QTemporaryDir dir;
    ASSERT_TRUE(test::writeFile(dir.filePath("questions.json"), R"(["plums", "nothing like this zqxj"])"));
    const QString out = dir.filePath("results.json");
    // Until both files are read in, the keyword search cannot find them.
    QJsonArray results;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QString reply = app.ask(QStringLiteral("searchbench ") + dir.filePath("questions.json") + u' ' + out,
                                          QStringLiteral("TestDriver searchbench: "));
            EXPECT_EQ(reply, QStringLiteral("2 questions -> ") + out);
            results = QJsonDocument::fromJson(test::readFile(out)).array();
            return results.size() == 2 && results.at(0).toObject()["words"].toArray().size() == 2;
        },
        30s));
    for (const QJsonValue& entry : results) {
        QStringList keys = entry.toObject().keys();
        keys.sort();
        EXPECT_EQ(keys, (QStringList{"hybrid", "hybridMs", "meaning", "meaningMs", "q", "words", "wordsMs"}));
        EXPECT_LE(entry["words"].toArray().size(), 30);
        EXPECT_LE(entry["meaning"].toArray().size(), 5);
        EXPECT_LE(entry["hybrid"].toArray().size(), 12);
        for (const char* ms : {"wordsMs", "meaningMs", "hybridMs"}) EXPECT_TRUE(entry[ms].isDouble()) << ms;
    }
    EXPECT_EQ(results.at(0).toObject()["q"], "plums");
    QHash<QString, QJsonObject> byTitle;
    for (const QJsonValue& hit : results.at(0).toObject()["words"].toArray()) byTitle[hit["title"].toString()] = hit.toObject();
    EXPECT_EQ(byTitle["Notes.txt"]["folder"], "");
    EXPECT_EQ(byTitle["Plums.txt"]["folder"], "Reports");
    EXPECT_EQ(byTitle["Plums.txt"]["kind"], "file");
    for (const QJsonValue& hit : results.at(0).toObject()["meaning"].toArray()) EXPECT_TRUE(hit["score"].isDouble());
    EXPECT_EQ(results.at(1).toObject()["words"].toArray(), QJsonArray());
    EXPECT_EQ(results.at(1).toObject()["hybrid"].toArray(), QJsonArray());

    // A questions file that is not an array of strings gives an empty run.
    ASSERT_TRUE(test::writeFile(dir.filePath("bad.json"), R"(["plums", 3])"));
    EXPECT_EQ(app.ask(QStringLiteral("searchbench ") + dir.filePath("bad.json") + u' ' + out, QStringLiteral("TestDriver searchbench: ")),
              QStringLiteral("0 questions -> ") + out);
    EXPECT_EQ(QJsonDocument::fromJson(test::readFile(out)).array(), QJsonArray());
    EXPECT_EQ(app.ask(QStringLiteral("searchbench ") + dir.filePath("missing.json") + u' ' + out,
                      QStringLiteral("TestDriver searchbench: ")),
              QStringLiteral("0 questions -> ") + out);
    app.stop();
}

TEST(DriverProbesEndToEnd, TheSearchBenchKeepsEachWayOfFindingToItsOwnLimit)
{
    // Forty notes that all answer the first question: more than the keyword
    // and full-text ways may list. Eight notes about dogs, among all those
    // plums, answer the second by meaning alone (no note says "puppies"):
    // more than the search by meaning may list. The stand-in embedding
    // server on 127.0.0.1 gives the library its vectors; every note is long
    // enough to be given one.
    test::AppProcess app;
    ASSERT_TRUE(test::installFakeEmbeddingServer(app, test::fakeEmbeddingServer()));
    const QString space = app.libraryRoot() + QStringLiteral("/My Space");
    QDir().mkpath(space);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(test::writeFile(space + QStringLiteral("/Orchard %1.txt").arg(i, 2, 10, QLatin1Char('0')),
                                    QByteArray("plums in the orchard, row ") + QByteArray::number(i) +
                                        ", picked before the first frost\n"));
    const QStringList dogs{"hound", "canines", "dogs", "hounds", "canine", "dog", "hound", "canines"};
    for (qsizetype i = 0; i < dogs.size(); ++i)
        ASSERT_TRUE(test::writeFile(space + QStringLiteral("/Walk %1.md").arg(i),
                                    QStringLiteral("We took the %1 along the river path, day %2.").arg(dogs[i]).arg(i).toUtf8()));
    ASSERT_TRUE(app.start());
    QTemporaryDir dir;
    ASSERT_TRUE(test::writeFile(dir.filePath("questions.json"), R"(["plums orchard", "puppies"])"));
    const QString out = dir.filePath("results.json");
    QJsonObject entry, byMeaning;
    const auto sizes = [&] {
        return QString::asprintf("words %lld meaning %lld hybrid %lld; by meaning %lld",
                                 qlonglong(entry["words"].toArray().size()), qlonglong(entry["meaning"].toArray().size()),
                                 qlonglong(entry["hybrid"].toArray().size()),
                                 qlonglong(byMeaning["meaning"].toArray().size()));
    };
    // Until every note is read in, indexed and embedded, the ways find fewer.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            app.ask(QStringLiteral("searchbench ") + dir.filePath("questions.json") + u' ' + out,
                    QStringLiteral("TestDriver searchbench: "));
            const QJsonArray results = QJsonDocument::fromJson(test::readFile(out)).array();
            entry = results.at(0).toObject();
            byMeaning = results.at(1).toObject();
            return entry["words"].toArray().size() == 30 && entry["hybrid"].toArray().size() == 12 &&
                   byMeaning["meaning"].toArray().size() == 5;
        },
        90s))
        << sizes().toStdString() << '\n'
        << app.output().toStdString();
    EXPECT_LE(entry["meaning"].toArray().size(), 5);
    QSet<QString> ids;
    for (const char* way : {"words", "meaning", "hybrid"})
        for (const QJsonValue& hit : entry[way].toArray()) {
            EXPECT_TRUE(hit["title"].toString().startsWith(u"Orchard ")) << way;
            if (QLatin1String(way) == QLatin1String("words")) ids.insert(hit["id"].toString());
        }
    EXPECT_EQ(ids.size(), 30); // thirty different notes, not one listed twice
    // Five of the eight walks, each once, each with its score, best first.
    QSet<QString> walks;
    double last = std::numeric_limits<double>::infinity();
    for (const QJsonValue& hit : byMeaning["meaning"].toArray()) {
        EXPECT_TRUE(hit["title"].toString().startsWith(u"Walk ")) << hit["title"].toString().toStdString();
        EXPECT_EQ(hit["folder"], "");
        ASSERT_TRUE(hit["score"].isDouble());
        EXPECT_LE(hit["score"].toDouble(), last);
        last = hit["score"].toDouble();
        walks.insert(hit["id"].toString());
    }
    EXPECT_EQ(walks.size(), 5);
    EXPECT_EQ(byMeaning["words"].toArray(), QJsonArray()); // no note has the word
    app.stop();
}

TEST(DriverProbesEndToEnd, ACloudLinkImportsThePathsAndReportsHowTheImportSettles)
{
    test::AppProcess app;
    seedLibrary(app);
    ASSERT_TRUE(app.start());
    QTemporaryDir outside;
    ASSERT_TRUE(test::writeFile(outside.filePath("two spaced notes.txt"), "notes\n"));
    ASSERT_TRUE(QDir().mkpath(outside.filePath("Trip")));
    ASSERT_TRUE(test::writeFile(outside.filePath("Trip/beach.png"), test::pngOf(64, 48, 0x33aa66)));
    ASSERT_TRUE(test::writeFile(outside.filePath("Trip/plan.txt"), "go\n"));
    // A run of spaces in the line is one space; two bars in a row are one.
    app.append(QStringLiteral("cloudlink top ") + outside.filePath("two spaced notes.txt").replace(u' ', QStringLiteral("  ")) +
               QStringLiteral("||") + outside.filePath("Trip"));
    const auto returned = app.waitForReply(QStringLiteral("^TestDriver cloudlink: importFiles returned at \\d+ ms$"));
    ASSERT_TRUE(returned) << app.output().toStdString();
    const auto written = app.waitForReply(QStringLiteral("^TestDriver cloudlink: 2 cards written \\(3 files\\) at \\d+ ms$"));
    ASSERT_TRUE(written) << app.replies().join('\n').toStdString();
    // The folder's files have no cards of their own on the canvas; none is only in the cloud here.
    const auto last = app.waitForReply(
        QStringLiteral("^TestDriver cloudlink: 3/3 with a picture \\(1/1 in view\\), 0 in iCloud only, at \\d+ ms$"), 40s);
    ASSERT_TRUE(last) << app.replies().join('\n').toStdString();
    const QStringList lines = app.replies().filter(QStringLiteral("TestDriver cloudlink: "));
    EXPECT_TRUE(lines.filter(QStringLiteral("first card on the canvas")).size() == 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("no picture")).isEmpty());
    app.stop();
}

TEST(DriverProbesEndToEnd, TheSetupVerbsStepThroughTheFirstRunFlow)
{
    test::AppProcess app;
    seedLibrary(app);
    ASSERT_TRUE(app.start());
    const auto step = [&](const QString& line) {
        app.append(line);
        return app.ask(QStringLiteral("onboard state"), QStringLiteral("TestDriver onboard: ")).section(u' ', 0, 1);
    };
    EXPECT_EQ(step(QStringLiteral("setup")), QStringLiteral("step=profile sheet=1"));
    EXPECT_EQ(step(QStringLiteral("setup-next")), QStringLiteral("step=use sheet=1"));
    EXPECT_EQ(step(QStringLiteral("setup-back")), QStringLiteral("step=profile sheet=1"));
    EXPECT_EQ(step(QStringLiteral("setup-go coworker")), QStringLiteral("step=coworker sheet=1"));
    EXPECT_EQ(step(QStringLiteral("setup-go looking")), QStringLiteral("step=coworker sheet=1")); // not one of the four
    EXPECT_EQ(step(QStringLiteral("setup-cmdk")), QStringLiteral("step=coworker sheet=1"));
    // The chord and the key field, as the coworker page shows them: the
    // connection line's fields by name, the problem last.
    const auto connection = [&](const QString& line) {
        app.append(line);
        const QString state =
            app.ask(QStringLiteral("onboard connection"), QStringLiteral("TestDriver onboard connection: "));
        const auto field = [&](const QString& name) {
            const qsizetype at = state.indexOf(name + u'=');
            if (at < 0) return QStringLiteral("missing");
            const QString from = state.mid(at + name.size() + 1);
            return name == u"problem" ? from : from.section(u' ', 0, 0);
        };
        return QStringList{field(QStringLiteral("chord")), field(QStringLiteral("asked")),
                           field(QStringLiteral("draft")), field(QStringLiteral("problem"))};
    };
    const struct {
        const char* line;
        QStringList after; // chord, asked, draft length, problem
    } keys[] = {
        {"onboard state", {"0", "0", "0", "none"}},
        {"setup-chord", {"1", "0", "0", "none"}},
        {"setup-chord", {"1", "0", "0", "none"}}, // once only
        {"setup-keyfield", {"1", "1", "0", "none"}},
        {"setup-keyfield bad", {"1", "1", "7", "Paste an Anthropic API key. It starts with sk-ant-."}},
    };
    for (const auto& c : keys) EXPECT_EQ(connection(QString::fromUtf8(c.line)), c.after) << c.line;
    EXPECT_EQ(step(QStringLiteral("setup-go start")), QStringLiteral("step=start sheet=1"));
    // The chord on any other step is not acknowledged: a new run starts clear.
    EXPECT_EQ(step(QStringLiteral("setup")), QStringLiteral("step=profile sheet=1"));
    EXPECT_EQ(connection(QStringLiteral("setup-chord")).first(), QStringLiteral("0"));
    EXPECT_EQ(step(QStringLiteral("setup-go start")), QStringLiteral("step=start sheet=1"));
    QTemporaryDir documents;
    ASSERT_TRUE(test::writeFile(documents.filePath("Report.pdf"), "%PDF-1.4\n"));
    app.append(QStringLiteral("setup-look ") + documents.path());
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const QString state = app.ask(QStringLiteral("onboard state"), QStringLiteral("TestDriver onboard: "));
            return state.startsWith(u"step=looking") || state.startsWith(u"step=review");
        },
        20s));
    app.stop();
}

} // namespace

namespace {

// What the picture cache holds, as the driver's "memory" line reports it.
struct PicturesHeld {
    int count = -1;
    qint64 bytes = -1;
    bool operator==(const PicturesHeld&) const = default;
};

PicturesHeld picturesHeld(test::AppProcess& app, const QString& line)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d+) pictures, (\\d+) bytes$"))
                                          .match(app.ask(line, QStringLiteral("TestDriver memory: ")));
    if (!m.hasMatch()) return {};
    return {m.captured(1).toInt(), m.captured(2).toLongLong()};
}

} // namespace

// Memory running short gives the pictures back: a warning halves what the
// picture cache holds and a critical event empties it, as the kernel's
// pressure events do in a run.
TEST(DriverProbesEndToEnd, MemoryPressureGivesThePictureCacheBack)
{
    test::AppProcess app;
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    ASSERT_TRUE(QDir().mkpath(space));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(test::writeFile(space + QStringLiteral("picture %1.png").arg(i),
                                    test::pngOf(640, 480, 0x204080u + unsigned(i) * 0x101010u)));
    ASSERT_TRUE(app.start());
    // All six cards' pictures are in, so no decoding is still under way to
    // add one: a decode that ended between an event and its reply would
    // count as a picture the event left.
    PicturesHeld before;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const PicturesHeld seen = picturesHeld(app, QStringLiteral("memory"));
            const bool settled = seen.count >= 6 && seen == before;
            before = seen;
            return settled;
        },
        60s))
        << before.count << " pictures, " << before.bytes << " bytes";
    const PicturesHeld warned = picturesHeld(app, QStringLiteral("memory warning"));
    EXPECT_GT(warned.count, 0);
    EXPECT_LE(warned.bytes, before.bytes / 2) << before.bytes;
    const PicturesHeld emptied = picturesHeld(app, QStringLiteral("memory critical"));
    EXPECT_EQ(emptied.count, 0);
    EXPECT_EQ(emptied.bytes, 0);
}
