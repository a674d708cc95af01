#pragma once

// The smoke runs' stage: a private X server, the real application on it,
// steered through its command file and through real X input (xdotool), and
// the comparison of what the server shows with the window's own grab after
// each step.

#include "ScreenDifference.h"
#include "XServer.h"
#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/PainterWarnings.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace corbelia::smoke {

using namespace std::chrono_literals;

inline const QString testsDir = test::sourcePath(u"tests/");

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
        // A dead application is reported by the step that finds it so.
        if (!app.running()) return;
        const QString tag = QStringLiteral("smoke") + QString::number(++m_marks);
        app.append(QStringLiteral("wait ") + QString::number(seconds));
        app.append(QStringLiteral("mark ") + tag);
        ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark ") + tag + u' ', 30s)) << "the driver stopped";
    }

    void xdo(const QStringList& arguments)
    {
        if (!app.running()) return;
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

    // A real press of the left button at one point of the window, moved
    // through `through` and let go at the last of them.
    void drag(const QList<QPoint>& through)
    {
        pause(0);
        const QString w = windowID();
        QStringList line;
        for (qsizetype i = 0; i < through.size(); ++i) {
            line << QStringLiteral("mousemove") << QStringLiteral("--window") << w << QString::number(through[i].x())
                 << QString::number(through[i].y()) << QStringLiteral("sleep") << QStringLiteral("0.05");
            if (i == 0) line << QStringLiteral("mousedown") << QStringLiteral("1");
        }
        line << QStringLiteral("mouseup") << QStringLiteral("1");
        xdo(line);
    }
    // Both Ctrl keys, pressed together on the real keyboard, call up the
    // coworker.
    void bothCtrlKeys()
    {
        pause(0);
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowID()});
        xdo({QStringLiteral("keydown"), QStringLiteral("Control_L"), QStringLiteral("keydown"),
             QStringLiteral("Control_R"), QStringLiteral("keyup"), QStringLiteral("Control_R"),
             QStringLiteral("keyup"), QStringLiteral("Control_L")});
    }

    // Starts the application on the X server, with `asanOptions` after the
    // run's own; false when it did not start.
    bool launch(const QString& asanOptions = {})
    {
        if (x.display().isEmpty()) return false;
        app.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // On X the GL driver is loaded and unloaded again before the leak
        // check, which can then neither name nor pass over what it kept;
        // leaks are the offscreen runs' to find, the screen and crashes this
        // run's.
        app.setEnvironment(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=0") + asanOptions);
        app.setEnvironment(QStringLiteral("DISPLAY"), x.display());
        return app.start();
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
        noPainterWarnings(step);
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

    // Qt's painter warnings, and a symbol asked for that the table lacks,
    // are faults in our drawing, never noise: each kind is named with the
    // step after which it first showed in the log.
    void noPainterWarnings(const QString& step)
    {
        const QString output = app.output();
        const QStringList fresh = output.mid(m_warningsRead).split(u'\n');
        m_warningsRead = output.size();
        QStringList warned;
        for (const QString& line : fresh)
            if (test::isPainterWarning(line) || test::isMissingSymbol(line)) warned << line;
        if (!warned.isEmpty())
            ADD_FAILURE() << step.toStdString() << ": the log warned " << warned.size() << " times, first as \""
                          << warned.first().toStdString() << "\", last as \"" << warned.last().toStdString() << '"';
    }
    // Every run ends with its process judged and its last warnings read.
    void TearDown() override
    {
        app.stop();
        noPainterWarnings(QStringLiteral("the quit"));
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
    qsizetype m_warningsRead = 0; // how much of the log was looked through for painter warnings
};

} // namespace corbelia::smoke
