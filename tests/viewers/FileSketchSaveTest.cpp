#include "TextLibrary.h"

#include "library/Library.h"
#include "platform/UndoManager.h"
#include "sketch/FileSketch.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

QByteArray picture(const char* format)
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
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
    s.points = {{10, 40}, {60, 40}, {110, 40}};
    return s;
}

QString pathOf(const Node& node)
{
    return test::textLibrary().url(node).value_or(QString());
}

bool inked(const QString& path)
{
    const QImage image(path);
    return !image.isNull() && qGray(image.pixel(60, 40)) < 100;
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
    sketch.add(stroke());
    sketch.saveIntoFile(node, false);
    EXPECT_EQ(sketch.save().kind, SaveState::Kind::saving);
    // A second save while the first runs is refused.
    sketch.saveIntoFile(node, false);

    ASSERT_TRUE(test::waitUntil([&] { return inked(pathOf(node)); })) << "the stroke is in the file's pixels";
    EXPECT_TRUE(test::waitUntil([&] { return test::textLibrary().undo().undoActionName() == QStringLiteral("Edit File"); }))
        << test::textLibrary().undo().undoActionName().toStdString();
    // Drawn while the written marks wait to leave: it stays.
    SketchStroke later = stroke();
    later.points = {{10, 10}, {20, 10}};
    sketch.add(later);
    EXPECT_EQ(sketch.save().kind, SaveState::Kind::saving);
    ASSERT_TRUE(test::waitUntil([&] { return sketch.save().kind == SaveState::Kind::saved; }, std::chrono::seconds(20)));
    ASSERT_EQ(sketch.strokes().size(), 1);
    EXPECT_EQ(sketch.strokes().first().id, later.id);
    ASSERT_TRUE(sketch.base());
    EXPECT_NEAR(*sketch.base(), FileEdits::modificationTime(pathOf(node)), FileEdits::sameTime);
}

TEST_F(FileSketchSave, NothingIsWrittenOverAChangeOrWithoutMarksOrIntoAnUnwritableType)
{
    struct Case {
        const char* title;
        const char* format;
        bool stroke;
        bool blankNote;
        double touched; // seconds the file's time moves on after it was opened
        bool force;
        bool removed;
        SaveState::Kind expected;
        bool written;
    };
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
        FileSketch drawing;
        drawing.useLibrary(test::textLibrary());
        drawing.load(node);
        if (c.stroke) drawing.add(stroke());
        if (c.blankNote) drawing.commit(std::nullopt, QList<SketchNote>{SketchNote{}});
        const QString path = pathOf(node);
        if (c.touched > 0) {
            ASSERT_TRUE(test::setModified(path, FileEdits::modificationTime(path) + c.touched));
        }
        if (c.removed) QFile::remove(path);
        const QByteArray before = test::readFile(path);
        drawing.saveIntoFile(node, c.force);
        ASSERT_TRUE(test::waitUntil([&] { return drawing.save().kind != SaveState::Kind::saving; }, std::chrono::seconds(20)));
        EXPECT_EQ(drawing.save().kind, c.expected);
        if (c.removed) {
            EXPECT_EQ(drawing.save().message, missingFileMessage(path));
        }
        EXPECT_EQ(test::readFile(path) != before, c.written);
    }
}
