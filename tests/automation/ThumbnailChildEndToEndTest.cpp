// Document thumbnails are drawn in children of the application: a drawer
// that dies on a file ends only itself.
#include "support/AppQueries.h"
#include "support/MiniPDF.h"
#include "support/ProcessTree.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <csignal>

using namespace corbelia;

namespace {

// The application's child drawing the named file's thumbnail, or 0.
qint64 drawerOf(qint64 app, const QString& name)
{
    for (qint64 pid : test::descendants(app)) {
        const QList<QByteArray> arguments = test::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        if (arguments.contains("--doc-thumb") && arguments.value(arguments.indexOf("--doc-thumb") + 1).endsWith(
                                                      QFile::encodeName(u'/' + name)))
            return pid;
    }
    return 0;
}

} // namespace

// One drawer killed while it draws, as a reader that crashes ends: the
// application stays up and answers, the card is left with no thumbnail, the
// file is kept as a suspect and the next document is drawn as usual. A
// drawer still at work when the application quits ends with it, and says
// nothing of its file.
TEST(ThumbnailChildEndToEnd, ADrawerThatDiesEndsOnlyItselfAndOneAtTheQuitEndsWithTheApplication)
{
    test::AppProcess app;
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    ASSERT_TRUE(QDir().mkpath(space));
    // Its page keeps poppler drawing for the whole of its render budget.
    const QByteArray endless = test::MiniPDF::endlessDrawing();
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("endless.pdf"), endless));
    const QString sound = QStringLiteral("npm-docx-features.docx");
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORBELIA_SOURCE_DIR "/tests/office/fixtures/") + sound, space + sound));
    const QString thumbs = app.libraryRoot() + QStringLiteral("/.corbelia/thumbs/");
    const QString suspects = app.home() + QStringLiteral("/.cache/app.corbelia/reading/suspects");

    ASSERT_TRUE(app.start());
    ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                                std::chrono::seconds(60)));
    const qint64 pid = app.processId();
    // Every card in sight, so that each asks for its thumbnail.
    app.append(QStringLiteral("zoomto 0.05"));
    std::optional<QString> endlessID, soundID;
    ASSERT_TRUE(test::waitUntil([&] { return (endlessID = test::idOf(app, QStringLiteral("endless.pdf"))).has_value(); },
                                std::chrono::seconds(60)));
    ASSERT_TRUE(test::waitUntil([&] { return (soundID = test::idOf(app, sound)).has_value(); }, std::chrono::seconds(60)));

    qint64 drawer = 0;
    ASSERT_TRUE(test::waitUntil([&] { return (drawer = drawerOf(pid, QStringLiteral("endless.pdf"))) != 0; },
                                std::chrono::seconds(60)));
    ASSERT_EQ(::kill(pid_t(drawer), SIGKILL), 0);

    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(thumbs + *endlessID + QStringLiteral(".none")); },
                                std::chrono::seconds(30)));
    EXPECT_FALSE(QFile::exists(thumbs + *endlessID + QStringLiteral(".jpg")));
    EXPECT_TRUE(test::readFile(suspects).contains("endless.pdf"));
    ASSERT_TRUE(app.running());
    EXPECT_TRUE(app.ask(QStringLiteral("status"), QStringLiteral("TestDriver status: ")).startsWith("active"));
    // Logged before the mark was written, so read by the time the status came.
    EXPECT_TRUE(app.output().contains(QStringLiteral("ended its drawer (signal 9)"))) << app.output().toStdString();
    // The next document still gets its picture from a drawer of its own.
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(thumbs + *soundID + QStringLiteral(".jpg")); },
                                std::chrono::seconds(60)));
    // The file that ended its drawer is not drawn again, in a child or here.
    EXPECT_FALSE(test::waitUntil([&] { return drawerOf(pid, QStringLiteral("endless.pdf")) != 0; },
                                 std::chrono::seconds(2)));

    // Another such file arrives, and the application quits while it is drawn.
    const QString stage = QDir::cleanPath(app.libraryRoot() + QStringLiteral("/../stage")) + u'/';
    ASSERT_TRUE(QDir().mkpath(stage));
    ASSERT_TRUE(test::writeFile(stage + QStringLiteral("late.pdf"), endless + "% another\n"));
    ASSERT_TRUE(QFile::rename(stage + QStringLiteral("late.pdf"), space + QStringLiteral("late.pdf")));
    std::optional<QString> lateID;
    ASSERT_TRUE(test::waitUntil([&] { return (lateID = test::idOf(app, QStringLiteral("late.pdf"))).has_value(); },
                                std::chrono::seconds(60)));
    ASSERT_TRUE(test::waitUntil([&] { return (drawer = drawerOf(pid, QStringLiteral("late.pdf"))) != 0; },
                                std::chrono::seconds(60)));
    app.stop();
    EXPECT_FALSE(test::alive(drawer));
    EXPECT_FALSE(QFile::exists(thumbs + *lateID + QStringLiteral(".none")));
    EXPECT_FALSE(test::readFile(suspects).contains("late.pdf"));
}

// A picture saved under a document's name: the drawer finds no package in
// it and says it has no thumbnail, which is final. The application's own
// picture reader, which would make one of it, never reads the file; a file
// of no document kind is still drawn by that reader.
TEST(ThumbnailChildEndToEnd, ADocumentItsDrawerRefusedIsNotReadByTheApplication)
{
    test::AppProcess app;
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    ASSERT_TRUE(QDir().mkpath(space));
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(0x2E, 0x8B, 0x57));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    const struct {
        const char* name;
        bool drawn;
    } cases[] = {
        {"letter.docx", false},
        {"budget.xlsx", false},
        {"slides.pptx", false},
        {"scan.bin", true},
    };
    for (const auto& c : cases) ASSERT_TRUE(test::writeFile(space + QString::fromLatin1(c.name), png)) << c.name;
    const QString thumbs = app.libraryRoot() + QStringLiteral("/.corbelia/thumbs/");

    ASSERT_TRUE(app.start());
    ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                                std::chrono::seconds(60)));
    app.append(QStringLiteral("zoomto 0.05"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QString> id;
        ASSERT_TRUE(test::waitUntil([&] { return (id = test::idOf(app, QString::fromLatin1(c.name))).has_value(); },
                                    std::chrono::seconds(60)));
        const QString jpg = thumbs + *id + QStringLiteral(".jpg");
        const QString none = thumbs + *id + QStringLiteral(".none");
        EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(jpg) || QFile::exists(none); },
                                    std::chrono::seconds(60)));
        EXPECT_EQ(QFile::exists(jpg), c.drawn);
        EXPECT_EQ(QFile::exists(none), !c.drawn);
    }
    ASSERT_TRUE(app.running());
}
