/*
 * Follows drawings from a sketch over a picture into the picture's own pixels, or into a separate
 * download. A save first writes the file, then takes the written marks out of the sketch and its
 * stored file, and reports saved only after that, so several tests look at the state in between.
 * Success is read from one pixel that the sample stroke crosses. Writes end later, so results are
 * polled, and stored sketches are flushed before they are read. Most checks compare three places:
 * the picture, the sketch in memory and the sketch file.
 */
#include "TextLibrary.h"

#include "interface/Toasts.h"
#include "library/Library.h"
#include "platform/HeifPicture.h"
#include "platform/UndoManager.h"
#include "sketch/DrawnCopy.h"
#include "sketch/FileSketch.h"
#include "sketch/SketchFiles.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace corbelia;

namespace {

// A white picture of 120 by 80, so that any dark pixel found later must come from a stroke.
QByteArray picture(const char* format)
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (qstrcmp(format, "heic") == 0) return HeifPicture::encode(image, 92);
    if (qstrcmp(format, "gif") == 0) {
        // Qt reads GIFs but does not write them: a white one made elsewhere.
        static const char gif[] =
        "\x47\x49\x46\x38\x39\x61\x78\x00\x50\x00\xf0\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x00\x00"
        "\x00\x00\x00\x2c\x00\x00\x00\x00\x78\x00\x50\x00\x00\x02\x71\x84\x8f\xa9\xcb\xed\x0f\xa3\x9c\xb4"
        "\xda\x8b\xb3\xde\xbc\xfb\x0f\x86\xe2\x48\x96\xe6\x89\xa6\xea\xca\xb6\xee\x0b\xc7\xf2\x4c\xd7\xf6"
        "\x8d\xe7\xfa\xce\xf7\xfe\x0f\x0c\x0a\x87\xc4\xa2\xf1\x88\x4c\x2a\x97\xcc\xa6\xf3\x09\x8d\x4a\xa7"
        "\xd4\xaa\xf5\x8a\xcd\x6a\xb7\xdc\xae\xf7\x0b\x0e\x8b\xc7\xe4\xb2\xf9\x8c\x4e\xab\xd7\xec\xb6\xfb"
        "\x0d\x8f\xcb\xe7\xf4\xba\xfd\x8e\xcf\xeb\xf7\xfc\xbe\xff\x0f\x18\x28\x38\x48\x58\x68\x78\x88\x98"
        "\xa8\xb8\xc8\xd8\xe8\xd8\x50\x00\x00\x3b";
        // The data holds zero bytes, so its length comes from the array, less the terminator the
        // compiler adds.
        return QByteArray(gif, sizeof gif - 1);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A dark stroke across the middle of the picture.
SketchStroke stroke()
{
    SketchStroke s;
    s.size = 8;
    // Passes through (60, 40), the point that inked() looks at.
    s.points = {{10, 40}, {60, 40}, {110, 40}};
    return s;
}

QString pathOf(const Node& node)
{
    // Gives an empty path when the library has no place for the node.
    return test::textLibrary().url(node).value_or(QString());
}

bool inked(const QByteArray& bytes)
{
    const QImage image = decodePicture(bytes);
    // White reads as 255, so a value under 100 means the stroke is there. A picture that cannot be
    // decoded counts as not inked.
    return !image.isNull() && qGray(image.pixel(60, 40)) < 100;
}

bool inked(const QString& path)
{
    return inked(test::readFile(path));
}

// What the node's sketch file holds once every queued store is done.
QByteArray sketchFileOf(const Node& node)
{
    FileSketch::flushAll();
    return test::readFile(SketchFiles::fileFor(test::textLibrary().dataDir(), node.id).value_or(QString()));
}

QByteArray idOf(const SketchStroke& stroke)
{
    // The sketch file spells ids in capitals without braces, so a plain search of its bytes finds
    // them.
    return stroke.id.toString(QUuid::WithoutBraces).toUpper().toLatin1();
}

class FileSketchSave : public ::testing::Test {
protected:
    void SetUp() override { sketch.useLibrary(test::textLibrary()); }
    void TearDown() override
    {
        // Nothing pending is left for the next test's sketch.
        test::waitUntil([&] { return sketch.save().kind != SaveState::Kind::saving; }, std::chrono::seconds(20));
    }
    FileSketch sketch;
};

} // namespace

TEST_F(FileSketchSave, MarksGoIntoThePictureAndThenLeaveTheDrawing)
{
    const Node node = test::addTextFile(QStringLiteral("board.png"), picture("png"));
    ASSERT_TRUE(FileSketch::canSaveIntoFile(node));
    sketch.load(node);
    const SketchStroke written = stroke();
    sketch.add(written);
    sketch.saveIntoFile(node, false);
    // Saving begins within the call, which is why the second one finds it busy.
    EXPECT_EQ(sketch.save().kind, SaveState::Kind::saving);
    // A second save while the first runs is refused.
    sketch.saveIntoFile(node, false);

    ASSERT_TRUE(test::waitUntil([&] { return inked(pathOf(node)); })) << "the stroke is in the file's pixels";
    EXPECT_TRUE(test::waitUntil([&] { return test::textLibrary().undo().undoActionName() == QStringLiteral("Edit File"); }))
        << test::textLibrary().undo().undoActionName().toStdString();
    // Drawn while the written marks wait to leave: it stays.
    SketchStroke later = stroke();
    // Drawn higher up with an id of its own, so it can be told from the stroke that is being
    // written.
    later.points = {{10, 10}, {20, 10}};
    sketch.add(later);
    // The file is already written, but the save does not end until the written stroke has left the
    // sketch.
    EXPECT_EQ(sketch.save().kind, SaveState::Kind::saving);
    ASSERT_TRUE(test::waitUntil([&] { return sketch.save().kind == SaveState::Kind::saved; }, std::chrono::seconds(20)));
    // Only the stroke that went into the file is taken away. Clearing the whole sketch would lose
    // the one drawn meanwhile.
    ASSERT_EQ(sketch.strokes().size(), 1);
    EXPECT_EQ(sketch.strokes().first().id, later.id);
    const QByteArray stored = sketchFileOf(node);
    EXPECT_TRUE(stored.contains(idOf(later)));
    EXPECT_FALSE(stored.contains(idOf(written))) << "the mark in the file is not kept beside it too";
    ASSERT_TRUE(sketch.base());
    // The base has moved to the time of the file just written, so the next save does not see it as
    // a foreign change.
    EXPECT_NEAR(*sketch.base(), FileEdits::modificationTime(pathOf(node)), FileEdits::sameTime);
}

TEST_F(FileSketchSave, NothingIsWrittenOverAChangeOrWithoutMarksOrIntoAnUnwritableType)
{
    struct Case {
        const char* title;
        const char* format;
        bool stroke;
        // Adds a note with nothing in it, which must not count as something to save.
        bool blankNote;
        double touched; // seconds the file's time moves on after it was opened
        bool force;
        bool removed;
        SaveState::Kind expected;
        // Whether the file's bytes have to differ after the save.
        bool written;
    };
    // Idle means that the save never started, for want of marks or of a type it can write. The
    // tolerance is tried from both sides: 0.4 ms still saves, 0.6 ms is a conflict, and force
    // overrides even 5 seconds.
    const Case cases[] = {
        {"anim.gif", "gif", true, false, 0, false, false, SaveState::Kind::idle, false},
        {"empty.png", "png", false, false, 0, false, false, SaveState::Kind::idle, false},
        {"blank.png", "png", false, true, 0, false, false, SaveState::Kind::idle, false},
        {"touched.png", "png", true, false, 5, false, false, SaveState::Kind::conflict, false},
        {"forced.png", "png", true, false, 5, true, false, SaveState::Kind::saved, true},
        // Times read back from the disk may differ in their last digits.
        {"near.png", "png", true, false, 0.0004, false, false, SaveState::Kind::saved, true},
        {"moved.png", "png", true, false, 0.0006, false, false, SaveState::Kind::conflict, false},
        {"gone.png", "png", true, false, 0, false, true, SaveState::Kind::error, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const Node node = test::addTextFile(QString::fromLatin1(c.title), picture(c.format));
        // A fresh sketch for each case, so one outcome cannot show up in the next.
        FileSketch drawing;
        drawing.useLibrary(test::textLibrary());
        drawing.load(node);
        if (c.stroke) drawing.add(stroke());
        if (c.blankNote) drawing.commit(std::nullopt, QList<SketchNote>{SketchNote{}});
        const QString path = pathOf(node);
        if (c.touched > 0) {
            // Comes after load(), which took the file's time as the base, so the file looks
            // changed since it was opened.
            ASSERT_TRUE(test::setModified(path, FileEdits::modificationTime(path) + c.touched));
        }
        if (c.removed) QFile::remove(path);
        // Read after the file was touched or removed, so a difference later can come only from the
        // save.
        const QByteArray before = test::readFile(path);
        drawing.saveIntoFile(node, c.force);
        // A save that never started passes here at once.
        ASSERT_TRUE(test::waitUntil([&] { return drawing.save().kind != SaveState::Kind::saving; }, std::chrono::seconds(20)));
        EXPECT_EQ(drawing.save().kind, c.expected);
        if (c.removed) {
            EXPECT_EQ(drawing.save().message, missingFileMessage(path));
        }
        EXPECT_EQ(test::readFile(path) != before, c.written);
    }
}

TEST_F(FileSketchSave, WrittenMarksLeaveTheSketchFileAndUndoBringsBackTheFileAndThem)
{
    const QByteArray original = picture("png");
    const Node node = test::addTextFile(QStringLiteral("kept.png"), original);
    sketch.load(node);
    const SketchStroke drawn = stroke();
    sketch.add(drawn);
    // Makes sure the stroke was stored in the first place, so that its absence later means
    // something.
    ASSERT_TRUE(sketchFileOf(node).contains(idOf(drawn)));

    // The base moves when the file has been written, which makes it the signal for the middle of
    // the save.
    const std::optional<double> opened = sketch.base();
    sketch.saveIntoFile(node, false);
    // Written: the drawings now belong to the file's new version.
    ASSERT_TRUE(test::waitUntil([&] { return sketch.base() != opened; }, std::chrono::seconds(20)));
    EXPECT_TRUE(inked(pathOf(node)));
    ASSERT_EQ(sketch.save().kind, SaveState::Kind::saving) << "the mark has not left the drawing yet";
    // The stroke is already in the pixels but stays in the sketch for now, while the stored file
    // has let go of it.
    EXPECT_EQ(sketch.strokes().size(), 1);
    EXPECT_FALSE(sketchFileOf(node).contains(idOf(drawn))) << "a mark in the file itself is not kept beside it too";
    ASSERT_TRUE(test::waitUntil([&] { return sketch.save().kind == SaveState::Kind::saved; }, std::chrono::seconds(20)));
    EXPECT_TRUE(sketch.strokes().isEmpty());
    // The sketch's own steps go too. Taking the stroke back is now a matter of undoing the write
    // to the file.
    EXPECT_TRUE(sketch.past().isEmpty());
    EXPECT_TRUE(sketchFileOf(node).isEmpty());

    // Undo takes the write back: the file's bytes return and the stroke
    // comes back into the drawing and its sketch file.
    ASSERT_TRUE(sketch.undoOrRedo(false));
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(pathOf(node)) == original; }, std::chrono::seconds(20)));
    // Waited for separately, because the file's bytes can be back before the stroke is.
    ASSERT_TRUE(test::waitUntil([&] { return sketch.strokes().size() == 1; }));
    EXPECT_EQ(sketch.strokes().first().id, drawn.id);
    EXPECT_TRUE(test::waitUntil([&] { return sketchFileOf(node).contains(idOf(drawn)); }));
}

TEST_F(FileSketchSave, ASaveFinishesOnTheFileItBeganOnWhenTheViewerMovesOn)
{
    const Node first = test::addTextFile(QStringLiteral("first.png"), picture("png"));
    const Node second = test::addTextFile(QStringLiteral("second.png"), picture("png"));
    const QByteArray secondBytes = test::readFile(pathOf(second));
    sketch.load(first);
    const SketchStroke drawn = stroke();
    sketch.add(drawn);
    sketch.saveIntoFile(first, false);
    // Switches files while the first save is still running.
    sketch.load(second);
    // The state shown belongs to the file on screen, so the running save does not appear here.
    EXPECT_EQ(sketch.save().kind, SaveState::Kind::idle);

    ASSERT_TRUE(test::waitUntil([&] { return inked(pathOf(first)); }, std::chrono::seconds(20)));
    // A save that followed the sketch to its new file would have changed these bytes.
    EXPECT_EQ(test::readFile(pathOf(second)), secondBytes);
    // The written stroke leaves the first file's stored drawings; the
    // sketch, now on the second file, is not touched.
    ASSERT_TRUE(test::waitUntil([&] { return sketchFileOf(first).isEmpty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(sketch.save().kind, SaveState::Kind::idle);
    EXPECT_TRUE(sketch.strokes().isEmpty());
    ASSERT_TRUE(sketch.base());
    // The finished save must not give the second file the first one's time, or its next save would
    // look like a conflict.
    EXPECT_NEAR(*sketch.base(), FileEdits::modificationTime(pathOf(second)), FileEdits::sameTime);

    // Back on the first file: its drawing is empty, and Undo takes the write back.
    sketch.load(first);
    EXPECT_TRUE(sketch.strokes().isEmpty());
    ASSERT_TRUE(sketch.undoOrRedo(false));
    ASSERT_TRUE(test::waitUntil([&] { return sketch.strokes().size() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(sketch.strokes().first().id, drawn.id);
    EXPECT_FALSE(inked(pathOf(first)));
}

TEST_F(FileSketchSave, AFailedSaveSaysWhyInAToast)
{
    // The toasts are shared, so one left by an earlier test could be taken for this one.
    Toasts::shared().resetForTesting();
    // The name passes for a PNG, so the save starts and fails only when the bytes are decoded.
    const Node node = test::addTextFile(QStringLiteral("broken.png"), QByteArray("not a picture at all"));
    sketch.load(node);
    sketch.add(stroke());
    sketch.saveIntoFile(node, false);
    ASSERT_TRUE(test::waitUntil([&] { return sketch.save().kind == SaveState::Kind::error; }, std::chrono::seconds(20)));
    EXPECT_EQ(sketch.save().message, QStringLiteral("Couldn’t read the file."));
    const Toasts::Toast* toast = Toasts::shared().latest();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->title, QStringLiteral("Couldn’t save the drawings into “broken.png”"));
    EXPECT_EQ(toast->description, QStringLiteral("Couldn’t read the file."));
    EXPECT_EQ(test::readFile(pathOf(node)), QByteArray("not a picture at all")) << "nothing on disk is lost";
    // The failed save leaves the stroke in the sketch, so it can be tried again.
    EXPECT_EQ(sketch.strokes().size(), 1);
}

TEST_F(FileSketchSave, AHEICPictureTakesTheDrawingsThroughLibheif)
{
    // Whether HEVC can be encoded depends on how libheif was installed, so its absence skips the
    // test instead of failing it.
    if (!HeifPicture::canEncode()) GTEST_SKIP() << "libheif has no HEVC encoder here";
    const Node node = test::addTextFile(QStringLiteral("photo.heic"), picture("heic"));
    ASSERT_TRUE(FileSketch::canSaveIntoFile(node));
    sketch.load(node);
    sketch.add(stroke());
    sketch.saveIntoFile(node, false);
    ASSERT_TRUE(test::waitUntil([&] { return sketch.save().kind == SaveState::Kind::saved; }, std::chrono::seconds(30)))
        << sketch.save().message.toStdString();
    const QByteArray written = test::readFile(pathOf(node));
    // Checks that the picture stayed HEIF and was not written as another type under the old name.
    EXPECT_TRUE(HeifPicture::looksLikeHeif(written));
    EXPECT_TRUE(inked(written));
}

namespace {

QString downloads()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// Learns the file's name from the toast, since the download returns nothing. Empty means that no
// toast came in time or that it reported something else.
std::optional<QString> downloaded(FileSketch& sketch, const Node& node)
{
    Toasts::shared().resetForTesting();
    sketch.downloadWithDrawings(node);
    if (!test::waitUntil([] { return Toasts::shared().latest() != nullptr; }, std::chrono::seconds(30))) return std::nullopt;
    const QString title = Toasts::shared().latest()->title;
    if (!title.startsWith(QStringLiteral("Downloaded “"))) return std::nullopt;
    // The opening words and the quote take 12 characters and the closing quote one, so “scan
    // (drawn).png” in quotes comes out as the bare name.
    return QDir(downloads()).filePath(title.mid(12).chopped(1));
}

} // namespace

TEST_F(FileSketchSave, ADownloadIsNamedForTheTypeItIsWrittenIn)
{
    struct Case {
        const char* title;
        const char* source;
        const char* name;
        const char* format; // what the written bytes are
    };
    // PNG and JPEG keep their type. The others are written as PNG, and the ending changes with
    // them so that the name matches the bytes.
    const Case cases[] = {
        {"scan.png", "png", "scan (drawn).png", "png"},    {"photo.jpg", "jpeg", "photo (drawn).jpg", "jpeg"},
        {"fax.tiff", "tiff", "fax (drawn).png", "png"},    {"paint.bmp", "bmp", "paint (drawn).png", "png"},
        {"moving.gif", "gif", "moving (drawn).png", "png"}, {"phone.heic", "heic", "phone (drawn).png", "png"},
    };
    // Starts with an empty folder, because a name already taken would get a number added.
    QDir(downloads()).removeRecursively();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        if (qstrcmp(c.source, "heic") == 0 && !HeifPicture::canEncode()) continue;
        const Node node = test::addTextFile(QString::fromLatin1(c.title), picture(c.source));
        FileSketch drawing;
        drawing.useLibrary(test::textLibrary());
        drawing.load(node);
        drawing.add(stroke());
        const std::optional<QString> path = downloaded(drawing, node);
        ASSERT_TRUE(path);
        EXPECT_EQ(QFileInfo(*path).fileName(), QString::fromLatin1(c.name));
        QBuffer bytes;
        bytes.setData(test::readFile(*path));
        // The type is found from the bytes alone, as a buffer has no file name to go by.
        EXPECT_EQ(QImageReader(&bytes).format(), QByteArray(c.format));
        EXPECT_TRUE(inked(bytes.data()));
    }
}

TEST_F(FileSketchSave, ADownloadIsWrittenWholeOrNotAtAllAndNeverOverAFile)
{
    const QString folder = downloads() + QStringLiteral("/whole");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    ASSERT_TRUE(test::writeFile(folder + QStringLiteral("/plan (drawn).png"), "theirs"));
    const QByteArray bytes(200000, 'x');
    // The plain name is taken, so the copy gets "(1)" and the file already there keeps its bytes.
    // The ending follows the given type, not the .tiff of the title.
    EXPECT_EQ(writeDrawnCopy(folder, QStringLiteral("plan.tiff"), QStringLiteral("image/png"), bytes),
              folder + QStringLiteral("/plan (drawn) (1).png"));
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/plan (drawn).png")), QByteArray("theirs"));
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/plan (drawn) (1).png")), bytes);

    // A write that fails half way (the file size limit here) leaves no file behind.
    QDir(downloads()).removeRecursively();
    QImage noise(700, 700, QImage::Format_RGB32);
    // A varied pattern compresses badly, so the finished PNG is far larger than the limit set
    // below.
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * y) % 253, y % 255));
    QByteArray large;
    QBuffer into(&large);
    into.open(QIODevice::WriteOnly);
    noise.save(&into, "png");
    const Node node = test::addTextFile(QStringLiteral("large.png"), large);
    sketch.load(node);
    sketch.add(stroke());
    // Gets the sketch's own file written before the limit applies, so that only the download runs
    // into it.
    FileSketch::flushAll();
    // Going over the limit raises this signal, which by default ends the process. Ignored, the
    // write just fails with an error.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    // Only the soft limit is lowered. The hard one stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = 8192;
    setrlimit(RLIMIT_FSIZE, &small);
    Toasts::shared().resetForTesting();
    sketch.downloadWithDrawings(node);
    // Kept in a variable rather than asserted here, because a failed assertion would return with
    // the limit still in force for later tests.
    const bool toasted = test::waitUntil([] { return Toasts::shared().latest() != nullptr; }, std::chrono::seconds(30));
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_TRUE(toasted);
    EXPECT_EQ(Toasts::shared().latest()->title, QStringLiteral("Couldn’t download with drawings. Try again."));
    // Hidden files are listed as well, so a half-written temporary file with a dot name would be
    // noticed.
    EXPECT_TRUE(QDir(downloads()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(downloads()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
}
