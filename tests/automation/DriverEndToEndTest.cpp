#include "platform/PlatformWords.h"
#include "library/SQLite.h"
#include "platform/ZipArchive.h"
#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

// The time stamp of a "TestDriver mark" reply.
double markTime(const std::optional<QString>& reply)
{
    return reply ? reply->section(u' ', -1).toDouble() : -1;
}

TEST(DriverEndToEnd, TheFrameRunsTheFileInOrderWithItsWaits)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start({"mark one", "wait 1", "mark two", "mark three", "wait half", "mark four", "zz not a verb",
                           "wait", "lib undo", "lib bogus x", "lib move card7", "lib fan a", "   ", "status", "mark five"}));
    const auto one = app.waitForReply(QStringLiteral("^TestDriver mark one \\d+\\.\\d{3}$"));
    const auto two = app.waitForReply(QStringLiteral("^TestDriver mark two "));
    const auto three = app.waitForReply(QStringLiteral("^TestDriver mark three "));
    const auto four = app.waitForReply(QStringLiteral("^TestDriver mark four "));
    ASSERT_TRUE(one && two && three && four) << app.output().toStdString();
    EXPECT_GE(markTime(two) - markTime(one), 0.95);
    EXPECT_GE(markTime(four) - markTime(three), 0.45);

    // Unknown verbs, and "wait" and "lib" lines with too few words, get no reply.
    EXPECT_EQ(app.waitForReply(QStringLiteral("^TestDriver: no lib verb bogus$")),
              QStringLiteral("TestDriver: no lib verb bogus"));
    EXPECT_EQ(app.waitForReply(QStringLiteral("^TestDriver: no lib verb move$")),
              QStringLiteral("TestDriver: no lib verb move"));
    EXPECT_EQ(app.waitForReply(QStringLiteral("^TestDriver: no lib verb fan$")),
              QStringLiteral("TestDriver: no lib verb fan"));
    const auto status = app.waitForReply(QStringLiteral("^TestDriver status: "));
    ASSERT_TRUE(status);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^TestDriver status: active (true|false), key (true|false), "
                                                  "updates off, build ") +
                                   QRegularExpression::escape(QStringLiteral(CORBELIA_BUILD_NUMBER)) + u'$')
                    .match(*status)
                    .hasMatch())
        << status->toStdString();
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark five ")));
    for (const QString& reply : app.replies()) {
        EXPECT_FALSE(reply.contains(u"zz")) << reply.toStdString();
        EXPECT_FALSE(reply.contains(u"undo")) << reply.toStdString();
    }

    // A line appended later runs with nothing else to nudge it.
    app.append(QStringLiteral("mark appended"));
    const double appendedAt = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
    const auto appended = app.waitForReply(QStringLiteral("^TestDriver mark appended "));
    ASSERT_TRUE(appended);
    EXPECT_LT(markTime(appended) - appendedAt, 3.0);
}

TEST(DriverEndToEnd, AMarkRepliesWithItsLabelAndLinesNoVerbTakesGetNoReply)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start({"mark x", "click 5", "abc def ghi", "wait abc", "mark y"}));
    EXPECT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark x \\d+\\.\\d{3}$"))) << app.output().toStdString();
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark y ")));
    for (const QString& reply : app.replies()) {
        EXPECT_FALSE(reply.contains(u"click")) << reply.toStdString();
        EXPECT_FALSE(reply.contains(u"abc")) << reply.toStdString();
    }
}

// How many of the first `notes` notes' cards meet the canvas of a window of
// 1440 x 900, which fills it less the window's surface inset of 9 points on
// each side.
int cardsOnCanvas(test::AppProcess& app, int notes)
{
    const QRectF canvas(9, 9, 1440 - 18, 900 - 18);
    int shown = 0;
    for (int i = 0; i < notes; ++i) {
        const std::optional<QString> id = test::idOf(app, QStringLiteral("note %1.txt").arg(i));
        EXPECT_TRUE(id) << i;
        if (!id) continue;
        const QRectF frame =
            test::rectIn(app.ask(QStringLiteral("card-frame ") + *id, QStringLiteral("TestDriver card-frame: ")));
        EXPECT_FALSE(frame.isEmpty()) << i;
        if (frame.intersects(canvas)) ++shown;
    }
    return shown;
}

// A launch is timed to the canvas's first frame with the shown folder's
// cards: one line a launch, whether the folder holds cards or none, told of
// a frame that drew every card inside the view, not of one drawn before
// they were placed or while they still came in a few a frame. The folder of
// notes shows many more than a frame brings in when they come one by one,
// and holds more below the view.
TEST(DriverEndToEnd, TheFirstCanvasFrameIsToldOnceALaunch)
{
    static const QRegularExpression told(QStringLiteral("canvas: first frame drawn with (\\d+) cards\n"));
    for (const int notes : {40, 0}) {
        SCOPED_TRACE(notes);
        test::AppProcess app;
        app.setArguments({QStringLiteral("--size"), QStringLiteral("1440x900")});
        // Every pass of the canvas is logged with the notes its card
        // refreshes left.
        app.setEnvironment(QStringLiteral("CORBELIA_PROBE_MS"), QStringLiteral("0"));
        const QString top = app.libraryRoot() + QStringLiteral("/My Space");
        QDir().mkpath(top);
        for (int i = 0; i < notes; ++i)
            ASSERT_TRUE(test::writeFile(top + QStringLiteral("/note %1.txt").arg(i), "words"));
        // The first launch brings the files in, after its first frame of a
        // folder it does not know to hold them yet; the launches after it
        // find them in the library.
        ASSERT_TRUE(app.start());
        for (int i = 0; i < notes; ++i)
            ASSERT_TRUE(test::waitUntil(
                [&] { return test::idOf(app, QStringLiteral("note %1.txt").arg(i)).has_value(); }, 60s))
                << app.output().toStdString();
        ASSERT_TRUE(test::waitUntil(
            [&] { return app.output().contains(QStringLiteral("canvas: first frame drawn")); }, 60s))
            << app.output().toStdString();
        app.stop();
        for (int launch = 2; launch <= 3; ++launch) {
            const qsizetype from = app.output().size();
            ASSERT_TRUE(app.start());
            ASSERT_TRUE(test::waitUntil(
                [&] { return app.output().count(QStringLiteral("canvas: first frame drawn")) >= launch; }, 60s))
                << app.output().toStdString();
            QRegularExpressionMatch last;
            for (auto it = told.globalMatch(app.output()); it.hasNext();) last = it.next();
            ASSERT_TRUE(last.hasMatch()) << app.output().toStdString();
            // Counted once the launch has drawn them all; the first camera
            // stays where it was placed, as nothing moves it.
            const int shown = cardsOnCanvas(app, notes);
            EXPECT_EQ(last.captured(1).toInt(), shown);
            // Those inside the view came in one refresh, the first that drew
            // any cards: the probe's note of that refresh counts its cards.
            static const QRegularExpression sync(QStringLiteral("sync ([1-9]\\d*) \\("));
            QRegularExpressionMatch first;
            if (notes > 0) {
                EXPECT_GT(shown, 6);
                ASSERT_TRUE(test::waitUntil([&] { return (first = sync.match(app.output().mid(from))).hasMatch(); }))
                    << app.output().mid(from).toStdString();
                EXPECT_GE(first.captured(1).toInt(), shown);
            }
            // Not a reply: the next verb's reply is the next one read.
            app.append(QStringLiteral("wait 1"));
            app.append(QStringLiteral("mark after"));
            const auto reply = app.waitForReply(QStringLiteral("^TestDriver"));
            ASSERT_TRUE(reply);
            EXPECT_TRUE(reply->startsWith(QStringLiteral("TestDriver mark after "))) << reply->toStdString();
            EXPECT_EQ(app.output().count(QStringLiteral("canvas: first frame drawn")), launch)
                << app.output().toStdString();
            app.stop();
        }
    }
}

// Launches onto a folder holding one note, up to the canvas's first frame.
void launchOntoANote(test::AppProcess& app)
{
    const QString top = app.libraryRoot() + QStringLiteral("/My Space");
    QDir().mkpath(top);
    ASSERT_TRUE(test::writeFile(top + QStringLiteral("/note.txt"), "words"));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(
        test::waitUntil([&] { return app.output().contains(QStringLiteral("canvas: first frame drawn")); }, 60s))
        << app.output().toStdString();
}

// The heavy libraries come with the features that use them: a launch onto a
// folder of notes maps none of them, nor any of Qt's image plugins, so that
// the loader does not bind them before the first frame.
TEST(DriverEndToEnd, ALaunchMapsNoneOfTheLibrariesItsFeaturesLoadOnFirstUse)
{
    test::AppProcess app;
    ASSERT_NO_FATAL_FAILURE(launchOntoANote(app));
    const QString maps = QString::fromUtf8(test::readFile(QStringLiteral("/proc/%1/maps").arg(app.processId())));
    ASSERT_FALSE(maps.isEmpty());
    for (const char* library :
         {"/libavformat.so", "/libavcodec.so", "/libswscale.so", "/libswresample.so", "/libheif.so", "/libtesseract.so",
          "/libQt6WebEngineCore.so", "/libQt6WebEngineWidgets.so", "/libQt6WebChannel.so", "/libQt6Multimedia.so",
          "/libpulse.so", "/imageformats/",
          "/libexiv2.so",
          "/libgio-2.0.so",
          "/libqpdf.so",
          "/libgnutls.so"})
        EXPECT_FALSE(maps.contains(QLatin1String(library))) << library;
    app.stop();
}

// The symbols' font is installed as a plain file and as packed copies of
// it: the window draws from the plain file, which FreeType maps as it is,
// where a packed copy is read and unpacked whole for each face opened.
TEST(DriverEndToEnd, TheSymbolsAreDrawnFromTheirFontsPlainFile)
{
    test::AppProcess app;
    ASSERT_NO_FATAL_FAILURE(launchOntoANote(app));
    const QString maps = QString::fromUtf8(test::readFile(QStringLiteral("/proc/%1/maps").arg(app.processId())));
    EXPECT_TRUE(maps.contains(QLatin1String("/material-design-icons-iconfont/MaterialIcons-Regular.ttf")));
    // No packed copy of a font (the icon font's package ships them beside
    // the plain file) is read instead or as well.
    for (const QString& line : maps.split(u'\n')) {
        const QString path = line.section(u' ', 5).trimmed();
        EXPECT_FALSE(path.endsWith(QLatin1String(".woff")) || path.endsWith(QLatin1String(".woff2")))
            << path.toStdString();
    }
    app.stop();
    const QString output = app.output();
    EXPECT_FALSE(output.contains(QLatin1String("Fontconfig"))) << output.toStdString();
}

TEST(DriverEndToEnd, TheMetersReportBesideTheCommandFileAndInTheLog)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start({"perf begin", "stalls begin", "wait 0.2", "perf end", "perf end second extra",
                           "stalls end run"}));
    const auto stalls = app.waitForReply(
        QStringLiteral("^TestDriver stalls run: \\d+ passes of 40 ms or more over \\d+ ms; longest \\d+ ms; all \\[.*\\]$"));
    ASSERT_TRUE(stalls) << app.output().toStdString();
    const QList<QByteArray> lines = test::readFile(app.commandFile() + QStringLiteral(".perf")).split('\n');
    ASSERT_EQ(lines.size(), 3);
    const QRegularExpression line(QStringLiteral(
        "^%1 main CPU \\d+ ms over \\d+ ms wall \\(\\S+%\\); busy passes \\d+: p50 \\d+\\.\\d p90 \\d+\\.\\d max \\d+\\.\\d ms$"));
    EXPECT_TRUE(QRegularExpression(line.pattern().arg(QString())).match(QString::fromUtf8(lines[0])).hasMatch())
        << lines[0].constData();
    EXPECT_TRUE(QRegularExpression(line.pattern().arg(QStringLiteral("second")))
                    .match(QString::fromUtf8(lines[1]))
                    .hasMatch())
        << lines[1].constData();
}

// The id and stored path of the item titled `title`, once the library has one.
std::optional<std::pair<QString, QString>> itemTitled(const test::AppProcess& app, const QString& title)
{
    std::optional<std::pair<QString, QString>> found;
    test::waitUntil(
        [&] {
            // Until the application has made its database there is nothing to read.
            if (!QFile::exists(app.databasePath())) return false;
            try {
                SQLite db(app.databasePath());
                const auto rows = db.query<std::pair<QString, QString>>(
                    QStringLiteral("SELECT id, coalesce(path, '') FROM nodes WHERE title = ?"), {title},
                    [](SQLite::Statement& s) { return std::pair(s.string(0), s.string(1)); });
                if (!rows.empty()) found = rows.front();
            } catch (const SQLite::Failure&) {
                // The schema is still being written.
            }
            return found.has_value();
        },
        std::chrono::seconds(20));
    return found;
}

// The contents of the versions kept for an item, oldest first.
QList<QByteArray> versionsOf(const test::AppProcess& app, const QString& id)
{
    const QDir folder(app.libraryRoot() + QStringLiteral("/.corbelia/versions/") + id);
    QList<QByteArray> contents;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        contents << test::readFile(folder.filePath(name));
    return contents;
}

TEST(DriverEndToEnd, SavesWriteFilesInPlaceBehindVersionsAndUndoSteps)
{
    test::AppProcess app;
    QTemporaryDir outside;
    // Files outside the application's temporary folder are linked where they are, not copied.
    ASSERT_TRUE(QDir().mkpath(outside.filePath(QStringLiteral("tmp"))));
    app.setEnvironment(QStringLiteral("TMPDIR"), outside.filePath(QStringLiteral("tmp")));
    ASSERT_TRUE(QDir().mkpath(app.libraryRoot() + QStringLiteral("/My Space")));
    const QString notesFile = app.libraryRoot() + QStringLiteral("/My Space/notes.txt");
    ASSERT_TRUE(test::writeFile(notesFile, "first draft"));
    const QByteArray copied("\0\xff copied\r\n", 11);
    ASSERT_TRUE(test::writeFile(outside.filePath(QStringLiteral("new copy.txt")), copied));
    const QString report = outside.filePath(QStringLiteral("report.txt"));
    ASSERT_TRUE(test::writeFile(report, "the original"));
    ASSERT_TRUE(app.start());

    // The file already in the library folder becomes an item at launch.
    const auto notes = itemTitled(app, QStringLiteral("notes.txt"));
    ASSERT_TRUE(notes) << app.output().toStdString();
    const QString id = notes->first;
    EXPECT_EQ(app.ask(QStringLiteral("lib save ") + id + QStringLiteral(" hello  world"), QStringLiteral("TestDriver lib save: ")),
              u"ok");
    EXPECT_EQ(test::readFile(notesFile), "hello world");
    EXPECT_EQ(versionsOf(app, id), QList<QByteArray>{"first draft"});
    EXPECT_EQ(app.ask(QStringLiteral("lib write ") + id, QStringLiteral("TestDriver lib write: ")), u"ok");
    EXPECT_EQ(test::readFile(notesFile), "");
    // Runs of spaces in the source path become one.
    EXPECT_EQ(app.ask(QStringLiteral("editcopy ") + id + u' ' + outside.filePath(QStringLiteral("new   copy.txt")),
                  QStringLiteral("TestDriver editcopy: ")),
              u"ok");
    EXPECT_EQ(test::readFile(notesFile), copied);
    EXPECT_EQ(versionsOf(app, id), (QList<QByteArray>{"first draft", "hello world", ""}));

    // Failures are told in one line and write nothing.
    EXPECT_EQ(app.ask(QStringLiteral("editcopy ") + id + u' ' + outside.filePath(QStringLiteral("missing.txt")),
                  QStringLiteral("TestDriver editcopy: ")),
              QStringLiteral("No such file or directory"));
    const QString notOnDisk = platformWords(QStringLiteral("This file isn’t on this Mac."));
    EXPECT_EQ(app.ask(QStringLiteral("lib write nobody text"), QStringLiteral("TestDriver lib write: ")), notOnDisk);
    EXPECT_EQ(test::readFile(notesFile), copied);
    EXPECT_EQ(versionsOf(app, id).size(), 3);

    // Each save is a step of the journal; undoing two of them puts back what the first save wrote.
    const QString journal = app.ask(QStringLiteral("lib journal x"), QStringLiteral("TestDriver lib journal: "));
    EXPECT_EQ(journal.count(QStringLiteral("“Edit File” [fileEdit ")), 3) << journal.toStdString();
    EXPECT_EQ(app.ask(QStringLiteral("lib undo x"), QStringLiteral("TestDriver lib undo: ")), u"done");
    EXPECT_EQ(app.ask(QStringLiteral("lib undo x"), QStringLiteral("TestDriver lib undo: ")), u"done");
    EXPECT_TRUE(test::waitUntil([&] { return test::readFile(notesFile) == "hello world"; }, std::chrono::seconds(20)))
        << test::readFile(notesFile).toStdString();

    // An item that is not a file cannot be saved; a coworker step is recorded under its name.
    const QString page = app.ask(QStringLiteral("lib page top Plain page"), QStringLiteral("TestDriver lib page: "));
    EXPECT_EQ(app.ask(QStringLiteral("lib save ") + page + QStringLiteral(" text"), QStringLiteral("TestDriver lib save: ")),
              notOnDisk);
    app.append(QStringLiteral("lib cw-step turn-1"));
    EXPECT_TRUE(app.ask(QStringLiteral("lib journal x"), QStringLiteral("TestDriver lib journal: "))
                    .endsWith(QStringLiteral("history next undo “Coworker Changes” (true) redo “” (false)")));

    // A file outside the library is edited through a kept copy; the original stays as it was until going back to it.
    EXPECT_EQ(app.ask(QStringLiteral("lib save-originals x"), QStringLiteral("TestDriver lib save-originals: ")),
              QStringLiteral("false (edits never save the originals now)"));
    app.append(QStringLiteral("lib link top ") + report);
    const auto linked = itemTitled(app, QStringLiteral("report.txt"));
    ASSERT_TRUE(linked) << app.output().toStdString();
    EXPECT_EQ(linked->second, report);
    const QString finder = QStringLiteral("TestDriver lib finder-version: ");
    EXPECT_EQ(app.ask(QStringLiteral("lib finder-version ") + linked->first, finder), QStringLiteral("false - false"));
    EXPECT_EQ(app.ask(QStringLiteral("lib save ") + linked->first + QStringLiteral(" edited here"),
                  QStringLiteral("TestDriver lib save: ")),
              u"ok");
    EXPECT_EQ(test::readFile(report), "the original");
    const auto edited = itemTitled(app, QStringLiteral("report.txt"));
    ASSERT_TRUE(edited && edited->second.startsWith(QStringLiteral(".corbelia/edits/"))) << edited->second.toStdString();
    EXPECT_EQ(test::readFile(app.libraryRoot() + u'/' + edited->second), "edited here");
    EXPECT_EQ(app.ask(QStringLiteral("lib finder-version ") + linked->first, finder),
              QStringLiteral("true ") + report + QStringLiteral(" true"));
    app.stop();

    SQLite db(app.databasePath());
    const auto paths = db.query<QString>(QStringLiteral("SELECT path FROM nodes WHERE id IN (?, ?) ORDER BY title"),
                                         {id, linked->first}, [](SQLite::Statement& s) { return s.string(0); });
    EXPECT_EQ(paths, (std::vector<QString>{QStringLiteral("My Space/notes.txt"), report}));
    EXPECT_TRUE(db.query<int>(QStringLiteral("SELECT 1 FROM edit_originals"), {}, [](SQLite::Statement&) { return 1; })
                    .empty());
    EXPECT_FALSE(db.query<int>(QStringLiteral("SELECT 1 FROM undo_journal WHERE name = 'Edit File'"), {},
                               [](SQLite::Statement&) { return 1; })
                     .empty());
}

TEST(DriverEndToEnd, EditSaveAnswersForTheFileOpenInTheViewerOnly)
{
    test::AppProcess app;
    ASSERT_TRUE(QDir().mkpath(app.libraryRoot() + QStringLiteral("/My Space")));
    ASSERT_TRUE(test::writeFile(app.libraryRoot() + QStringLiteral("/My Space/notes.txt"), "text"));
    ASSERT_TRUE(app.start({"edit-save", "mark nothing-open"}));
    const auto notes = itemTitled(app, QStringLiteral("notes.txt"));
    ASSERT_TRUE(notes) << app.output().toStdString();
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark nothing-open ")));
    EXPECT_TRUE(app.replies().filter(QStringLiteral("edit-save")).isEmpty()) << "nothing open, nothing answered";
    app.stop();

    // Opened at launch with no edit session on, the file is not written. What
    // a save with edits answers comes with the text editor, so only that an
    // answer comes is held here, not what it says.
    ASSERT_TRUE(QFile::remove(app.commandFile()));
    app.setArguments({QStringLiteral("--file"), notes->first});
    ASSERT_TRUE(app.start({"wait 1", "edit-save", "mark file-open"}));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver edit-save"))) << app.output().toStdString();
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark file-open ")));
    EXPECT_EQ(app.replies().filter(QStringLiteral("edit-save")).size(), 1);
    EXPECT_EQ(test::readFile(app.libraryRoot() + QStringLiteral("/My Space/notes.txt")), "text");
}

// The id of notes.txt in a fresh library, found by a first launch.
QString notesID(test::AppProcess& app, const QByteArray& bytes)
{
    if (!QDir().mkpath(app.libraryRoot() + QStringLiteral("/My Space"))) return QString();
    if (!test::writeFile(app.libraryRoot() + QStringLiteral("/My Space/notes.txt"), bytes)) return QString();
    if (!app.start({"mark ready"})) return QString();
    const auto notes = itemTitled(app, QStringLiteral("notes.txt"));
    app.waitForReply(QStringLiteral("^TestDriver mark ready "));
    app.stop();
    QFile::remove(app.commandFile());
    return notes ? notes->first : QString();
}

QString draftText(const test::AppProcess& app, const QString& id)
{
    const QByteArray bytes = test::readFile(app.libraryRoot() + QStringLiteral("/.corbelia/drafts/") + id +
                                            QStringLiteral(".json"));
    return QString::fromUtf8(bytes);
}

TEST(DriverEndToEnd, EditSaveWritesTheEditorsTextAndRefusesAFileChangedBehindIt)
{
    test::AppProcess app;
    const QString id = notesID(app, "first\r\n");
    ASSERT_FALSE(id.isEmpty()) << app.output().toStdString();
    const QString file = app.libraryRoot() + QStringLiteral("/My Space/notes.txt");
    app.setArguments({QStringLiteral("--file"), id, QStringLiteral("--edit")});
    ASSERT_TRUE(app.start({"wait 2", "type new ", "edit-save"}));
    ASSERT_EQ(app.waitForReply(QStringLiteral("^TestDriver edit-save")), QStringLiteral("TestDriver edit-save: true"))
        << app.output().toStdString();
    EXPECT_EQ(test::readFile(file), "new first\r\n");
    const QDir versions(app.libraryRoot() + QStringLiteral("/.corbelia/versions/") + id);
    bool kept = false;
    for (const QString& name : versions.entryList(QDir::Files))
        kept |= test::readFile(versions.filePath(name)) == "first\r\n";
    EXPECT_TRUE(kept) << versions.entryList().join(u' ').toStdString();

    // Another program writes the file behind the editor: the save refuses,
    // their text stays in the file and ours in the draft.
    ASSERT_TRUE(test::writeFile(file, "theirs\n"));
    ASSERT_TRUE(test::setModified(file, QFileInfo(file).lastModified().toSecsSinceEpoch() + 30));
    app.append(QStringLiteral("type more "));
    app.append(QStringLiteral("edit-save"));
    ASSERT_EQ(app.waitForReply(QStringLiteral("^TestDriver edit-save: false")),
              QStringLiteral("TestDriver edit-save: false"));
    EXPECT_EQ(test::readFile(file), "theirs\n");
    EXPECT_TRUE(test::waitUntil([&] { return draftText(app, id).contains(QStringLiteral("new more first")); },
                                std::chrono::seconds(10)))
        << draftText(app, id).toStdString();
}

// Edits survive a crash as a draft: the next launch takes them back while the
// file is as they left it, and only offers them once the file changed.
TEST(DriverEndToEnd, ADraftSurvivesAKillAndComesBackFreshOrStale)
{
    test::AppProcess app;
    const QString id = notesID(app, "kept\n");
    ASSERT_FALSE(id.isEmpty()) << app.output().toStdString();
    const QString file = app.libraryRoot() + QStringLiteral("/My Space/notes.txt");
    app.setArguments({QStringLiteral("--file"), id, QStringLiteral("--edit")});
    ASSERT_TRUE(app.start({"wait 2", "type lost? ", "mark typed"}));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark typed ")));
    ASSERT_TRUE(test::waitUntil([&] { return draftText(app, id).contains(QStringLiteral("lost? kept")); },
                                std::chrono::seconds(10)));
    app.kill();

    // Fresh: the editor opens with the draft, dirty, and a save writes it.
    QFile::remove(app.commandFile());
    ASSERT_TRUE(app.start({"wait 2", "edit-save"}));
    ASSERT_EQ(app.waitForReply(QStringLiteral("^TestDriver edit-save")), QStringLiteral("TestDriver edit-save: true"))
        << app.output().toStdString();
    EXPECT_EQ(test::readFile(file), "lost? kept\n");
    app.stop();

    // Stale: the draft was made against an earlier file; the editor shows the
    // file, so a save writes nothing, and the draft stays for the user.
    QFile::remove(app.commandFile());
    ASSERT_TRUE(app.start({"wait 2", "type again ", "mark typed"}));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark typed ")));
    ASSERT_TRUE(test::waitUntil([&] { return draftText(app, id).contains(QStringLiteral("again lost? kept")); },
                                std::chrono::seconds(10)));
    app.kill();
    ASSERT_TRUE(test::writeFile(file, "changed elsewhere\n"));
    QFile::remove(app.commandFile());
    ASSERT_TRUE(app.start({"wait 2", "edit-save"}));
    ASSERT_EQ(app.waitForReply(QStringLiteral("^TestDriver edit-save")), QStringLiteral("TestDriver edit-save: true"));
    EXPECT_EQ(test::readFile(file), "changed elsewhere\n");
    app.stop();
    EXPECT_TRUE(draftText(app, id).contains(QStringLiteral("again lost? kept")));
}

// Waits until a file's page editor is open and takes the keys; a
// busy machine can take far longer to read the file than any fixed wait.
bool pageEditorTakesKeys(test::AppProcess& app)
{
    const QString prefix = QStringLiteral("TestDriver focus-page: first responder ");
    return test::waitUntil([&] { return app.ask(QStringLiteral("focus-page"), prefix).endsWith(u"PageTextView"); },
                           std::chrono::seconds(40));
}

// A Word or Markdown file edited as a page keeps its edits as a draft across
// a crash, outside the killed process; the next launch takes them back and
// saves them in the file's own form.
TEST(DriverEndToEnd, APageDraftSurvivesAKillAndIsSavedBackInTheFilesOwnForm)
{
    struct Case {
        QString name;
        QByteArray bytes;
        QString drafted; // in the draft once the typing is kept
        std::function<QString(const QByteArray&)> text; // what the saved file reads as
        QString saved;
    };
    const auto wordText = [](const QByteArray& bytes) {
        const auto zip = ZipArchive::open(bytes);
        return zip ? QString::fromUtf8(zip->data(QStringLiteral("word/document.xml")).value_or(QByteArray())) : QString();
    };
    const std::vector<Case> cases{
        {QStringLiteral("Report.docx"),
         test::readFile(test::sourcePath(u"tests/office/fixtures/npm-docx-features.docx")),
         QStringLiteral("Crashed Quarterly Report"), wordText, QStringLiteral(">Crashed Quarterly Report<")},
        {QStringLiteral("plan.md"), "# Plan\n\nThe first step.\n", QStringLiteral("Crashed "),
         [](const QByteArray& bytes) { return QString::fromUtf8(bytes); },
         QStringLiteral("# Crashed Plan\n\nThe first step.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        test::AppProcess app;
        const QString file = app.libraryRoot() + QStringLiteral("/My Space/") + c.name;
        ASSERT_TRUE(QDir().mkpath(app.libraryRoot() + QStringLiteral("/My Space")));
        ASSERT_TRUE(test::writeFile(file, c.bytes));
        ASSERT_TRUE(app.start({"mark ready"}));
        const auto item = itemTitled(app, c.name);
        ASSERT_TRUE(item) << app.output().toStdString();
        app.waitForReply(QStringLiteral("^TestDriver mark ready "));
        app.stop();
        QFile::remove(app.commandFile());
        const QString id = item->first;

        app.setArguments({QStringLiteral("--file"), id, QStringLiteral("--edit")});
        ASSERT_TRUE(app.start({"mark started"}));
        ASSERT_TRUE(pageEditorTakesKeys(app)) << app.output().toStdString();
        app.append(QStringLiteral("type Crashed "));
        app.append(QStringLiteral("mark typed"));
        ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark typed ")));
        ASSERT_TRUE(test::waitUntil([&] { return draftText(app, id).contains(c.drafted); }, std::chrono::seconds(10)))
            << draftText(app, id).toStdString() << app.output().toStdString();
        app.kill();
        EXPECT_EQ(test::readFile(file), c.bytes) << "the crash wrote nothing into the file";

        QFile::remove(app.commandFile());
        ASSERT_TRUE(app.start({"mark started"}));
        ASSERT_TRUE(pageEditorTakesKeys(app)) << app.output().toStdString();
        app.append(QStringLiteral("edit-save"));
        ASSERT_EQ(app.waitForReply(QStringLiteral("^TestDriver edit-save")), QStringLiteral("TestDriver edit-save: true"))
            << app.output().toStdString();
        app.stop();
        const QString saved = c.text(test::readFile(file));
        EXPECT_TRUE(saved.contains(c.saved)) << saved.toStdString();
        EXPECT_TRUE(draftText(app, id).isEmpty()) << app.output().toStdString();
    }
}

TEST(DriverEndToEnd, ACommandFileOthersCanWriteNeverDrivesTheApplication)
{
    test::AppProcess app;
    ASSERT_TRUE(test::writeFile(app.commandFile(), "mark early\n"));
    ASSERT_EQ(chmod(QFile::encodeName(app.commandFile()).constData(), 0666), 0);
    ASSERT_TRUE(app.start());
    const auto refused = app.waitForReply(QStringLiteral("^TestDriver: not started: "));
    ASSERT_TRUE(refused) << app.output().toStdString();
    EXPECT_EQ(*refused, QStringLiteral("TestDriver: not started: the command file ") + app.commandFile() +
                            QStringLiteral(" can be written by other users"));
    // The refusal comes at launch; had the driver started, its first tick would follow within 30 ms.
    EXPECT_FALSE(app.waitForReply(QStringLiteral("^TestDriver mark"), 500ms));
}

} // namespace
