// Sketch files: their format, the store after changes, loading, kept
// histories and several models of one item.
#include "TextLibrary.h"

#include "interface/Toasts.h"
#include "library/FileEdits.h"
#include "sketch/FileSketch.h"
#include "sketch/SketchFiles.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>

using namespace corbelia;

namespace {

// Makes a two-point diagonal stroke: x = 10 gives the points (10,1) and (14,5). Page 0 is left
// unset instead of being assigned, so strokeOn(0) also stands for a stroke that carries no page at
// all.
SketchStroke strokeOn(int page, double x = 1)
{
    SketchStroke s;
    s.points = {{x, 1}, {x + 4, 5}};
    if (page != 0) s.page = page;
    return s;
}

// The node's id must be a UUID: fileFor gives no value for other ids, and the result is
// dereferenced here without a check.
QString fileOf(const Node& node)
{
    return *SketchFiles::fileFor(test::textLibrary().dataDir(), node.id);
}

// A file that is missing or can't be opened reads as empty bytes, just like an empty one, so a
// test that depends on the file being there has to check for that itself.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the folder first, since a test may write an item's file before any store has created it. A
// failed ASSERT_TRUE returns from this function only; the calling test runs on, marked as failed.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

Node pdfNode()
{
    return test::addTextFile(QStringLiteral("drawn.pdf"), "%PDF-1.4 not really");
}

class FileSketchFiles : public ::testing::Test {
protected:
    void SetUp() override { sketch.useLibrary(test::textLibrary()); }
    // Closing comes before flushing so that a store still due from the closed model is written now
    // and doesn't run on into the next test.
    void TearDown() override
    {
        sketch.close();
        FileSketch::flushAll();
    }
    FileSketch sketch;
};

} // namespace

TEST(SketchFiles, WritesTheKeysInTheirOrderWithoutSpaces)
{
    SketchFiles::Stored stored;
    SketchStroke stroke;
    stroke.id = QUuid::fromString(QStringLiteral("0b5c3e7e-3c52-4d1e-9d3a-6f1e2b9c4a11"));
    stroke.points = {{1, 2}, {3.5, 4, 0.25}};
    stored.strokes = {stroke};
    // The fraction .125 is exactly an eighth, so the double holds it without rounding and the
    // expected text can be compared byte for byte.
    stored.base = 1700000000.125;
    // The whole text is compared, which fixes the order of keys as well as their values. The id
    // goes in with small letters and comes out in capitals, and the pen, colour, size, opacity and
    // zoom are a new stroke's defaults. A point keeps its own length, two numbers or three.
    EXPECT_EQ(*SketchFiles::encode(stored),
              QByteArray(R"({"v":1,"strokes":[{"id":"0B5C3E7E-3C52-4D1E-9D3A-6F1E2B9C4A11","pen":"pen","color":"#111111",)"
                         R"("size":6,"opacity":1,"zoom":1,"points":[[1,2],[3.5,4,0.25]]}],"notes":[],"base":1700000000.125})"));

    // Optional values only when present; notes with every key.
    stroke.shape = Ink::Shape{true, std::nullopt, 30};
    stroke.erase = true;
    stroke.page = 3;
    SketchNote note;
    note.id = QStringLiteral("N1");
    note.page = 2;
    note.x = 4;
    note.y = 5.5;
    note.text = QStringLiteral("hi \"there\"");
    const SketchFiles::Stored full{{stroke}, {note}, std::nullopt};
    const QByteArray bytes = *SketchFiles::encode(full);
    // The shape's middle value is unset and leaves no key between its neighbours. The closing
    // brace in the expected text makes page the stroke's last key.
    EXPECT_TRUE(bytes.contains(R"("shape":{"simulatePressure":true,"nibAngle":30},"erase":true,"page":3})"));
    // The note's size and color were not set above, so 16 and #111111 here are its defaults.
    EXPECT_TRUE(bytes.contains(R"({"id":"N1","page":2,"x":4,"y":5.5,"size":16,"color":"#111111","text":"hi \"there\""})"));
    EXPECT_FALSE(bytes.contains("base"));
    EXPECT_EQ(SketchFiles::decode(bytes), full) << "what is written reads back the same";
}

TEST(SketchFiles, ReadsOnlyWhatIsWholeAndOfVersionOne)
{
    struct Case {
        const char* name;
        QByteArray json;
        bool reads;
    };
    // This stroke has no id on purpose: it must still be read, and the check after the table looks
    // at the id it is given.
    const QByteArray stroke = R"({"pen":"pen","color":"#111111","size":6,"opacity":1,"zoom":1,"points":[[1,2],[3,4]]})";
    const QList<Case> cases{
        {"version 1", "{\"v\":1,\"strokes\":[" + stroke + "],\"notes\":[]}", true},
        {"keys in any order, unknown keys", "{\"notes\":[],\"extra\":5,\"strokes\":[" + stroke + "],\"v\":1}", true},
        {"version 2", "{\"v\":2,\"strokes\":[" + stroke + "],\"notes\":[]}", false},
        {"no version", "{\"strokes\":[],\"notes\":[]}", false},
        {"unknown pen", R"({"v":1,"strokes":[{"pen":"crayon","color":"#1","size":6,"opacity":1,"zoom":1,"points":[]}],"notes":[]})", false},
        {"stroke without size", R"({"v":1,"strokes":[{"pen":"pen","color":"#1","opacity":1,"zoom":1,"points":[]}],"notes":[]})", false},
        {"note without text", R"({"v":1,"strokes":[],"notes":[{"id":"a","page":0,"x":1,"y":1,"size":3,"color":"#1"}]})", false},
        {"torn", "{\"v\":1,\"strokes\":[" + stroke.left(20), false},
        {"empty", "", false},
        {"not an object", "[1,2]", false},
    };
    // Each row is checked with EXPECT, so one wrong row doesn't hide the others, and the name says
    // which row failed. In the torn row, left(20) ends the text right after the key "color",
    // before its value.
    for (const Case& c : cases) EXPECT_EQ(SketchFiles::decode(c.json).has_value(), c.reads) << c.name;

    const std::optional<SketchFiles::Stored> read = SketchFiles::decode("{\"v\":1,\"strokes\":[" + stroke + "],\"notes\":[]}");
    EXPECT_FALSE(read->strokes[0].id.isNull()) << "a stroke without an id gets one";
    EXPECT_EQ(read->base, std::nullopt);

    SketchFiles::Stored infinite;
    infinite.strokes = {strokeOn(0)};
    // JSON has no way to write NaN. A single such coordinate makes encode give no value for the
    // whole drawing, instead of leaving out the point or the stroke.
    infinite.strokes[0].points[1][0] = std::nan("");
    EXPECT_EQ(SketchFiles::encode(infinite), std::nullopt);
}

TEST(SketchFiles, NamesFilesOnlyAfterUUIDs)
{
    const QString data = QStringLiteral("/lib/.corbelia");
    EXPECT_EQ(SketchFiles::fileFor(data, QStringLiteral("0b5c3e7e-3c52-4d1e-9d3a-6f1e2b9c4a11")),
              QStringLiteral("/lib/.corbelia/sketches/0B5C3E7E-3C52-4D1E-9D3A-6F1E2B9C4A11.json"));
    // Both spellings of one UUID must lead to one file; otherwise an item's drawings could be
    // split in two where file names are case-sensitive.
    EXPECT_EQ(SketchFiles::fileFor(data, QStringLiteral("0B5C3E7E-3C52-4D1E-9D3A-6F1E2B9C4A11")),
              SketchFiles::fileFor(data, QStringLiteral("0b5c3e7e-3c52-4d1e-9d3a-6f1e2b9c4a11")));
    // The id becomes part of a path, so the whole string has to be a UUID. One row is a digit
    // short, and the line breaks before and after catch a pattern that matches only a line within
    // the string, or that lets its end anchor stand before a final line break.
    for (const char* id : {"../../etc/passwd", "", "0b5c3e7e-3c52-4d1e-9d3a-6f1e2b9c4a1", "a/b", "0b5c3e7e-3c52-4d1e-9d3a-6f1e2b9c4a11/x",
                           "0b5c3e7e-3c52-4d1e-9d3a-6f1e2b9c4a11\n", "\n0b5c3e7e-3c52-4d1e-9d3a-6f1e2b9c4a11"})
        EXPECT_EQ(SketchFiles::fileFor(data, QString::fromLatin1(id)), std::nullopt) << id;
}

TEST_F(FileSketchFiles, AStrokeIsStoredAfterAPauseAndClearingDeletesTheFile)
{
    const Node node = pdfNode();
    sketch.load(node);
    sketch.add(strokeOn(0));
    EXPECT_FALSE(QFile::exists(fileOf(node))) << "stores wait 0.4 s after the last change";
    // Waits instead of calling flushAll, so that the delayed store itself is tested.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(fileOf(node)); }));
    const QJsonObject stored = QJsonDocument::fromJson(readAll(fileOf(node))).object();
    EXPECT_EQ(stored.value(u"v").toInt(), 1);
    EXPECT_EQ(stored.value(u"strokes").toArray().size(), 1);
    // The base is the modification time of the item's own file, not of the sketch file. Near 1.7e9
    // neighbouring doubles lie about 2.4e-7 apart, so 1e-6 allows a few steps of rounding.
    const double modified = FileEdits::modificationTime(*test::textLibrary().url(node));
    EXPECT_NEAR(stored.value(u"base").toDouble(), modified, 1e-6);

    sketch.clearDrawing();
    EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(fileOf(node)); }));

    // A note of spaces alone is not stored: with only such notes, no file.
    sketch.addNote(0, 5, 5, 14, QStringLiteral("#111111"));
    // A new note is the one being edited, so editingNote has a value to dereference here.
    sketch.updateNote(*sketch.editingNote(), QStringLiteral("   "), std::nullopt, std::nullopt);
    FileSketch::flushAll();
    EXPECT_FALSE(QFile::exists(fileOf(node)));
}

TEST_F(FileSketchFiles, DrawingsComeBackWhenTheItemIsOpenedAgain)
{
    const Node node = pdfNode();
    sketch.load(node);
    for (int i = 0; i < 3; ++i) sketch.add(strokeOn(1, i * 10));
    // The first model is closed and flushed before the next one opens, so the drawings can't
    // simply be taken over from a model that is still open.
    sketch.close();
    FileSketch::flushAll();

    FileSketch reopened;
    reopened.useLibrary(test::textLibrary());
    reopened.load(node);
    EXPECT_EQ(reopened.strokes().size(), 3);
    EXPECT_EQ(reopened.past().size(), 3) << "the kept history comes back while the application runs";
    reopened.undo();
    EXPECT_EQ(reopened.strokes().size(), 2);
    reopened.close();

    // Drawings changed on disk in between get no stale history.
    FileSketch::flushAll();
    // Written only after the flush above: a store still waiting from the undo could otherwise
    // replace these bytes. The file now holds one stroke that the kept history knows nothing of,
    // so the history must be dropped with the old strokes.
    SketchFiles::Stored other{{strokeOn(0, 50)}, {}, std::nullopt};
    writeAll(fileOf(node), *SketchFiles::encode(other));
    FileSketch third;
    third.useLibrary(test::textLibrary());
    third.load(node);
    EXPECT_EQ(third.strokes().size(), 1);
    EXPECT_TRUE(third.past().isEmpty());
    third.close();
}

TEST_F(FileSketchFiles, AnUnreadableFileStaysUntilThePersonDraws)
{
    // Two ways of being unreadable: whole JSON of another version, and JSON cut off in the middle.
    for (const QByteArray& bytes : {QByteArray(R"({"v":2,"strokes":[],"notes":[],"future":true})"), QByteArray("{\"v\":1,\"str")}) {
        const Node node = pdfNode();
        writeAll(fileOf(node), bytes);
        sketch.load(node);
        EXPECT_TRUE(sketch.strokes().isEmpty());
        sketch.close();
        FileSketch::flushAll();
        EXPECT_EQ(readAll(fileOf(node)), bytes) << "opening and leaving keeps the file";

        // A second viewer of the item (a card beside the viewer) takes the
        // drawings from the first and leaves the file as it was too.
        sketch.load(node);
        {
            FileSketch beside;
            beside.useLibrary(test::textLibrary());
            beside.load(node);
            beside.close();
        }
        FileSketch::flushAll();
        EXPECT_EQ(readAll(fileOf(node)), bytes) << "leaving a second viewer keeps the file";
        sketch.close();

        sketch.load(node);
        sketch.add(strokeOn(0));
        FileSketch::flushAll();
        EXPECT_TRUE(SketchFiles::decode(readAll(fileOf(node))).has_value()) << "drawing replaces it";
        sketch.close();
        FileSketch::flushAll();
        QFile::remove(fileOf(node));
    }

    // Drawn in one viewer and undone in the other: the stroke drawn over the
    // unreadable file is gone for good, not brought back by the next opening.
    const Node node = pdfNode();
    const QByteArray bytes(R"({"v":2,"strokes":[]})");
    writeAll(fileOf(node), bytes);
    sketch.load(node);
    FileSketch beside;
    beside.useLibrary(test::textLibrary());
    beside.load(node);
    sketch.add(strokeOn(0));
    // With the first viewer closed, the second is the only one left holding the drawings, and its
    // undo has to take back a step made in the other.
    sketch.close();
    FileSketch::flushAll();
    // Makes sure the stroke really replaced the unreadable bytes; only then does the missing file
    // at the end show that the undo was stored.
    ASSERT_TRUE(SketchFiles::decode(readAll(fileOf(node))).has_value());
    beside.undo();
    EXPECT_TRUE(beside.strokes().isEmpty());
    beside.close();
    FileSketch::flushAll();
    EXPECT_FALSE(QFile::exists(fileOf(node))) << "the undone stroke is not stored";
}

TEST_F(FileSketchFiles, ALargeFileIsReadInTheBackgroundUnderWhatIsDrawnMeanwhile)
{
    const Node node = pdfNode();
    SketchFiles::Stored big;
    SketchStroke long_ = strokeOn(0);
    for (int i = 0; i < 20000; ++i) long_.points.append({double(i % 500), double(i / 500)});
    big.strokes = {long_};
    const QByteArray bytes = *SketchFiles::encode(big);
    // Twenty thousand points take about 8.5 bytes each, some 170,000 in all. The check keeps the
    // file at 128 KiB or more if the format gets shorter, since the test needs a load that is
    // still running when load returns.
    ASSERT_GE(bytes.size(), 131072);
    writeAll(fileOf(node), bytes);

    sketch.load(node);
    // Nothing may run the event loop between load and these two checks, or the result could
    // already have arrived.
    EXPECT_TRUE(sketch.loading());
    EXPECT_TRUE(sketch.strokes().isEmpty());
    const SketchStroke drawn = strokeOn(0, 70);
    sketch.add(drawn);
    ASSERT_TRUE(test::waitUntil([&] { return !sketch.loading(); }));
    ASSERT_EQ(sketch.strokes().size(), 2);
    EXPECT_EQ(sketch.strokes()[0].id, long_.id);
    EXPECT_EQ(sketch.strokes()[1].id, drawn.id) << "what was drawn meanwhile lies on top";
    sketch.undo();
    EXPECT_EQ(sketch.strokes().size(), 1) << "undo never loses the stored drawings";
    sketch.redo();
    FileSketch::flushAll();
    EXPECT_EQ(SketchFiles::decode(readAll(fileOf(node)))->strokes.size(), 2);

    // A load overtaken by another drops its result.
    const Node other = pdfNode();
    sketch.close();
    sketch.load(node);
    // Either state is fine at this moment, as long as strokes don't show while the model still
    // says it is loading.
    EXPECT_TRUE(sketch.strokes().isEmpty() || !sketch.loading());
    sketch.load(other);
    FileSketch::flushAll();
    // Runs the event loop for a while so that a late result of the overtaken load has its chance
    // to arrive and do harm.
    QTest::qWait(50);
    EXPECT_TRUE(sketch.strokes().isEmpty());
}

TEST_F(FileSketchFiles, TwoModelsOfOneItemStayLevel)
{
    const Node node = pdfNode();
    sketch.load(node);
    sketch.add(strokeOn(0));
    FileSketch second;
    second.useLibrary(test::textLibrary());
    second.load(node);
    EXPECT_EQ(second.strokes(), sketch.strokes()) << "taken from the first without reading the file";
    second.add(strokeOn(3));
    EXPECT_EQ(sketch.strokes().size(), 2);
    EXPECT_EQ(sketch.past().size(), second.past().size());
    // Names the pages of the latest change alone: page 3 from the second model, without page 0
    // from the stroke before it.
    EXPECT_EQ(sketch.changedPages(), (QSet<int>{3}));
    second.close();
}

TEST_F(FileSketchFiles, HistoryAndTouchedPages)
{
    const Node node = pdfNode();
    sketch.load(node);
    // One step more than is kept: the first falls off the end of the history, so 200 undos leave
    // its stroke standing and another finds nothing to take back.
    for (int i = 0; i < 201; ++i) sketch.add(strokeOn(3, i));
    EXPECT_EQ(sketch.past().size(), FileSketch::stepsKept);
    for (int i = 0; i < 200; ++i) sketch.undo();
    EXPECT_EQ(sketch.strokes().size(), 1);
    sketch.undo();
    EXPECT_EQ(sketch.strokes().size(), 1) << "the 201st undo does nothing";
    EXPECT_EQ(sketch.changedPages(), (QSet<int>{3}));
    sketch.add(strokeOn(0));
    EXPECT_TRUE(sketch.future().isEmpty());
    EXPECT_EQ(sketch.changedPages(), (QSet<int>{0})) << "a stroke without a page is on page 0";
    // With nothing to redo at this point, the true result shows that false asks for an undo and
    // that the return value tells whether a step was taken.
    EXPECT_TRUE(sketch.undoOrRedo(false));
    sketch.clearDrawing();
    sketch.reset();
    EXPECT_FALSE(sketch.undoOrRedo(true));
}

TEST_F(FileSketchFiles, AFailedStoreIsReportedAndTheOldFileStays)
{
    const Node node = pdfNode();
    sketch.load(node);
    sketch.add(strokeOn(0));
    FileSketch::flushAll();
    const QByteArray before = readAll(fileOf(node));
    // Without a first store on disk, the comparison at the end would hold between two empty reads
    // and prove nothing.
    ASSERT_FALSE(before.isEmpty());
    // Clears earlier messages, so the one waited for below can only come from this failed store.
    Toasts::shared().resetForTesting();
    SketchStroke broken = strokeOn(0);
    broken.points[0][1] = std::numeric_limits<double>::infinity();
    sketch.add(broken);
    FileSketch::flushAll();
    ASSERT_TRUE(test::waitUntil([] { return Toasts::shared().latest() != nullptr; }));
    EXPECT_EQ(Toasts::shared().latest()->title, QStringLiteral("Couldn’t store your drawings"));
    EXPECT_EQ(readAll(fileOf(node)), before);
}

// Drawings handed to the queue as the application quits (a viewer closed
// by the quit itself) are written before the application object goes, not
// left to a worker that runs on while the process tears down the tables it
// counts its writes in. The child run leaves a large drawing queued as its
// test ends and says, as the application goes, whether it is on disk whole.
TEST(SketchFilesAtQuit, DrawingsQueuedAsTheApplicationGoesAreWrittenWhole)
{
    constexpr int drawn = 20000;
    // The same test runs twice: the parent starts the program again with this variable set, and
    // the child takes this branch and returns early.
    if (qEnvironmentVariableIsSet("CORBELIA_SKETCH_QUIT_CHILD")) {
        const Node node = pdfNode();
        const QString file = fileOf(node);
        FileSketch sketch;
        sketch.useLibrary(test::textLibrary());
        sketch.load(node);
        QList<SketchStroke> strokes;
        for (int i = 0; i < drawn; ++i) {
            SketchStroke stroke = strokeOn(1, i);
            // Adds 40 points to the stroke's own two: 20,000 strokes of 42 points make 840,000, so
            // that the write is still under way or waiting when the test ends.
            for (int p = 0; p < 40; ++p) stroke.points.append({i + p * 0.5, p * 0.25});
            strokes.append(stroke);
        }
        sketch.add(strokes);
        // The signal comes from the QObject destructor, after the application's own destructor has
        // run, so this looks as late as it can. By then the test's locals are gone, which is why
        // the path is captured by value.
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [file] {
            const std::optional<SketchFiles::Stored> stored = SketchFiles::decode(readAll(file));
            // -1 tells a missing or torn file from a whole one with no strokes.
            const qsizetype count = stored ? stored->strokes.size() : -1;
            std::printf("strokes on disk as the application went: %lld\n", static_cast<long long>(count));
            std::fflush(stdout);
        });
        // No flushAll follows here: the drawing has to be left in the queue for the quit to deal
        // with.
        sketch.close();
        return;
    }
    const test::ChildRun run = test::runAgainInAChild("CORBELIA_SKETCH_QUIT_CHILD", QStringLiteral("1"));
    ASSERT_TRUE(run.ended) << "the run did not end";
    EXPECT_TRUE(run.passed) << run.said.toStdString();
    // The child's test has already ended when the application goes, so its pass says nothing about
    // the file; only the printed count does.
    EXPECT_TRUE(run.said.contains(QStringLiteral("strokes on disk as the application went: %1").arg(drawn)))
        << run.said.toStdString();
}
