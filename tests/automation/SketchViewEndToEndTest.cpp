// Drawing on a PDF and on a picture in the real program with pointer input:
// the strokes survive a relaunch, go into the file and come out of it again
// with Undo; notes are typed with the driver's keys.
#include "support/AppQueries.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the viewer's drawing model says of itself, once it says `wanted`.
bool marksSay(test::AppProcess& app, const QString& wanted)
{
    return test::waitUntil(
        [&] {
            const qsizetype before = app.output().size();
            app.append(QStringLiteral("viewer marks"));
            return test::waitUntil([&] { return app.output().indexOf(QStringLiteral("viewer marks:"), before) >= 0; },
                                   std::chrono::seconds(5)) &&
                   app.output().mid(before).contains(wanted);
        },
        std::chrono::seconds(20));
}

QImage shot(test::AppProcess& app, const QString& name)
{
    const QString path =
        app.ask(QStringLiteral("shot ") + name, QStringLiteral("TestDriver: shot ")).section(u' ', 0, 0);
    QImage image;
    test::waitUntil([&] { return !(image = QImage(path)).isNull(); });
    const QString kept = test::buildDir() + QStringLiteral("/shots/") + name + QStringLiteral(".png");
    QDir().mkpath(QFileInfo(kept).path());
    QFile::remove(kept);
    QFile::copy(path, kept);
    return image;
}

// Dark pixels along the line the stroke was dragged.
int inkAlong(const QImage& image, int y, int x1, int x2)
{
    int dark = 0;
    for (int x = x1; x <= x2; x += 4)
        for (int dy = -2; dy <= 2; ++dy) dark += qGray(image.pixel(x, y + dy)) < 90;
    return dark;
}

void drawAndRelaunch(test::AppProcess& app, const QString& title, const QString& state)
{
    ASSERT_TRUE(test::openFullWindow(app, title)) << title.toStdString();
    app.append(QStringLiteral("viewer sketch"));
    app.append(QStringLiteral("viewer tool pen"));
    ASSERT_TRUE(marksSay(app, QStringLiteral("on 1, strokes 0")));
    const QImage before = shot(app, QStringLiteral("sketch-") + state + QStringLiteral("-before"));
    app.append(QStringLiteral("drag 620 460 820 460"));
    ASSERT_TRUE(marksSay(app, QStringLiteral("strokes 1")));
    const QImage drawn = shot(app, QStringLiteral("sketch-") + state + QStringLiteral("-drawn"));
    EXPECT_GT(inkAlong(drawn, 460, 640, 800), inkAlong(before, 460, 640, 800) + 40) << "the stroke shows where it was drawn";

    // Stored within half a second; still there after the program comes back.
    const QString sketches = app.libraryRoot() + QStringLiteral("/.corbelia/sketches");
    ASSERT_TRUE(test::waitUntil([&] { return !QDir(sketches).entryList({QStringLiteral("*.json")}).isEmpty(); }));
    app.stop();
    // The new run starts on a fresh command file, not the old one's drawing.
    QFile::resize(app.commandFile(), 0);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(test::openFullWindow(app, title));
    ASSERT_TRUE(marksSay(app, QStringLiteral("on 0, strokes 1")));
    const QImage again = shot(app, QStringLiteral("sketch-") + state + QStringLiteral("-relaunched"));
    EXPECT_GT(inkAlong(again, 460, 640, 800), inkAlong(before, 460, 640, 800) + 40);
}

// Saves the drawing into the file through the driver, checks what went in
// with `wentIn`, then takes the write back with the application's Undo: the
// file's bytes return, and so do the drawings, which can no longer be
// written twice by Redo.
void saveAndUndo(test::AppProcess& app, const QString& path, const QString& state,
                 const std::function<void(const QByteArray&)>& wentIn)
{
    const QByteArray original = bytesOf(path);
    app.append(QStringLiteral("viewer save"));
    ASSERT_TRUE(marksSay(app, QStringLiteral("strokes 0, notes 0, undo 0, redo 0, status Saved")));
    const QByteArray saved = bytesOf(path);
    EXPECT_NE(saved, original);
    wentIn(saved);
    const QImage inFile = shot(app, QStringLiteral("sketch-") + state + QStringLiteral("-saved"));
    EXPECT_GT(inkAlong(inFile, 460, 640, 800), 40) << "the file itself shows the stroke";

    app.append(QStringLiteral("do undo"));
    ASSERT_TRUE(test::waitUntil([&] { return bytesOf(path) == original; }, std::chrono::seconds(20)));
    ASSERT_TRUE(marksSay(app, QStringLiteral("strokes 1, notes 0, undo 1, redo 0, status Unsaved")));
    EXPECT_TRUE(marksSay(app, QStringLiteral(", redo 0)")));
    const QImage undone = shot(app, QStringLiteral("sketch-") + state + QStringLiteral("-save-undone"));
    EXPECT_GT(inkAlong(undone, 460, 640, 800), 40) << "the stroke is a drawing again";
}

// The notes' texts in the library's one sketch file, in order.
QStringList storedNotes(const test::AppProcess& app)
{
    const QDir sketches(app.libraryRoot() + QStringLiteral("/.corbelia/sketches"));
    const QStringList files = sketches.entryList({QStringLiteral("*.json")});
    if (files.size() != 1) return {QStringLiteral("(%1 files)").arg(files.size())};
    QFile file(sketches.filePath(files.front()));
    if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("(unreadable)")};
    QStringList texts;
    for (const QJsonValue& note : QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("notes")).toArray())
        texts.append(note.toObject().value(QStringLiteral("text")).toString());
    return texts;
}

// A white picture, "board.png", in the library's first space.
bool writeBoard(test::AppProcess& app)
{
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    QDir().mkpath(space);
    QImage white(1200, 900, QImage::Format_RGB32);
    white.fill(Qt::white);
    return white.save(space + QStringLiteral("board.png"));
}

} // namespace

TEST(SketchViewEndToEnd, StrokesOnAPDFSurviveARelaunchAndGoIntoTheFileAndOutWithUndo)
{
    test::AppProcess app;
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    QDir().mkpath(space);
    const QString pdf = space + QStringLiteral("text.pdf");
    ASSERT_TRUE(QFile::copy(test::sourcePath(u"tests/viewers/fixtures/text.pdf"), pdf));
    const QByteArray original = bytesOf(pdf);
    ASSERT_TRUE(app.start());
    drawAndRelaunch(app, QStringLiteral("text.pdf"), QStringLiteral("pdf"));

    saveAndUndo(app, pdf, QStringLiteral("pdf"), [&](const QByteArray& saved) {
        EXPECT_TRUE(saved.contains("corbelia-ink-")) << "the stroke went in as the file's own stamp";
    });
    EXPECT_EQ(bytesOf(pdf), original);
    app.stop();
}

TEST(SketchViewEndToEnd, StrokesOnAPictureSurviveARelaunchAndGoIntoTheFileAndOutWithUndo)
{
    test::AppProcess app;
    ASSERT_TRUE(writeBoard(app));
    const QString board = app.libraryRoot() + QStringLiteral("/My Space/board.png");
    const QByteArray original = bytesOf(board);
    ASSERT_TRUE(app.start());
    drawAndRelaunch(app, QStringLiteral("board.png"), QStringLiteral("picture"));
    saveAndUndo(app, board, QStringLiteral("picture"), [](const QByteArray& saved) {
        // The white board now holds the stroke in its own pixels, still a PNG
        // of its size.
        const QImage picture = QImage::fromData(saved, "png");
        ASSERT_EQ(picture.size(), QSize(1200, 900));
        int dark = 0;
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2) dark += qGray(picture.pixel(x, y)) < 90;
        EXPECT_GT(dark, 100);
    });
    EXPECT_EQ(bytesOf(board), original);
    app.stop();
}

TEST(SketchViewEndToEnd, NotesAreTypedFinishedByAPressElsewhereAndTakenOutByBackspaceWhenEmpty)
{
    test::AppProcess app;
    ASSERT_TRUE(writeBoard(app));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(test::openFullWindow(app, QStringLiteral("board.png")));
    app.append(QStringLiteral("viewer sketch"));
    ASSERT_TRUE(marksSay(app, QStringLiteral("on 1, strokes 0, notes 0")));

    // T takes up the text tool; a click places a note and the keys go into it.
    app.append(QStringLiteral("key 17"));
    app.append(QStringLiteral("click 560 420"));
    ASSERT_TRUE(marksSay(app, QStringLiteral("notes 1")));
    app.append(QStringLiteral("type Hello"));
    app.append(QStringLiteral("key 36"));
    app.append(QStringLiteral("key 36"));
    shot(app, QStringLiteral("sketch-note-typing"));
    // A press elsewhere only finishes the note: the text tool makes no second one.
    app.append(QStringLiteral("click 820 620"));
    ASSERT_TRUE(marksSay(app, QStringLiteral("notes 1, undo 1")));
    EXPECT_TRUE(test::waitUntil([&] { return storedNotes(app) == QStringList{QStringLiteral("Hello")}; }))
        << "the line breaks typed last are no part of the note: " << storedNotes(app).join(u'|').toStdString();
    shot(app, QStringLiteral("sketch-note-finished"));

    // The next press makes a note; Backspace while it is empty takes it out
    // at once and leaves no step to undo.
    app.append(QStringLiteral("click 820 620"));
    ASSERT_TRUE(marksSay(app, QStringLiteral("notes 2")));
    app.append(QStringLiteral("key 51"));
    ASSERT_TRUE(marksSay(app, QStringLiteral("notes 1, undo 1, redo 0")));
    // The keys are the drawing's again: Escape leaves drawing.
    app.append(QStringLiteral("key 53"));
    ASSERT_TRUE(marksSay(app, QStringLiteral("on 0, strokes 0, notes 1")));
    EXPECT_EQ(storedNotes(app), QStringList{QStringLiteral("Hello")});
    app.stop();
}

TEST(SketchViewEndToEnd, ShiftDrawsAStraightLineAndEachPaintCanBeTimed)
{
    test::AppProcess app;
    app.setEnvironment(QStringLiteral("CORBELIA_INKTIME"), QStringLiteral("1"));
    ASSERT_TRUE(writeBoard(app));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(test::openFullWindow(app, QStringLiteral("board.png")));
    app.append(QStringLiteral("viewer sketch"));
    app.append(QStringLiteral("viewer tool pen"));
    ASSERT_TRUE(marksSay(app, QStringLiteral("on 1, strokes 0")));
    // A shaky hand with Shift held: the line runs level from the press.
    app.append(QStringLiteral("down 600 430"));
    for (int i = 1; i <= 12; ++i)
        app.append(QStringLiteral("move %1 %2 shift").arg(600 + 20 * i).arg(430 + (i % 2 ? 4 : -3)));
    app.append(QStringLiteral("up 840 436 shift"));
    ASSERT_TRUE(marksSay(app, QStringLiteral("strokes 1")));
    const QImage drawn = shot(app, QStringLiteral("sketch-straight-driven"));
    EXPECT_GT(inkAlong(drawn, 430, 620, 820), 40) << "the line shows level with the press";
    EXPECT_LT(inkAlong(drawn, 439, 620, 820) + inkAlong(drawn, 423, 620, 820), inkAlong(drawn, 430, 620, 820));

    // Stored straight: every point level with the first.
    const QString sketches = app.libraryRoot() + QStringLiteral("/.corbelia/sketches");
    QStringList files;
    ASSERT_TRUE(test::waitUntil([&] {
        files = QDir(sketches).entryList({QStringLiteral("*.json")});
        return !files.isEmpty();
    }));
    const QJsonObject stored = QJsonDocument::fromJson(bytesOf(sketches + u'/' + files.front())).object();
    const QJsonArray points = stored.value(u"strokes").toArray().at(0).toObject().value(u"points").toArray();
    ASSERT_GT(points.size(), 20) << "resampled every 3 units or so";
    const double level = points.at(0).toArray().at(1).toDouble();
    for (const QJsonValue& point : points) EXPECT_NEAR(point.toArray().at(1).toDouble(), level, 1e-6);

    // Each paint of a picture said how long it took.
    const QRegularExpression paint(QStringLiteral("INKPAINT (live|glow|ink) \\d+ ms strokes \\d+ pts \\d+"));
    EXPECT_TRUE(paint.match(app.output()).hasMatch()) << app.output().right(2000).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("INKPAINT live \\d+ ms strokes 0 pts [1-9]")).match(app.output()).hasMatch());
    app.stop();
}
