#include "coworker/runner/ProgressText.h"
#include "coworker/runner/StreamReader.h"
#include "platform/SerialQueue.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

using namespace corbelia;

namespace {

// Every callback of a run, as one line of text each, in arrival order.
class Recorder {
public:
    CoworkerRunner::Events events()
    {
        CoworkerRunner::Events e;
        e.onSession = [this](const QString& s) { add(QStringLiteral("session ") + s); };
        e.onText = [this](const QString& t, bool replace) {
            add(replace ? QStringLiteral("clear") : QStringLiteral("text ") + t);
        };
        e.onStatus = [this](const QString& s) { add(QStringLiteral("status ") + s); };
        e.onTool = [this](const QString& n, const QJsonObject&) { add(QStringLiteral("tool ") + n); };
        e.onSource = [this](const CoworkerTurn::WebSource& s) { add(QStringLiteral("source ") + s.title + u' ' + s.url); };
        e.onLinkSaved = [this](const QString& id, const QString& url) { add(QStringLiteral("saved ") + id + u' ' + url); };
        e.onLinkNotes = [this](const QString& id) { add(QStringLiteral("notes ") + id); };
        e.onDone = [this](const std::optional<QString>& r, const std::optional<QString>& f) {
            add(QStringLiteral("done ") + r.value_or(QStringLiteral("-")) + QStringLiteral(" | ") +
                f.value_or(QStringLiteral("-")));
        };
        e.onDraft = [this](const QString& page, const std::optional<QString>& mode, const QString& lines) {
            add(QStringLiteral("draft ") + page + u' ' + mode.value_or(QStringLiteral("-")) + u' ' + lines);
        };
        e.onCreated = [this](const QString& id) { add(QStringLiteral("created ") + id); };
        e.onEdited = [this](const QJsonObject& input) {
            add(QStringLiteral("edited ") + input.value(QStringLiteral("id")).toString());
        };
        return e;
    }
    // Lets the queued main-thread hops run, then hands over what arrived.
    QStringList take()
    {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        return std::exchange(m_seen, {});
    }

private:
    void add(const QString& line) { m_seen.append(line); }
    QStringList m_seen;
};

QByteArray line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray textDelta(const QString& text)
{
    return line({{"type", "stream_event"},
                 {"event", QJsonObject{{"type", "content_block_delta"},
                                       {"index", 0},
                                       {"delta", QJsonObject{{"type", "text_delta"}, {"text", text}}}}}});
}

QByteArray toolStart(const QString& id, const QString& name, int index = 1)
{
    return line({{"type", "stream_event"},
                 {"event", QJsonObject{{"type", "content_block_start"},
                                       {"index", index},
                                       {"content_block", QJsonObject{{"type", "tool_use"}, {"id", id}, {"name", name}}}}}});
}

QByteArray toolUse(const QString& id, const QString& name, const QJsonObject& input)
{
    return line({{"type", "assistant"},
                 {"message", QJsonObject{{"content", QJsonArray{QJsonObject{
                                                         {"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}}}}}}});
}

QByteArray toolResult(const QString& id, const QJsonValue& content, bool isError = false)
{
    return line({{"type", "user"},
                 {"message", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "tool_result"},
                                                                            {"tool_use_id", id},
                                                                            {"content", content},
                                                                            {"is_error", isError}}}}}}});
}

QByteArray result(const QString& text, bool isError = false, const QString& subtype = QStringLiteral("success"))
{
    return line({{"type", "result"}, {"subtype", subtype}, {"is_error", isError}, {"result", text}});
}

class StreamReaderTest : public ::testing::Test {
protected:
    void TearDown() override { CoworkerRunner::setClockForTesting({}); }
    Recorder seen;
    std::shared_ptr<StreamReader> reader = StreamReader::make(seen.events());
};

} // namespace

TEST_F(StreamReaderTest, TextBeforeAToolIsHiddenAndComesBackOnlyWhenNothingFollows)
{
    reader->readStreamEvent(textDelta(QStringLiteral("Let me look.")));
    reader->readStreamEvent(toolStart(QStringLiteral("t1"), QStringLiteral("mcp__corbelia__search")));
    reader->readStreamEvent(textDelta(QStringLiteral("Found two.")));
    reader->readStreamEvent(result(QString()));
    EXPECT_EQ(seen.take(), (QStringList{"text Let me look.", "clear", "status Searching your space", "text Found two.",
                                        "done  | -"}));

    auto again = StreamReader::make(seen.events());
    again->readStreamEvent(textDelta(QStringLiteral("Let me look.")));
    again->readStreamEvent(toolStart(QStringLiteral("t1"), QStringLiteral("mcp__corbelia__read")));
    again->readStreamEvent(result(QStringLiteral("  \n")));
    EXPECT_EQ(seen.take(), (QStringList{"text Let me look.", "clear", "status Reading", "text Let me look.",
                                        "done   \n | -"}));
}

TEST_F(StreamReaderTest, AQuietToolKeepsTheTextAndTheNextWordsStartAParagraph)
{
    reader->readStreamEvent(textDelta(QStringLiteral("Noted.")));
    reader->readStreamEvent(toolStart(QStringLiteral("t1"), QStringLiteral("mcp__corbelia__memory_save")));
    reader->readStreamEvent(toolStart(QStringLiteral("t2"), QStringLiteral("mcp__corbelia__unknown_tool")));
    EXPECT_EQ(seen.take(), (QStringList{"text Noted.", "status Noting that", "clear", "status Working"}));

    auto quiet = StreamReader::make(seen.events());
    quiet->readStreamEvent(textDelta(QStringLiteral("Noted.")));
    quiet->readStreamEvent(toolStart(QStringLiteral("t1"), QStringLiteral("open")));
    quiet->readStreamEvent(textDelta(QStringLiteral("Opened.")));
    EXPECT_EQ(seen.take(), (QStringList{"text Noted.", "status Opening", "text \n\nOpened."}));
}

TEST_F(StreamReaderTest, AssistantTextIsSpokenOnlyWhenItDidNotStream)
{
    const QByteArray said = line({{"type", "assistant"},
                                  {"message", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Hello."}}}}}}});
    const QByteArray start = line({{"type", "stream_event"}, {"event", QJsonObject{{"type", "message_start"}}}});
    reader->readStreamEvent(start);
    reader->readStreamEvent(textDelta(QStringLiteral("Hello.")));
    reader->readStreamEvent(said);
    reader->readStreamEvent(start);
    reader->readStreamEvent(said);
    // The tool's own error text, as a message of a made-up model, is never shown.
    reader->readStreamEvent(line({{"type", "assistant"},
                                  {"message", QJsonObject{{"model", "<synthetic>"},
                                                          {"content", QJsonArray{QJsonObject{{"type", "text"},
                                                                                             {"text", "Not logged in"}}}}}}}));
    // A delta without an index is still text; lines that are not objects with a type are dropped.
    reader->readStreamEvent(line({{"type", "stream_event"},
                                  {"event", QJsonObject{{"type", "content_block_delta"},
                                                        {"delta", QJsonObject{{"type", "text_delta"}, {"text", "!"}}}}}}));
    for (const char* junk : {"", "not json", "[1,2]", "{\"type\":3}", "{\"kind\":\"result\"}"}) reader->readStreamEvent(junk);
    EXPECT_EQ(seen.take(), (QStringList{"text Hello.", "text Hello.", "text !"}));
}

TEST_F(StreamReaderTest, ToolResultsReportWhatWasMadeSavedAndCited)
{
    reader->readStreamEvent(toolStart(QStringLiteral("c1"), QStringLiteral("mcp__corbelia__create_folder")));
    reader->readStreamEvent(toolResult(QStringLiteral("c1"), QStringLiteral("Made folder “Econ” (id: F-12ab)."), true));
    reader->readStreamEvent(toolStart(QStringLiteral("c2"), QStringLiteral("mcp__corbelia__create_page")));
    reader->readStreamEvent(toolResult(QStringLiteral("c2"), QJsonArray{QJsonObject{{"type", "text"}, {"text", "Made page (id: P-9)."}}}));
    reader->readStreamEvent(toolUse(QStringLiteral("s1"), QStringLiteral("mcp__corbelia__save_link"), {{"url", "https://example.org/a"}}));
    reader->readStreamEvent(toolResult(QStringLiteral("s1"), QStringLiteral("Saved.")));
    reader->readStreamEvent(toolUse(QStringLiteral("s2"), QStringLiteral("mcp__corbelia__save_link"), {{"url", "https://example.org/b"}}));
    reader->readStreamEvent(toolResult(QStringLiteral("s2"), QStringLiteral("Saved (id: L-1).")));
    reader->readStreamEvent(toolUse(QStringLiteral("n1"), QStringLiteral("mcp__corbelia__set_link_notes"), {{"id", "L-1"}}));
    reader->readStreamEvent(toolResult(QStringLiteral("n1"), QStringLiteral("Done.")));
    reader->readStreamEvent(toolUse(QStringLiteral("e1"), QStringLiteral("mcp__corbelia__edit_page"), {{"id", "P-9"}}));
    reader->readStreamEvent(toolResult(QStringLiteral("e1"), QStringLiteral("That didn't work."), true));
    reader->readStreamEvent(toolUse(QStringLiteral("w1"), QStringLiteral("WebSearch"), {{"query", "tides"}}));
    reader->readStreamEvent(toolResult(
        QStringLiteral("w1"),
        QStringLiteral("Web search results. Links: [{\"title\":\"Tides [and] \\\"moons\\\"\",\"url\":\"https://a.example/t\"},"
                       "{\"url\":\"https://b.example/u\"},{\"title\":\"no url\"}] More text ]")));
    EXPECT_EQ(seen.take(), (QStringList{"clear", "status Making a folder", "clear", "status Writing a page", "created P-9",
                                        "tool mcp__corbelia__save_link", "tool mcp__corbelia__save_link", "saved L-1 https://example.org/b",
                                        "tool mcp__corbelia__set_link_notes", "notes L-1", "tool mcp__corbelia__edit_page",
                                        "status Searching the web for “tides”", "tool WebSearch",
                                        "source Tides [and] \"moons\" https://a.example/t", "source b.example https://b.example/u"}));
}

TEST_F(StreamReaderTest, TheStatusGoesBackToThinkingOnceAfterAToolResult)
{
    const QByteArray requesting = line({{"type", "system"}, {"subtype", "status"}, {"status", "requesting"}, {"session_id", "s9"}});
    reader->readStreamEvent(requesting);
    reader->readStreamEvent(toolResult(QStringLiteral("x"), QStringLiteral("ok")));
    reader->readStreamEvent(requesting);
    reader->readStreamEvent(requesting);
    EXPECT_EQ(seen.take(), (QStringList{"session s9", "status Thinking", "session s9"}));
}

TEST_F(StreamReaderTest, TheResultLineEndsTheRunOnceWithItsSentence)
{
    reader->readStreamEvent(result(QStringLiteral("partial"), true, QStringLiteral("error_max_turns")));
    reader->processEnded(false, false);
    reader->take(QByteArray());
    EXPECT_EQ(seen.take(), (QStringList{"done - | That took too many steps, so it stopped partway. Try a smaller step, or say "
                                        "it another way."}));

    auto failed = StreamReader::make(seen.events());
    failed->readStreamEvent(result(QStringLiteral("API Error: 529 overloaded"), true));
    EXPECT_EQ(seen.take(), (QStringList{"done - | Claude is busy right now. Try again in a moment."}));
}

TEST_F(StreamReaderTest, LinesAreCutAtLineFeedsAndTheLastOneIsReadWithoutIt)
{
    const QByteArray a = textDelta(QStringLiteral("one")), b = textDelta(QStringLiteral("two"));
    reader->take(a + '\n' + b + '\n');
    const QByteArray split = textDelta(QStringLiteral("three"));
    reader->take(split.left(5));
    reader->take(split.mid(5, 10));
    EXPECT_EQ(seen.take(), (QStringList{"text one", "text two"}));
    reader->take(split.mid(15) + "\r\n\n" + result(QStringLiteral("All done.")));
    // The end of output reads the last line; the exit after it adds nothing.
    reader->take(QByteArray());
    reader->processEnded(false, false);
    EXPECT_EQ(seen.take(), (QStringList{"text three", "done All done. | -"}));
}

TEST_F(StreamReaderTest, AnEndWithoutAResultIsJudgedByTheTailOfStandardError)
{
    reader->takeErrors(QByteArray(20000, 'x').replace(100, 9, "ENOTFOUND"));
    reader->takeErrors(QByteArray("\xff\xfe bad bytes, then 401 Unauthorized\n"));
    reader->take(QByteArray());
    EXPECT_TRUE(seen.take().isEmpty()) << "nothing before the exit";
    reader->processEnded(false, false);
    EXPECT_EQ(seen.take(), (QStringList{"done - | The coworker isn’t signed in to Claude on this computer. Open a terminal, "
                                        "run claude and sign in."}));

    // Ended by our own signal (the person's stop): no sentence. Killed by
    // anyone else before it answered: the run failed.
    auto stopped = StreamReader::make(seen.events());
    stopped->processEnded(true, true);
    stopped->outputEnded();
    EXPECT_EQ(seen.take(), (QStringList{"done - | -"}));
    auto killed = StreamReader::make(seen.events());
    killed->take(textDelta(QStringLiteral("Half an")) + '\n');
    killed->processEnded(true, false);
    killed->outputEnded();
    EXPECT_EQ(seen.take(), (QStringList{"text Half an", "done - | That didn’t work. Try again, or say it another way."}));
}

TEST_F(StreamReaderTest, ALineLongerThanAnyEventEndsTheRunAndIsNeverHeld)
{
    reader->take(textDelta(QStringLiteral("Before.")) + '\n' + "{\"type\":\"stream_event\",\"text\":\"");
    const QByteArray piece(1024 * 1024, 'x');
    for (qsizetype sent = 0; sent <= StreamReader::lineLimit; sent += piece.size()) reader->take(piece);
    // What follows the long line is not read either: the run is ending.
    reader->take(QByteArray("\"}}}\n") + textDelta(QStringLiteral("After.")) + '\n' + result(QStringLiteral("Done.")) + '\n');
    reader->processEnded(true, true);
    reader->take(QByteArray());
    EXPECT_EQ(seen.take(), (QStringList{"text Before.", "done - | The coworker’s answer was too large to read, so it stopped. "
                                                        "Try a smaller step, or say it another way."}));
}

TEST_F(StreamReaderTest, TheWatchdogGivesUpOnSilenceAndOnLongRuns)
{
    double clock = 1000;
    CoworkerRunner::setClockForTesting([&clock] { return clock; });
    auto silent = StreamReader::make(seen.events());
    clock += 89;
    silent->takeErrors("still alive on standard error");
    silent->watchdogTick();
    clock += 2;
    silent->watchdogTick();
    silent->processEnded(true, true); // the terminate request ended it
    silent->outputEnded();
    EXPECT_EQ(seen.take(), (QStringList{"done - | The coworker stopped responding. Try again."}));

    auto busy = StreamReader::make(seen.events());
    for (int i = 0; i < 241; ++i) {
        clock += 1;
        busy->take(textDelta(QStringLiteral(".")) + '\n');
        busy->watchdogTick();
    }
    busy->processEnded(false, false);
    busy->outputEnded();
    const QStringList events = seen.take();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last(),
              QStringLiteral("done - | That was taking too long, so it stopped. Try a smaller step, or say it another way."));

    auto answered = StreamReader::make(seen.events());
    clock += 239;
    answered->readStreamEvent(result(QStringLiteral("Done.")));
    clock += 100;
    answered->watchdogTick();
    answered->processEnded(false, false);
    answered->outputEnded();
    EXPECT_EQ(seen.take(), (QStringList{"done Done. | -"}));
}

TEST_F(StreamReaderTest, APageBeingWrittenIsPreviewedByCompleteLines)
{
    double clock = 50;
    CoworkerRunner::setClockForTesting([&clock] { return clock; });
    auto writer = StreamReader::make(seen.events());
    const auto delta = [&](const QString& partial) {
        writer->readStreamEvent(line({{"type", "stream_event"},
                                      {"event", QJsonObject{{"type", "content_block_delta"},
                                                            {"index", 2},
                                                            {"delta", QJsonObject{{"type", "input_json_delta"},
                                                                                  {"partial_json", partial}}}}}}));
    };
    writer->readStreamEvent(toolStart(QStringLiteral("w"), QStringLiteral("mcp__corbelia__write_page"), 2));
    delta(QStringLiteral("{\"id\": \"P-1\", \"text\": \"# Plan\\nFirst"));
    clock += 0.1;
    delta(QStringLiteral(" step\\nThird"));
    clock += 0.3;
    delta(QStringLiteral(" li"));
    clock += 0.3;
    delta(QStringLiteral("ne\", \"mode\": \"append\""));
    EXPECT_EQ(seen.take(), (QStringList{"clear", "status Writing", "draft P-1 - # Plan", "draft P-1 - # Plan\nFirst step"}));
}

TEST_F(StreamReaderTest, LinesHeldBackByThePreviewsPaceShowWhenTheModelPausesAfterThem)
{
    double clock = 50;
    CoworkerRunner::setClockForTesting([&clock] { return clock; });
    auto writer = StreamReader::make(seen.events());
    const auto delta = [&](const QString& partial) {
        StreamReader::queue().sync([&] {
            writer->readStreamEvent(line({{"type", "stream_event"},
                                          {"event", QJsonObject{{"type", "content_block_delta"},
                                                                {"index", 2},
                                                                {"delta", QJsonObject{{"type", "input_json_delta"},
                                                                                      {"partial_json", partial}}}}}}));
        });
    };
    StreamReader::queue().sync(
        [&] { writer->readStreamEvent(toolStart(QStringLiteral("w"), QStringLiteral("mcp__corbelia__write_page"), 2)); });
    delta(QStringLiteral("{\"id\": \"P-1\", \"text\": \"# Plan\\n"));
    // The next line comes quickly, and then nothing for a while.
    clock += 0.1;
    delta(QStringLiteral("Call the bank.\\nPay"));
    EXPECT_EQ(seen.take(), (QStringList{"clear", "status Writing", "draft P-1 - # Plan"}));
    QStringList later;
    ASSERT_TRUE(test::waitUntil([&] {
        StreamReader::queue().sync([] {});
        later += seen.take();
        return !later.isEmpty();
    })) << "the held line shows without another piece of input";
    EXPECT_EQ(later, (QStringList{"draft P-1 - # Plan\nCall the bank."}));
}

namespace {

const char* const queueAtQuit = "CORBELIA_TEST_STREAM_QUEUE_AT_QUIT";

// What the stream queue's work did as the application object went.
struct HeldWork {
    std::mutex mutex;
    std::condition_variable wake;
    bool running = false;
    bool letGo = false;
    bool finished = false;
    bool laterRan = false;
};

HeldWork& heldWork()
{
    static HeldWork* held = new HeldWork; // outlives the application object
    return *held;
}

// Held by the work queued behind: it lets the running work end when that
// work goes, whether it ran or was dropped.
struct LetsGo {
    ~LetsGo()
    {
        HeldWork& held = heldWork();
        {
            std::lock_guard lock(held.mutex);
            held.letGo = true;
        }
        held.wake.notify_all();
    }
};

} // namespace

// The application object goes while a reader's work runs on the stream
// queue and more waits behind it: the running work ends first, what waits
// is dropped, and the queue takes nothing after, so no reader reads and no
// callback is posted once the application object is gone. Run in a process
// of its own, whose end is the quit.
TEST(StreamReaderQueue, StopsAsTheApplicationGoes)
{
    if (qEnvironmentVariableIsSet(queueAtQuit)) {
        HeldWork& held = heldWork();
        SerialQueue& queue = StreamReader::queue();
        queue.async([] {
            HeldWork& held = heldWork();
            std::unique_lock lock(held.mutex);
            held.running = true;
            held.wake.notify_all();
            // Bounded, so that a queue that is never stopped still lets the
            // process end and the parent read what it said.
            held.finished = held.wake.wait_for(lock, std::chrono::seconds(30), [&] { return held.letGo; });
        });
        queue.async([letGo = std::make_shared<LetsGo>()] {
            HeldWork& held = heldWork();
            std::lock_guard lock(held.mutex);
            held.laterRan = true;
        });
        {
            std::unique_lock lock(held.mutex);
            ASSERT_TRUE(held.wake.wait_for(lock, std::chrono::seconds(30), [&] { return held.running; }));
        }
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] {
            HeldWork& held = heldWork();
            bool finished = false, laterRan = false;
            {
                std::lock_guard lock(held.mutex);
                finished = held.finished;
                laterRan = held.laterRan;
            }
            bool taken = false;
            if (finished) StreamReader::queue().sync([&] { taken = true; });
            std::printf("running work %s; waiting work %s; later work %s\n", finished ? "ended" : "still running",
                        laterRan ? "ran" : "dropped", !finished ? "unknown" : taken ? "taken" : "dropped");
            std::fflush(stdout);
        });
        return;
    }
    const test::ChildRun run = test::runAgainInAChild(queueAtQuit, QStringLiteral("1"));
    ASSERT_TRUE(run.ended) << "the run did not end";
    EXPECT_TRUE(run.passed) << run.said.toStdString();
    EXPECT_TRUE(run.said.contains(QStringLiteral("running work ended; waiting work dropped; later work dropped")))
        << run.said.toStdString();
}

TEST(StreamText, PartialStringsUnescapeUpToTheirEnd)
{
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {R"({"text": "caf\u00e9 ok"})", "café ok"},
        {R"({"text": "smile \ud83d\ude00!"})", "smile \xF0\x9F\x98\x80!"},
        {R"({"text": "cut \ud83dx"})", "cut "},
        {R"({"text": "a\r\nb\tc \"q\" \/ \\"})", "a\nb\tc \"q\" / \\"},
        {R"({"text": "ends in \)", "ends in "},
        {R"({"text": "lone \ude00 low"})", "lone  low"},
        {R"({"text" : "unfinished)", "unfinished"},
        {R"({"markdown": "x"})", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        const std::optional<QString> got = partialJSONString(QStringLiteral("text"), QString::fromUtf8(text));
        if (value)
            EXPECT_EQ(got, QString::fromUtf8(*value)) << text;
        else
            EXPECT_EQ(got, std::nullopt) << text;
    }
    EXPECT_EQ(jsonString(QStringLiteral("id"), QStringLiteral("{\"id\" :\"P-1\"}")), QStringLiteral("P-1"));
    EXPECT_EQ(jsonString(QStringLiteral("id"), QStringLiteral("{\"id\": \"P-\\\"1\"}")), std::nullopt);
    EXPECT_EQ(jsonString(QStringLiteral("id"), QStringLiteral("{\"id\": \"P-1")), std::nullopt);
    EXPECT_EQ(createdID(QStringLiteral("Made it (id: A-1b2). Also (id: B)")), QStringLiteral("A-1b2"));
    EXPECT_EQ(createdID(QStringLiteral("(id: )")), std::nullopt);
}

TEST(StreamText, WebLinksComeFromJSONOrAMarkedList)
{
    const auto links = [](const char* text) {
        QStringList out;
        for (const CoworkerTurn::WebSource& s : CoworkerRunner::webLinks(QString::fromUtf8(text))) out.append(s.title + u'|' + s.url);
        return out;
    };
    EXPECT_EQ(links(R"([{"title":"A","url":"http://a.example/1"},{"url":"http://b.example:8080/2"},{"title":"no url"}])"),
              (QStringList{"A|http://a.example/1", "b.example|http://b.example:8080/2"}));
    EXPECT_EQ(links(R"([{"title":"A","url":"ftp-not-web"}])"), QStringList());
    EXPECT_EQ(links(R"(Links: [{"title":"x]","url":"http://c.example"}] trailing } ])"), (QStringList{"x]|http://c.example"}));
    EXPECT_EQ(links(R"(Links: [{"url":"no-host-http"}])"), (QStringList{"no-host-http|no-host-http"}));
    EXPECT_EQ(links(R"(Links: [{"url":"http://open.example")"), QStringList());
    EXPECT_EQ(balancedEnd(QStringLiteral("[{]")), std::optional<qsizetype>());
    EXPECT_EQ(balancedEnd(QStringLiteral("[}")), std::optional<qsizetype>(1));
}

TEST(ProgressText, SentencesNameTheCountsAndTheWords)
{
    const std::tuple<const char*, const char*, std::optional<const char*>> cases[] = {
        {"mcp__corbelia__search", R"({"query":"tax"})", "Searching for “tax”"},
        {"search", R"({"query":"tax","within":"no-such-id"})", "Searching for “tax”"},
        {"trash", R"({"ids":["a"]})", "Moving 1 item to the Trash"},
        {"move", "{}", "Moving 0 items"},
        {"arrange", R"({"ids":["a","b"]})", "Arranging 2 items"},
        {"make_fan", R"({"ids":["a","b","c"]})", "Stacking 3 items into a fan"},
        {"create_page", R"({"title":"Plan"})", "Creating “Plan”"},
        {"create_folder", "{}", "Creating folder “”"},
        {"WebSearch", R"({"query":"news"})", "Searching the web for “news”"},
        {"WebFetch", R"({"url":"https://www.example.org/a?b"})", "Reading www.example.org"},
        {"WebFetch", R"({"url":"bareword"})", std::nullopt},
        {"rename", R"({"id":"missing"})", std::nullopt},
        {"read", R"({"ids":["missing"]})", std::nullopt},
        {"list", "{}", std::nullopt},
        {"memory_save", "{}", std::nullopt},
    };
    for (const auto& [name, input, sentence] : cases) {
        const std::optional<QString> got = CoworkerRunner::progressText(
            QString::fromLatin1(name), QJsonDocument::fromJson(QByteArray(input)).object());
        if (sentence)
            EXPECT_EQ(got, QString::fromUtf8(*sentence)) << name << input;
        else
            EXPECT_EQ(got, std::nullopt) << name << input;
    }
    EXPECT_EQ(statusLabels().size(), 30);
    EXPECT_EQ(itemCount(1), QStringLiteral("1 item"));
}
