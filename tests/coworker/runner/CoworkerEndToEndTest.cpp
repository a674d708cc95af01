/*
 * Drives the real application as a separate process, with a fake command-line tool in place of the
 * real one, and checks what one question leaves behind. Each test picks the tool's behaviour
 * through FAKE_CLAUDE_MODE before the start, asks through a "do ask" command, and then polls the
 * application's database until the stored conversation has a finished turn. What the user gets is
 * read from that turn; what the tool was sent is read from the JSON report it writes into a
 * scratch directory. The report is therefore read only after the turn is done.
 */
#include "coworker/CoworkerThread.h"
#include "../FakeClaude.h"
#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/ProcessTree.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// One conversation row, cut down to what the tests compare. A null session_id arrives as an empty
// string, and turns that don't parse arrive as an empty list, which storedThread takes as not
// finished yet.
struct StoredThread {
    QString title;
    QString session;
    QList<CoworkerTurn> turns;
};

// The conversation the application stored, once it has a finished turn (and
// the title asked for, when one is).
std::optional<StoredThread> storedThread(const test::AppProcess& app, const QString& title = {})
{
    // Stays empty unless a poll finds a match, so running out of time comes back as nullopt and
    // the caller can fail with the application's output.
    std::optional<StoredThread> found;
    test::waitUntil(
        [&] {
            if (!QFile::exists(app.databasePath())) return false;
            try {
                // The connection lives for one poll only, so the test holds none open between
                // polls while the application writes.
                SQLite db(app.databasePath());
                // Without an ORDER BY, and with only the front row looked at, this suits tests
                // that make a single conversation.
                const auto rows = db.query<StoredThread>(
                    QStringLiteral("SELECT title, coalesce(session_id, ''), turns FROM coworker_threads"), {},
                    [](SQLite::Statement& s) {
                        return StoredThread{s.string(0), s.string(1),
                                            CoworkerRecords::turns(s.string(2).toUtf8()).value_or(QList<CoworkerTurn>())};
                    });
                // Only the last turn has to be done. The title can be stored later than the
                // answer, so a caller that names one keeps waiting past the finished turn until
                // both are there.
                if (!rows.empty() && !rows.front().turns.isEmpty() && rows.front().turns.last().done &&
                    (title.isEmpty() || rows.front().title == title))
                    found = rows.front();
            } catch (const SQLite::Failure&) {
                // Not written yet.
            }
            return found.has_value();
        },
        std::chrono::seconds(30));
    return found;
}

// The application with the fake tool installed where the runner looks first.
class CoworkerEndToEnd : public ::testing::Test {
protected:
    // Has to happen before start(), since a process gets its environment when it is launched. The
    // tool learns the report's path through the application that runs it.
    void SetUp() override
    {
        ASSERT_TRUE(test::installFakeClaude(app, test::fakeClaude()));
        app.setEnvironment(QStringLiteral("FAKE_CLAUDE_REPORT"), scratch.filePath(QStringLiteral("report.json")));
    }
    // Parses the file anew at each call. Content that isn't a JSON object gives an empty one,
    // whose lookups yield empty strings and zeroes, so a bad report fails an expectation instead
    // of crashing the test.
    QJsonObject report() const
    {
        return QJsonDocument::fromJson(test::readFile(scratch.filePath(QStringLiteral("report.json")))).object();
    }

    // Declared before the application so that it is destroyed after it: the directory outlives the
    // process object whose tool writes there.
    QTemporaryDir scratch;
    test::AppProcess app;
};

} // namespace

TEST_F(CoworkerEndToEnd, AQuestionAskedInTheWindowIsAnsweredAndStored)
{
    app.setEnvironment(QStringLiteral("FAKE_CLAUDE_MODE"), QStringLiteral("replay"));
    ASSERT_TRUE(app.start({QStringLiteral("wait 1"), QStringLiteral("do ask find my notes")}));
    // The first answer names the conversation through a one-shot run.
    const std::optional<StoredThread> thread = storedThread(app, QStringLiteral("Finding my notes"));
    ASSERT_TRUE(thread) << app.output().toStdString();
    ASSERT_EQ(thread->turns.size(), 1);
    const CoworkerTurn& turn = thread->turns.first();
    EXPECT_EQ(turn.question, QStringLiteral("find my notes"));
    EXPECT_EQ(turn.answer, QStringLiteral("Here is what I found."));
    EXPECT_EQ(turn.error, std::nullopt);
    EXPECT_EQ(turn.status, std::nullopt);
    // Testing the optional first keeps a missing log from being dereferenced; it fails the
    // expectation instead. The file is named after the turn, so a turn with id X ends in
    // "/undo-X.jsonl".
    EXPECT_TRUE(turn.undoLog && turn.undoLog->endsWith(QStringLiteral("/undo-") + turn.id + QStringLiteral(".jsonl")));
    // The session the tool reported is the conversation's from now on.
    EXPECT_EQ(thread->session, report().value(QStringLiteral("args")).toArray().last().toString());

    // The message carried the dated context of the screen ahead of the question.
    const QJsonObject message = QJsonDocument::fromJson(report().value(QStringLiteral("input")).toString().toUtf8()).object();
    // The text is the last content item. An attached picture would come before it, as the test
    // with Harbour.png shows.
    const QString text = message.value(QStringLiteral("message")).toObject().value(QStringLiteral("content")).toArray().last()
                             .toObject().value(QStringLiteral("text")).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<context>\nNow: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nOn screen: ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("</context>\n\nfind my notes"))) << text.right(80).toStdString();
    // The tool server of the configuration is this same program, on this library.
    const QJsonObject server = report().value(QStringLiteral("config")).toObject().value(QStringLiteral("mcpServers"))
                                   .toObject().value(QStringLiteral("corbelia")).toObject();
    // Only the file name is compared, because the directory depends on where the program was
    // built.
    EXPECT_EQ(QFileInfo(server.value(QStringLiteral("command")).toString()).fileName(), QStringLiteral("corbelia"));
    EXPECT_EQ(server.value(QStringLiteral("env")).toObject().value(QStringLiteral("CORBELIA_LIBRARY")).toString(),
              app.libraryRoot());
    app.stop();
}

TEST_F(CoworkerEndToEnd, PassagesFoundWithoutSearchByMeaningAreSaidToBeMatchedByWords)
{
    app.setEnvironment(QStringLiteral("FAKE_CLAUDE_MODE"), QStringLiteral("replay"));
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    // The note is written before the start, so it is already in the library when the application
    // comes up.
    ASSERT_TRUE(QDir().mkpath(space));
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("Orchard.md"),
                                "Orchard notes\n\nThe quincunx planting of the pear trees, row by row.\n"));
    ASSERT_TRUE(app.start());
    // Both rows are needed before asking: the note's own text among the chunks, and the mark that
    // the chunks are ready. A question put sooner could go out without the passage this test looks
    // for.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            try {
                SQLite db(app.databasePath());
                return !db.query<int>(QStringLiteral("SELECT 1 FROM chunks WHERE body LIKE '%quincunx%'"), {},
                                      [](SQLite::Statement&) { return 1; })
                            .empty() &&
                       !db.query<int>(QStringLiteral("SELECT 1 FROM index_meta WHERE key = 'chunks.ready'"), {},
                                      [](SQLite::Statement&) { return 1; })
                            .empty();
            } catch (const SQLite::Failure&) {
                // A database that can't be opened or queried yet counts as not ready, and the next
                // poll tries again.
                return false;
            }
        },
        std::chrono::seconds(60)))
        << app.output().toStdString();
    app.append(QStringLiteral("do ask find the quincunx planting"));
    ASSERT_TRUE(storedThread(app)) << app.output().toStdString();
    const QString text = QJsonDocument::fromJson(report().value(QStringLiteral("input")).toString().toUtf8())
                             .object().value(QStringLiteral("message")).toObject().value(QStringLiteral("content"))
                             .toArray().last().toObject().value(QStringLiteral("text")).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("quincunx planting of the pear trees"))) << text.toStdString();
    // The closing tag is part of the expected text, which pins the remark to the end of the found
    // passages, after the passages themselves.
    EXPECT_TRUE(text.contains(QStringLiteral("(Search by meaning isn't available on this computer, so these passages were "
                                             "matched by their words alone.)\n</found>")))
        << text.toStdString();
    app.stop();
}

TEST_F(CoworkerEndToEnd, ARunThatFailsEndsTheTurnWithAPlainSentence)
{
    app.setEnvironment(QStringLiteral("FAKE_CLAUDE_MODE"), QStringLiteral("crash"));
    ASSERT_TRUE(app.start({QStringLiteral("wait 1"), QStringLiteral("do ask find my notes")}));
    // No title is asked for here: the wait ends with the finished turn, whatever the conversation
    // is called.
    const std::optional<StoredThread> thread = storedThread(app);
    ASSERT_TRUE(thread) << app.output().toStdString();
    const CoworkerTurn& turn = thread->turns.first();
    // The stored error is the sentence meant for the user, compared to the letter, including its
    // curly apostrophe.
    EXPECT_EQ(turn.error, QStringLiteral("Claude couldn’t be reached. Check that this computer is online, then try again."));
    EXPECT_TRUE(turn.answer.isEmpty());
    app.stop();
}

TEST_F(CoworkerEndToEnd, AHugeLineFromTheToolEndsTheTurnAndTheWindowKeepsAnswering)
{
    app.setEnvironment(QStringLiteral("FAKE_CLAUDE_MODE"), QStringLiteral("huge-line"));
    // The sanitizer's quarantine would hold every freed chunk and count it.
    app.setEnvironment(QStringLiteral("ASAN_OPTIONS"),
                       qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":quarantine_size_mb=16"));
    // Started without commands, so that the memory reading below is taken before the question is
    // asked.
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.ask(QStringLiteral("status"), QStringLiteral("TestDriver status: ")).startsWith(QStringLiteral("active")));
    const qint64 pid = app.processId();
    // VmHWM is the highest resident size the process has reached, and it doesn't fall when memory
    // is freed. The second reading therefore catches a short spike that is over by the time it is
    // taken.
    const qint64 before = test::statusKB(pid, "VmHWM");
    ASSERT_GT(before, 0);
    app.append(QStringLiteral("do ask find my notes"));
    const std::optional<StoredThread> thread = storedThread(app);
    ASSERT_TRUE(thread) << app.output().toStdString();
    EXPECT_EQ(thread->turns.first().error, QStringLiteral("The coworker’s answer was too large to read, so it stopped. Try "
                                                          "a smaller step, or say it another way."));
    EXPECT_TRUE(thread->turns.first().answer.isEmpty());
    // The window still answers, the tool is gone, and the line was never
    // held whole: 200 MB of it grew the window by far less.
    EXPECT_TRUE(app.ask(QStringLiteral("status"), QStringLiteral("TestDriver status: ")).startsWith(QStringLiteral("active")));
    // A report without a pid reads as 0, which the assertion stops before it is used as a process
    // id.
    const qint64 child = report().value(QStringLiteral("pid")).toInteger();
    ASSERT_GT(child, 0);
    // Polled because the tool's process may end a little after its turn is stored as done.
    EXPECT_TRUE(test::waitUntil([child] { return !test::alive(child); }, std::chrono::seconds(30)));
    const qint64 peak = test::statusKB(pid, "VmHWM");
    RecordProperty("start_resident_kb", std::to_string(before));
    RecordProperty("peak_resident_kb", std::to_string(peak));
    // The readings are in kB, so 500 * 1024 allows a growth of 500 MB over the figure at the
    // start.
    EXPECT_LT(peak - before, 500 * 1024) << "grew from " << before << " kB to " << peak << " kB";
#if !defined(__SANITIZE_ADDRESS__)
    // The total is bounded only in builds without AddressSanitizer, whose shadow memory and
    // quarantine add to the resident size.
    EXPECT_LT(peak, 500 * 1024);
#endif
    app.stop();
}

TEST_F(CoworkerEndToEnd, TheToolStartsThisProgramAsItsToolServerAndItsChangesLand)
{
    app.setEnvironment(QStringLiteral("FAKE_CLAUDE_MODE"), QStringLiteral("mcp"));
    ASSERT_TRUE(app.start({QStringLiteral("wait 1"), QStringLiteral("do ask make a page of notes and find it")}));
    const std::optional<StoredThread> thread = storedThread(app);
    ASSERT_TRUE(thread) << app.output().toStdString();
    const CoworkerTurn& turn = thread->turns.first();
    EXPECT_EQ(turn.error, std::nullopt) << turn.error.value_or(QString()).toStdString();
    // The page the tool server made is in the library, the answer's footer
    // names it however soon the window's model caught up with the tool
    // server's write, and its change log says how to take it back.
    SQLite db(app.databasePath());
    // The page's id is made during the run, so it is looked up by title and kind and then used to
    // build the expected footer.
    const auto pages = db.query<QString>(QStringLiteral("SELECT id FROM nodes WHERE title = 'Fake notes' AND kind = 'page'"), {},
                                         [](SQLite::Statement& s) { return s.string(0); });
    ASSERT_EQ(pages.size(), 1u);
    // The invisible character U+2063 after the blank line marks where the answer ends and the
    // footer begins. The footer links the page by its id, as in [Fake notes](node:ID).
    EXPECT_EQ(turn.answer, QStringLiteral("Made Fake notes and found it again.\n\n\u2063Changed [Fake notes](node:") +
                               pages.front() + u')');
    ASSERT_TRUE(turn.undoLog);
    const QByteArray log = test::readFile(*turn.undoLog);
    EXPECT_TRUE(log.contains(pages.front().toUtf8())) << log.constData();
    app.stop();
}

TEST_F(CoworkerEndToEnd, APictureOnScreenGoesWithTheQuestion)
{
    app.setEnvironment(QStringLiteral("FAKE_CLAUDE_MODE"), QStringLiteral("replay"));
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    ASSERT_TRUE(QDir().mkpath(space));
    // Larger than what is sent, so that the scaling shows: 2400 by 1200 becomes 1568 by 784, the
    // same factor of about 0.653 on both sides.
    QImage photo(2400, 1200, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    ASSERT_TRUE(photo.save(space + QStringLiteral("Harbour.png")));
    ASSERT_TRUE(app.start());
    std::optional<QString> id;
    // The predicate also stores the id it finds, so once the wait succeeds the optional can be
    // dereferenced below.
    ASSERT_TRUE(test::waitUntil([&] { return (id = test::idOf(app, QStringLiteral("Harbour.png"))).has_value(); },
                                std::chrono::seconds(20)));
    // The point is first awaited as part of the canvas, so that the next wait, for something else
    // at the same point, really shows that opening the picture changed the screen.
    ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                                std::chrono::seconds(10)));
    app.append(QStringLiteral("openid ") + *id);
    // The question must not go out before this, since only a picture on screen is attached.
    ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) != u"corbelia::CanvasScreen"; },
                                std::chrono::seconds(10)));
    app.append(QStringLiteral("do ask what is in this picture"));
    ASSERT_TRUE(storedThread(app)) << app.output().toStdString();

    const QJsonArray content = QJsonDocument::fromJson(report().value(QStringLiteral("input")).toString().toUtf8())
                                   .object().value(QStringLiteral("message")).toObject().value(QStringLiteral("content")).toArray();
    // Two items in a fixed order: the picture first, then the text. The size is asserted because
    // both are reached by index.
    ASSERT_EQ(content.size(), 2) << app.output().toStdString();
    const QJsonObject source = content[0].toObject().value(QStringLiteral("source")).toObject();
    // The file on disk is a PNG, but it is sent as a JPEG; decoding the data below confirms that
    // the bytes match the declared type.
    EXPECT_EQ(source.value(QStringLiteral("media_type")).toString(), QStringLiteral("image/jpeg"));
    EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(source.value(QStringLiteral("data")).toString().toLatin1()), "JPEG").size(),
              QSize(1568, 784));
    EXPECT_TRUE(content[1].toObject().value(QStringLiteral("text")).toString().endsWith(
        QStringLiteral("</context>\n\n“Harbour.png”, the picture on screen, is attached.\n\nwhat is in this picture")))
        << content[1].toObject().value(QStringLiteral("text")).toString().toStdString();
    app.stop();
}
