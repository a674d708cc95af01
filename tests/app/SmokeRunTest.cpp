// The first hour of a new user, on a real X server: the application runs
// under Xvfb on a library of ordinary files and is driven through its
// command file and, where the window system must carry the input, through
// xdotool. After each step what the X server shows is compared with the
// window's own grab: a screen that was never repainted, a native window over
// the widgets or a dead process fails the run. Offscreen grabs alone cannot
// see any of these.

#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/TestSupport.h"
#include "viewers/MediaTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <utility>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

const QString testsDir = QStringLiteral(QT_TESTCASE_SOURCEDIR "/../");

// A private X server on the first free display, ended with the test.
class XServer {
public:
    XServer()
    {
        m_process.setProgram(QStringLiteral("Xvfb"));
        m_process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp")});
        m_process.start();
        if (!m_process.waitForStarted(10000)) return;
        QByteArray out;
        test::waitUntil(
            [&] {
                m_process.waitForReadyRead(100);
                out += m_process.readAllStandardOutput();
                return out.contains('\n') || m_process.state() == QProcess::NotRunning;
            },
            10s);
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (ok) m_display = u':' + QString::number(number);
    }
    ~XServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    const QString& display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

// Runs an X client on the server; its standard output, or none when it failed.
std::optional<QByteArray> runOn(const QString& display, const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
    return process.readAllStandardOutput();
}

// Where two pictures of the same window differ: the share of pixels whose
// colour is clearly not the same, and the box around them.
struct Difference {
    double share = 1;
    QRect box;
};

Difference compare(const QImage& screen, const QImage& window)
{
    if (screen.size() != window.size() || screen.isNull()) return {};
    const QImage a = screen.convertToFormat(QImage::Format_RGB32), b = window.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                                    std::abs(qBlue(ra[x]) - qBlue(rb[x]))});
            if (d > 40) {
                ++differing;
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return {double(differing) / (double(a.width()) * a.height()), box};
}

class SmokeRun : public ::testing::Test {
protected:
    // The application's main window on the X server: the widest one it shows.
    QString windowID()
    {
        if (!m_window.isEmpty()) return m_window;
        const auto ids = runOn(x.display(), QStringLiteral("xdotool"),
                               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                QString::number(app.processId())});
        if (!ids) return {};
        int widest = 0;
        for (const QByteArray& id : ids->split('\n')) {
            if (id.trimmed().isEmpty()) continue;
            const auto shape = runOn(x.display(), QStringLiteral("xdotool"),
                                     {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                                      QString::fromLatin1(id.trimmed())});
            if (!shape) continue;
            for (const QByteArray& line : shape->split('\n'))
                if (line.startsWith("WIDTH=") && line.mid(6).toInt() > widest) {
                    widest = line.mid(6).toInt();
                    m_window = QString::fromLatin1(id.trimmed());
                }
        }
        return widest > 400 ? m_window : QString();
    }

    // Waits `seconds` in the application's own loop, then until it has run
    // every line before: the driver reads its file in its own time, and the
    // X input that follows must find what those lines did.
    void pause(double seconds)
    {
        const QString tag = QStringLiteral("smoke") + QString::number(++m_marks);
        app.append(QStringLiteral("wait ") + QString::number(seconds));
        app.append(QStringLiteral("mark ") + tag);
        ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark ") + tag + u' ', 30s)) << "the driver stopped";
    }

    void xdo(const QStringList& arguments)
    {
        ASSERT_TRUE(runOn(x.display(), QStringLiteral("xdotool"), arguments)) << arguments.join(u' ').toStdString();
    }
    // Real key presses through the X server into the focused window.
    void keys(const QString& keys)
    {
        pause(0);
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowID()});
        xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), keys});
        pause(0.4);
    }
    void typed(const QString& text)
    {
        pause(0);
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowID()});
        xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
    }
    // A real click of `button` (1 left, 3 right, 4 and 5 the wheel) at a
    // point of the window.
    void click(int atX, int atY, int button = 1, int repeat = 1)
    {
        pause(0);
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), windowID(), QString::number(atX),
             QString::number(atY), QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
             QStringLiteral("--delay"), QStringLiteral("60"), QString::number(button)});
    }

    QString hit(int atX, int atY) { return test::hitAt(app, atX, atY); }
    // The views under a point of the window, innermost first.
    QString under(int atX, int atY)
    {
        return app.ask(QStringLiteral("under %1 %2").arg(atX).arg(atY), QStringLiteral("TestDriver under "));
    }
    // The first point of a grid over `area` whose views under it answer
    // `wanted`.
    std::optional<QPoint> find(const std::function<bool(const QString&)>& wanted, const QRect& area, int step)
    {
        for (int y = area.top(); y <= area.bottom(); y += step)
            for (int x = area.left(); x <= area.right(); x += step)
                if (wanted(under(x, y))) return QPoint(x, y);
        return std::nullopt;
    }
    QRectF cardFrame(const QString& nodeID)
    {
        return test::rectIn(app.ask(QStringLiteral("card-frame ") + nodeID, QStringLiteral("TestDriver card-frame: ")));
    }
    // Where a card is drawn once a glide of the camera has ended.
    QRectF settledFrame(const QString& nodeID)
    {
        QRectF last = cardFrame(nodeID), now;
        test::waitUntil([&] { return std::exchange(last, now = cardFrame(nodeID)) == now; }, 10s);
        return now;
    }
    QString coworker() { return app.ask(QStringLiteral("cwpanel"), QStringLiteral("TestDriver coworker panel: ")); }
    // The application's own menu open now and its frame in the window.
    std::pair<QString, QRect> openMenu()
    {
        const QStringList words =
            app.ask(QStringLiteral("menu-frame"), QStringLiteral("TestDriver menu-frame ")).split(u' ');
        if (words.size() < 9) return {};
        return {words[0], QRect(words[2].toInt(), words[4].toInt(), words[6].toInt(), words[8].toInt())};
    }
    // Picks `path` in the upload panel, a window of its own on the X server.
    void pickInPanel(const QString& path)
    {
        std::optional<QByteArray> panels;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                panels = runOn(x.display(), QStringLiteral("xdotool"),
                               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                QStringLiteral("Upload")});
                return panels && !panels->trimmed().isEmpty();
            },
            10s))
            << "no Upload panel";
        const QString panel = QString::fromLatin1(panels->trimmed().split('\n').last());
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), panel});
        xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), path});
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
    }
    bool canvasShown() { return hit(720, 500) == u"corbelia::CanvasScreen"; }

    // What the X server shows of the window against the window's own grab,
    // once the step has settled: stale pixels stay stale, an animation ends.
    void screenMatches(const QString& step)
    {
        ASSERT_TRUE(app.running()) << "the application died before " << step.toStdString();
        const QString shots = test::buildDir() + QStringLiteral("/shots/");
        QDir().mkpath(shots);
        Difference last;
        QImage screen, window;
        for (int attempt = 0; attempt < 6; ++attempt) {
            const QString screenPath = shots + QStringLiteral("smoke-") + step + QStringLiteral("-screen.png");
            QFile::remove(screenPath);
            ASSERT_TRUE(runOn(x.display(), QStringLiteral("import"),
                              {QStringLiteral("-window"), windowID(), QStringLiteral("png:") + screenPath}))
                << step.toStdString();
            screen = QImage(screenPath);
            const QString reply = app.ask(QStringLiteral("shot smoke-") + step + QStringLiteral("-window"),
                                          QStringLiteral("TestDriver: shot "));
            window = QImage(reply.section(u' ', 0, 0));
            const QString windowPath = shots + QStringLiteral("smoke-") + step + QStringLiteral("-window.png");
            QFile::remove(windowPath);
            QFile::copy(reply.section(u' ', 0, 0), windowPath);
            last = compare(screen, window);
            if (last.share < 0.002) return;
            pause(0.5);
        }
        ADD_FAILURE() << step.toStdString() << ": the screen is not what the window drew; "
                      << int(last.share * 1000) / 10.0 << "% of pixels differ in (" << last.box.x() << ", "
                      << last.box.y() << ", " << last.box.width() << " x " << last.box.height() << "); screen "
                      << screen.width() << " x " << screen.height() << ", window " << window.width() << " x "
                      << window.height();
    }

    std::optional<QString> id(const QString& title)
    {
        std::optional<QString> found;
        test::waitUntil([&] { return (found = test::idOf(app, title)).has_value(); }, 20s);
        return found;
    }
    // The first text a query of the library's database gives, or none when
    // it gives nothing or the database cannot be read just now.
    QString firstText(const QString& sql, const SQLite::Values& arguments)
    {
        try {
            SQLite db(app.databasePath());
            const auto rows =
                db.query<QString>(sql, arguments, [](SQLite::Statement& s) { return s.string(0); });
            return rows.empty() ? QString() : rows.front();
        } catch (const std::exception&) {
            return {};
        }
    }
    QString titleOf(const QString& nodeID)
    {
        return firstText(QStringLiteral("SELECT title FROM nodes WHERE id = ?"), {nodeID});
    }
    QString pageDoc(const QString& nodeID)
    {
        return firstText(QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"), {nodeID});
    }
    // Where the files lie on the canvas, as one text.
    QString positions()
    {
        return firstText(QStringLiteral("SELECT group_concat(x || ',' || y, ' ') FROM nodes WHERE kind = 'file'"), {});
    }
    // -1 when the database cannot be read just now.
    int liveCount(const QString& kind)
    {
        bool read = false;
        const int n = firstText(QStringLiteral("SELECT count(*) FROM nodes WHERE kind = ? AND deleted_at IS NULL"),
                                {kind})
                          .toInt(&read);
        return read ? n : -1;
    }

    XServer x;
    test::AppProcess app;
    QString m_window;
    int m_marks = 0;
};

} // namespace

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

    app.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // On X the GL driver is loaded and unloaded again before the leak check,
    // which can then neither name nor pass over what it kept; leaks are the
    // offscreen runs' to find, the screen and crashes this run's.
    app.setEnvironment(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=0"));
    app.setEnvironment(QStringLiteral("DISPLAY"), x.display());
    ASSERT_TRUE(app.start());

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
    click(1300, 160, 3);
    ASSERT_TRUE(test::waitUntil([&] { return hit(1300 + 40, 160 + 20) != u"corbelia::CanvasScreen"; }, 5s))
        << "no menu under a right click";
    screenMatches(QStringLiteral("canvas-menu"));
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(test::waitUntil([&] { return hit(1300 + 40, 160 + 20) == u"corbelia::CanvasScreen"; }, 5s));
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
    pause(0);
    xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w});
    xdo({QStringLiteral("keydown"), QStringLiteral("Control_L"), QStringLiteral("keydown"), QStringLiteral("Control_R"),
         QStringLiteral("keyup"), QStringLiteral("Control_R"), QStringLiteral("keyup"), QStringLiteral("Control_L")});
    EXPECT_TRUE(test::waitUntil([&] { return coworker().startsWith(u"body "); }, 10s))
        << "both Ctrl keys did not call up the coworker";
    pause(0.6);
    screenMatches(QStringLiteral("coworker"));
    keys(QStringLiteral("Escape"));
    EXPECT_TRUE(test::waitUntil([&] { return coworker() == u"none"; }, 10s)) << "Escape left the coworker up";
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 10s));
    app.append(QStringLiteral("selectid ") + *id(QStringLiteral("steps.md")));
    keys(QStringLiteral("alt+Return"));
    EXPECT_TRUE(test::waitUntil([&] { return hit(1300, 450) != u"corbelia::CanvasScreen"; }, 10s))
        << "the open-beside shortcut opened no pane";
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
    EXPECT_TRUE(test::waitUntil([&] { return hit(1300 + 40, 160 + 20) != u"corbelia::CanvasScreen"; }, 5s))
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
