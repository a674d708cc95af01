// Document thumbnails and the search index's text reads run in children of
// the application: a child that dies on a file ends only itself.
#include "library/SQLite.h"
#include "support/AppQueries.h"
#include "support/MiniPDF.h"
#include "support/ProcessTree.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <unistd.h>

using namespace corbelia;

namespace {

const QString sound = QStringLiteral("npm-docx-features.docx");

// The application's text reader at work on the named file, or 0: its batch
// lists the file, and has answers for the files before it only.
qint64 readerAt(qint64 app, const QString& name)
{
    const QByteArray mode = "--index-text-batch";
    for (qint64 pid : test::descendants(app)) {
        const QList<QByteArray> arguments = test::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        const qsizetype at = arguments.indexOf(mode);
        if (at < 0 || arguments.size() < at + 3) continue;
        const QList<QByteArray> jobs = test::readFile(QFile::decodeName(arguments[at + 1])).split('\n');
        const QByteArray listed = QFile::encodeName(u'/' + name) + '"';
        const auto job = std::find_if(jobs.begin(), jobs.end(), [&](const QByteArray& line) { return line.contains(listed); });
        if (job != jobs.end() && test::readFile(QFile::decodeName(arguments[at + 2])).count('\n') == job - jobs.begin())
            return pid;
    }
    return 0;
}

// The application's child in `mode` on the named file, or 0.
qint64 childOf(qint64 app, const QByteArray& mode, const QString& name)
{
    for (qint64 pid : test::descendants(app)) {
        const QList<QByteArray> arguments = test::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        if (arguments.contains(mode) &&
            arguments.value(arguments.indexOf(mode) + 1).endsWith(QFile::encodeName(u'/' + name)))
            return pid;
    }
    return 0;
}

// The application on a library of its own, and what its children do.
class ReaderChildren : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(space())); }
    // A page that keeps poppler at work for the whole of its budget (drawing
    // it, or listing its words), and a sound document.
    void writeDocuments()
    {
        ASSERT_TRUE(test::writeFile(space() + QStringLiteral("endless.pdf"), endless));
        ASSERT_TRUE(QFile::copy(test::sourcePath(u"tests/office/fixtures/") + sound, space() + sound));
    }
    QString space() const { return app.libraryRoot() + QStringLiteral("/My Space/"); }
    QString suspects() const { return app.home() + QStringLiteral("/.cache/app.corbelia/reading/suspects"); }
    // Starts the application and waits for its canvas.
    bool start()
    {
        return app.start() && test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                                              std::chrono::seconds(60));
    }
    std::optional<QString> idOf(const QString& name)
    {
        std::optional<QString> id;
        test::waitUntil([&] { return (id = test::idOf(app, name)).has_value(); }, std::chrono::seconds(60));
        return id;
    }
    // Another endless page arrives, made beside the library and moved in,
    // as a download arrives; gives its id.
    std::optional<QString> arriveLate()
    {
        const QString stage = QDir::cleanPath(app.libraryRoot() + QStringLiteral("/../stage")) + u'/';
        if (!QDir().mkpath(stage) || !test::writeFile(stage + QStringLiteral("late.pdf"), endless + "% another\n") ||
            !QFile::rename(stage + QStringLiteral("late.pdf"), space() + QStringLiteral("late.pdf")))
            return std::nullopt;
        return idOf(QStringLiteral("late.pdf"));
    }
    qint64 waitForReader(const QString& name)
    {
        qint64 child = 0;
        test::waitUntil([&] { return (child = readerAt(app.processId(), name)) != 0; }, std::chrono::seconds(60));
        return child;
    }
    // Waits for the application's child in `mode` on the named file.
    qint64 waitForChild(const QByteArray& mode, const QString& name)
    {
        qint64 child = 0;
        test::waitUntil([&] { return (child = childOf(app.processId(), mode, name)) != 0; }, std::chrono::seconds(60));
        return child;
    }

    const QByteArray endless = test::MiniPDF::endlessDrawing();
    test::AppProcess app;
};

// The index's row for the item: its source and text, or none yet.
std::optional<std::pair<QString, std::optional<QString>>> textOf(const test::AppProcess& app, const QString& id)
{
    try {
        SQLite db(app.databasePath());
        const auto rows = db.query<std::pair<QString, std::optional<QString>>>(
            QStringLiteral("SELECT source, text FROM node_text WHERE node_id = ?"), {id},
            [](SQLite::Statement& s) { return std::make_pair(s.string(0), s.text(1)); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    } catch (const std::exception&) {
        return std::nullopt; // being written
    }
}

// The readers' temporary folders in `folder`.
QStringList readerFolders(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("corbelia-read-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// A reader's folder as a process that still runs names it: this one, its id
// and its start time (field 22 of its status line).
QString folderOfRunningMaker(const QString& folder)
{
    const QByteArray line = test::readFile(QStringLiteral("/proc/self/stat"));
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const QString made = folder + QStringLiteral("/corbelia-read-") + QString::number(::getpid()) + u'-' +
                         QString::fromLatin1(fields.value(19)) + QStringLiteral("-a1B2c3");
    return QDir().mkpath(made) && test::writeFile(made + QStringLiteral("/answers"), "") ? made : QString();
}

using ThumbnailChildEndToEnd = ReaderChildren;
using IndexTextChildEndToEnd = ReaderChildren;
using ReaderChildEndToEnd = ReaderChildren;

} // namespace

// One drawer killed while it draws, as a reader that crashes ends: the
// application stays up and answers, the card is left with no thumbnail, the
// file is kept as a suspect and the next document is drawn as usual. A
// drawer still at work when the application quits ends with it, and says
// nothing of its file.
TEST_F(ThumbnailChildEndToEnd, ADrawerThatDiesEndsOnlyItselfAndOneAtTheQuitEndsWithTheApplication)
{
    ASSERT_NO_FATAL_FAILURE(writeDocuments());
    const QString thumbs = app.libraryRoot() + QStringLiteral("/.corbelia/thumbs/");
    ASSERT_TRUE(start());
    const qint64 pid = app.processId();
    // Every card in sight, so that each asks for its thumbnail.
    app.append(QStringLiteral("zoomto 0.05"));
    const std::optional<QString> endlessID = idOf(QStringLiteral("endless.pdf"));
    const std::optional<QString> soundID = idOf(sound);
    ASSERT_TRUE(endlessID && soundID);

    qint64 drawer = waitForChild("--doc-thumb", QStringLiteral("endless.pdf"));
    ASSERT_NE(drawer, 0);
    ASSERT_EQ(::kill(pid_t(drawer), SIGKILL), 0);

    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(thumbs + *endlessID + QStringLiteral(".none")); },
                                std::chrono::seconds(30)));
    EXPECT_FALSE(QFile::exists(thumbs + *endlessID + QStringLiteral(".jpg")));
    EXPECT_TRUE(test::readFile(suspects()).contains("endless.pdf"));
    ASSERT_TRUE(app.running());
    EXPECT_TRUE(app.ask(QStringLiteral("status"), QStringLiteral("TestDriver status: ")).startsWith("active"));
    // Logged before the mark was written, so read by the time the status came.
    EXPECT_TRUE(app.output().contains(QStringLiteral("ended its drawer (signal 9)"))) << app.output().toStdString();
    // The next document still gets its picture from a drawer of its own.
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(thumbs + *soundID + QStringLiteral(".jpg")); },
                                std::chrono::seconds(60)));
    // The file that ended its drawer is not drawn again, in a child or here.
    EXPECT_FALSE(test::waitUntil([&] { return childOf(pid, "--doc-thumb", QStringLiteral("endless.pdf")) != 0; },
                                 std::chrono::seconds(2)));

    // Another such file arrives, and the application quits while it is drawn.
    const std::optional<QString> lateID = arriveLate();
    ASSERT_TRUE(lateID);
    drawer = waitForChild("--doc-thumb", QStringLiteral("late.pdf"));
    ASSERT_NE(drawer, 0);
    app.stop();
    EXPECT_FALSE(test::alive(drawer));
    EXPECT_FALSE(QFile::exists(thumbs + *lateID + QStringLiteral(".none")));
    EXPECT_FALSE(test::readFile(suspects()).contains("late.pdf"));
}

// One text reader killed while it reads, as a reader that crashes ends: the
// application stays up and answers, the file is indexed as one that could
// not be read and kept as a suspect, and the other documents are indexed as
// usual. A reader still at work when the application quits ends with it,
// and says nothing of its file.
TEST_F(IndexTextChildEndToEnd, AReaderThatDiesEndsOnlyItselfAndOneAtTheQuitEndsWithTheApplication)
{
    ASSERT_NO_FATAL_FAILURE(writeDocuments());
    ASSERT_TRUE(test::writeFile(space() + QStringLiteral("plain.txt"), "words read in the window's own process"));
    ASSERT_TRUE(start());
    const std::optional<QString> endlessID = idOf(QStringLiteral("endless.pdf"));
    const std::optional<QString> soundID = idOf(sound);
    const std::optional<QString> plainID = idOf(QStringLiteral("plain.txt"));
    ASSERT_TRUE(endlessID && soundID && plainID);

    qint64 reader = waitForReader(QStringLiteral("endless.pdf"));
    ASSERT_NE(reader, 0);
    ASSERT_EQ(::kill(pid_t(reader), SIGKILL), 0);

    EXPECT_TRUE(test::waitUntil([&] { return textOf(app, *endlessID).has_value(); }, std::chrono::seconds(30)));
    const auto endlessText = textOf(app, *endlessID);
    ASSERT_TRUE(endlessText.has_value());
    EXPECT_EQ(endlessText->first, QStringLiteral("none"));
    EXPECT_FALSE(endlessText->second.has_value());
    EXPECT_TRUE(test::readFile(suspects()).contains("endless.pdf"));
    ASSERT_TRUE(app.running());
    EXPECT_TRUE(app.ask(QStringLiteral("status"), QStringLiteral("TestDriver status: ")).startsWith("active"));
    EXPECT_TRUE(app.output().contains(QStringLiteral("/endless.pdf ended its reader (signal 9)")))
        << app.output().toStdString();
    // The other documents are read: the office one in a reader of its own,
    // the plain text here.
    EXPECT_TRUE(test::waitUntil([&] { return textOf(app, *soundID).has_value() && textOf(app, *plainID).has_value(); },
                                std::chrono::seconds(60)));
    const auto soundText = textOf(app, *soundID);
    ASSERT_TRUE(soundText.has_value());
    EXPECT_EQ(soundText->first, QStringLiteral("text"));
    EXPECT_TRUE(soundText->second.value_or(QString()).contains(QStringLiteral("Quarterly Report")));
    EXPECT_EQ(textOf(app, *plainID),
              std::pair(QStringLiteral("text"), std::optional(QStringLiteral("words read in the window's own process"))));

    // Another such file arrives, and the application quits while it is read.
    const std::optional<QString> lateID = arriveLate();
    ASSERT_TRUE(lateID);
    reader = waitForReader(QStringLiteral("late.pdf"));
    ASSERT_NE(reader, 0);
    app.stop();
    EXPECT_FALSE(test::alive(reader));
    EXPECT_FALSE(textOf(app, *lateID).has_value());
    EXPECT_FALSE(test::readFile(suspects()).contains("late.pdf"));
}

// A picture saved under a document's name: the drawer finds no package in
// it and says it has no thumbnail, which is final. The application's own
// picture reader, which would make one of it, never reads the file; a file
// of no document kind is still drawn by that reader.
TEST_F(ThumbnailChildEndToEnd, ADocumentItsDrawerRefusedIsNotReadByTheApplication)
{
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
    for (const auto& c : cases) ASSERT_TRUE(test::writeFile(space() + QString::fromLatin1(c.name), png)) << c.name;
    const QString thumbs = app.libraryRoot() + QStringLiteral("/.corbelia/thumbs/");

    ASSERT_TRUE(start());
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

// The application killed, as the system ends a process out of memory, while
// a child of it draws or reads a document: the child ends with it, and the
// file it had in hand is not taken for one that ended a reader. The next
// launch takes the file up again, and removes the child's temporary folder,
// which the killed application could not, while a folder of a reader whose
// maker runs on stays. (A file of its own for each kind of child, since the
// other kind may have finished with the first by then.)
TEST_F(ReaderChildEndToEnd, AnApplicationKilledWhileAChildReadsLeavesItsFileUnjudged)
{
    ASSERT_NO_FATAL_FAILURE(writeDocuments());
    QTemporaryDir temporary;
    app.setEnvironment(QStringLiteral("TMPDIR"), temporary.path());
    const QString running = folderOfRunningMaker(temporary.path());
    ASSERT_FALSE(running.isEmpty());
    ASSERT_TRUE(start());
    app.append(QStringLiteral("zoomto 0.05"));
    for (const auto& [mode, name] : {std::pair{QByteArray("--doc-thumb"), QStringLiteral("endless.pdf")},
                                     std::pair{QByteArray("--index-text-batch"), QStringLiteral("late.pdf")}}) {
        SCOPED_TRACE(mode.toStdString());
        if (name == u"late.pdf") {
            ASSERT_TRUE(arriveLate());
        }
        const auto waitForIt = [&] {
            return mode == "--doc-thumb" ? waitForChild(mode, name) : waitForReader(name);
        };
        const qint64 child = waitForIt();
        ASSERT_NE(child, 0);
        app.kill();
        EXPECT_TRUE(test::waitUntil([&] { return !test::alive(child); }, std::chrono::seconds(10)));
        QStringList left = readerFolders(temporary.path());
        left.removeAll(QFileInfo(running).fileName());
        EXPECT_FALSE(left.isEmpty()) << "the killed application's reader had no folder";
        ASSERT_TRUE(start());
        app.append(QStringLiteral("zoomto 0.05"));
        EXPECT_NE(waitForIt(), 0) << "not taken up again";
        EXPECT_FALSE(test::readFile(suspects()).contains(QFile::encodeName(name)));
        EXPECT_TRUE(test::waitUntil(
            [&] {
                const QStringList now = readerFolders(temporary.path());
                return std::none_of(left.cbegin(), left.cend(), [&](const QString& f) { return now.contains(f); });
            },
            std::chrono::seconds(30)))
            << readerFolders(temporary.path()).join(u' ').toStdString();
        EXPECT_TRUE(QFileInfo::exists(running)) << "the folder of a maker that runs was removed";
    }
    app.stop();
}
