/*
 * Checks the facts that go with a feedback message: their names and order, the counts drawn from
 * the library, the single words for the view and the search state, and the web address that
 * carries them all. One test starts the application and asks it for that address; the others call
 * Feedback and SystemFacts directly. The order is part of what is tested, since the address
 * repeats the facts as query items in the same sequence. The first test replaces the process-wide
 * main bundle and has to take its replacement away at the end.
 */
#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/MiniPDF.h"
#include "support/TestSupport.h"
#include "updates/Feedback.h"
#include "updates/SystemFacts.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

Node node(const QString& id, NodeKind kind, const QString& title, const std::optional<QString>& path = std::nullopt,
          bool trashed = false)
{
    // Without a path the node keeps the default of its path field, which is how pages and
    // path-less files are made here. A trashed node differs from a live one just by having a
    // deletion time, set to now.
    Node n;
    n.id = id;
    n.kind = kind;
    n.title = title;
    if (path) n.path = *path;
    if (trashed) n.deletedAt = Date::now();
    return n;
}

QStringList names(const QList<Feedback::Fact>& facts)
{
    // Repeated names are kept, so a fact listed twice would show up in the order comparison below.
    QStringList out;
    for (const Feedback::Fact& fact : facts) out << fact.first;
    return out;
}

TEST(FeedbackFacts, TheFactsComeInTheirOrderWithTheLibraryCounts)
{
    // The build number is left unset on purpose: the fact "b" must then read "?" while "v" still
    // gives 1.4.
    SystemFacts::Bundle bundle;
    bundle.shortVersion = QStringLiteral("1.4");
    SystemFacts::setMainBundleForTesting(bundle);
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("library.sqlite"));
    // 3 << 20 is 3145728 bytes, exactly 3 MiB, so "db" has to be 3. The file holds zeros and is no
    // real database, which means the figure must come from the file size alone.
    ASSERT_TRUE(test::writeFile(database, QByteArray(3 << 20, '\0')));
    // Nodes e and f are trashed and count nowhere. That leaves a, b, c and d, so 4 items. Of these
    // a and b are files, b alone is linked because its path is absolute and lies outside the
    // library, and c is the one page. The folder d counts as an item but not as a file.
    QHash<QString, Node> nodes;
    for (const Node& n : {node("a", NodeKind::file, "a.pdf", QStringLiteral("Work/a.pdf")),
                          node("b", NodeKind::file, "b.txt", QStringLiteral("/elsewhere/b.txt")),
                          node("c", NodeKind::page, "Notes"), node("d", NodeKind::folder, "Work", QStringLiteral("Work")),
                          node("e", NodeKind::page, "Gone", std::nullopt, true),
                          node("f", NodeKind::file, "gone.pdf", QStringLiteral("/x/gone.pdf"), true)})
        nodes.insert(n.id, n);

    Feedback::Screen screen;
    screen.hasCanvas = true;
    const QList<Feedback::Fact> facts = Feedback::feedbackFacts(QStringLiteral("none"), nodes, database, screen,
                                                                QStringLiteral("off"), false);
    const QStringList order = names(facts);
    // This is the full order for the default channel. "ch" is missing because the last argument of
    // feedbackFacts is false here; the early channel is tried further down.
    const QStringList wanted = {"from", "v",  "b",     "os", "mac",   "chip", "ram", "items", "files", "linked",
                                "pages", "db", "ai", "smart", "view", "mem",  "up",  "lang"};
    // Facts the machine cannot give are left out; the rest keep their order.
    QStringList expected;
    // Dropping absent names makes the comparison work on machines that give fewer facts. An
    // unknown, repeated or misplaced name still fails, because it stays in the actual order but
    // not in the expected one.
    for (const QString& name : wanted)
        if (order.contains(name)) expected << name;
    EXPECT_EQ(order, expected);
    // The filter above would also hide the loss of a fact that has to be there, so the names that
    // do not depend on the machine are checked one by one.
    for (const char* always : {"from", "v", "b", "os", "ram", "items", "files", "linked", "pages", "db", "ai", "smart",
                               "view", "lang"})
        EXPECT_TRUE(order.contains(QLatin1String(always))) << always;
    EXPECT_EQ(order.first(), QStringLiteral("from"));
    EXPECT_EQ(order.last(), QStringLiteral("lang"));

    // From here the facts are looked up by name, so the value checks do not depend on position.
    QHash<QString, QString> value;
    for (const Feedback::Fact& fact : facts) value.insert(fact.first, fact.second);
    EXPECT_EQ(value["from"], QStringLiteral("app"));
    EXPECT_EQ(value["v"], QStringLiteral("1.4"));
    EXPECT_EQ(value["b"], QStringLiteral("?")) << "no build number";
    EXPECT_EQ(value["items"], QStringLiteral("4"));
    EXPECT_EQ(value["files"], QStringLiteral("2"));
    EXPECT_EQ(value["linked"], QStringLiteral("1"));
    EXPECT_EQ(value["pages"], QStringLiteral("1"));
    EXPECT_EQ(value["db"], QStringLiteral("3"));
    EXPECT_EQ(value["view"], QStringLiteral("canvas-top"));
    // Two dots mean a version of three parts, whatever the system's own version is.
    EXPECT_EQ(value["os"].count(u'.'), 2);

    // The early channel adds "ch" right after "b".
    const QStringList early = names(Feedback::feedbackFacts(QStringLiteral("key"), {}, QString(), screen,
                                                            QStringLiteral("on"), true));
    // Four names are needed for the comparison of the first four. No nodes and no database path
    // are given here, so the early list also covers the empty library.
    ASSERT_GE(early.size(), 4);
    EXPECT_EQ(early.mid(0, 4), (QStringList{"from", "v", "b", "ch"}));
    EXPECT_FALSE(early.contains(QStringLiteral("db"))) << "no database, no size";

    // The address: the contact page with the facts as query items, in order.
    const QUrl url = Feedback::feedbackURL(facts);
    EXPECT_TRUE(url.toString().startsWith(Feedback::contactURL().toString() + u'?'));
    EXPECT_EQ(url.path(), QStringLiteral("/contact"));
    // Full decoding undoes the percent-encoding of the address, so that each item can be compared
    // with the plain text of its fact.
    const QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // A fatal check, since the loop below uses one index for both lists.
    ASSERT_EQ(items.size(), facts.size());
    for (qsizetype i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], facts[i]);
    // The replaced bundle is shared by the whole process. Left in place, it would give later tests
    // version 1.4 with no build.
    SystemFacts::setMainBundleForTesting(std::nullopt);
}

TEST(FeedbackFacts, WhatIsOnScreenIsOneCoarseWord)
{
    struct Case {
        std::optional<Node> viewed;
        bool canvas, page, website, trash, folder;
        const char* fact;
    };
    // The first three rows show that a viewed file wins over everything else. Its path gives the
    // extension before the title does: "Report" with Work/X.PDF becomes file-pdf, in lower case.
    // Without a path the title is used, and with no extension the word is file-other. The next
    // five rows switch off one flag at a time, which fixes the order page, website, trash, folder,
    // top level. The last row shows that a page without a canvas still gives "none".
    const Case cases[] = {
        {node("x", NodeKind::file, "Report", QStringLiteral("Work/X.PDF")), true, true, false, false, false, "file-pdf"},
        {node("x", NodeKind::file, "Report.Docx"), false, false, false, false, false, "file-docx"},
        {node("x", NodeKind::file, "README", QStringLiteral("Work/README")), true, false, false, false, false,
         "file-other"},
        {std::nullopt, true, true, true, true, true, "page"},
        {std::nullopt, true, false, true, true, true, "website"},
        {std::nullopt, true, false, false, true, true, "trash"},
        {std::nullopt, true, false, false, false, true, "canvas-folder"},
        {std::nullopt, true, false, false, false, false, "canvas-top"},
        {std::nullopt, false, true, false, false, false, "none"},
    };
    for (const Case& c : cases) {
        // The values are filled in by position. Five of them are bools, so a changed member order
        // in Screen would still compile but would test the wrong flags.
        Feedback::Screen screen{c.viewed, c.canvas, c.page, c.website, c.trash, c.folder};
        EXPECT_EQ(Feedback::viewFact(screen), QString::fromLatin1(c.fact));
    }
}

// What the running system tells of the processor and of this process's
// memory, wherever it tells it.
TEST(FeedbackFacts, TheMachineFactsAreReadFromTheSystem)
{
    const QString cpuinfo = QString::fromUtf8(test::readFile(QStringLiteral("/proc/cpuinfo")));
    // The multiline option lets ^ and $ match at each line of the file instead of just at its
    // ends. The value must start with a visible character, so a blank model name counts as no
    // match.
    const QRegularExpression model(QStringLiteral("^model name\\s*:\\s*(\\S.*)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch named = model.match(cpuinfo);
    // Some processors, many ARM ones among them, have no "model name" line. The name must then be
    // absent, not an empty string.
    if (named.hasMatch())
        EXPECT_EQ(SystemFacts::processorName(), named.captured(1).trimmed());
    else
        EXPECT_EQ(SystemFacts::processorName(), std::nullopt);
    const std::optional<qint64> footprint = SystemFacts::footprintMiB();
    ASSERT_TRUE(footprint) << "every Linux process has a resident size";
    EXPECT_GT(*footprint, 0);
    EXPECT_GT(SystemFacts::memoryGiB(), 0);
}

TEST(FeedbackFacts, TheSmartSearchStateIsOneWord)
{
    using K = SmartStatus::Kind;
    // Downloading at 0 and at 0.6 gives the same word as installing, so the progress does not show
    // in the fact.
    const std::pair<SmartStatus::State, const char*> cases[] = {
        {{K::ready}, "on"},          {{K::off}, "off"},       {{K::downloading, 0}, "getting-ready"},
        {{K::downloading, 0.6}, "getting-ready"}, {{K::installing}, "getting-ready"}, {{K::failed}, "failed"},
    };
    for (const auto& [state, fact] : cases) EXPECT_EQ(Feedback::smartFact(state), QLatin1String(fact));
}

// The running application writes the address its feedback action would
// open: the facts of this library and of what is on screen.
TEST(FeedbackFacts, TheDriverWritesTheAddressWithTheFactsOfTheRunningApplication)
{
    // The same library is tried once on the default channel and once on the early one, each time
    // with a fresh process.
    for (const bool early : {false, true}) {
        test::AppProcess app;
        const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
        // The folder and both files are made before the start, so the application finds them when
        // it first reads its library. They lie inside it, hence 2 files and 0 linked below.
        ASSERT_TRUE(QDir().mkpath(space));
        test::MiniPDF pdf;
        pdf.pages.push_back({});
        ASSERT_TRUE(test::writeFile(space + QStringLiteral("X.PDF"), pdf.bytes()));
        ASSERT_TRUE(test::writeFile(space + QStringLiteral("notes.txt"), "a line\n"));
        if (early) app.setEnvironment(QStringLiteral("CORBELIA_CHANNEL"), QStringLiteral("working-title"));
        ASSERT_TRUE(app.start());
        // Asking before the library has taken in its files could give too low a count, so the test
        // first waits until notes.txt has an id.
        ASSERT_TRUE(test::waitUntil([&] { return test::idOf(app, QStringLiteral("notes.txt")).has_value(); },
                                    std::chrono::seconds(30)));

        const QUrl atTop(app.ask(QStringLiteral("feedback-url"), QStringLiteral("TestDriver feedback ")));
        EXPECT_EQ(atTop.path(), QStringLiteral("/contact"));
        const QList<std::pair<QString, QString>> items = QUrlQuery(atTop).queryItems(QUrl::FullyDecoded);
        // Index 3 is read below, so there must be at least four items.
        ASSERT_GE(items.size(), 4);
        QHash<QString, QString> value;
        for (const auto& item : items) value.insert(item.first, item.second);
        EXPECT_EQ(items.first(), (std::pair<QString, QString>("from", "app")));
        EXPECT_EQ(items.last().first, QStringLiteral("lang"));
        // The items start with from, v and b. The fourth is therefore "os", or "ch" when the early
        // channel pushes "os" one place back.
        EXPECT_EQ(items[3].first, early ? QStringLiteral("ch") : QStringLiteral("os"));
        // A missing name gives an empty string here, which is what the default channel expects.
        EXPECT_EQ(value.value("ch"), early ? QStringLiteral("working-title") : QString());
        EXPECT_EQ(value.value("files"), QStringLiteral("2"));
        EXPECT_EQ(value.value("pages"), QStringLiteral("0"));
        EXPECT_EQ(value.value("linked"), QStringLiteral("0"));
        EXPECT_EQ(value.value("smart"), QStringLiteral("off"));
        // No key and no account in the run's own home; whether the tool is
        // installed is the machine's.
        EXPECT_TRUE(value.value("ai") == u"none" || value.value("ai") == u"claude-code-signed-out") << value.value("ai").toStdString();
        EXPECT_EQ(value.value("view"), QStringLiteral("canvas-top"));
        EXPECT_FALSE(atTop.toString().contains(app.libraryRoot())) << "no path of the person's";

        if (!early) {
            // With the PDF open in its full window, the view changes from canvas-top to file-pdf.
            // One run is enough for this, as the channel has no part in it.
            ASSERT_TRUE(test::openFullWindow(app, QStringLiteral("X.PDF")));
            const QUrl viewing(app.ask(QStringLiteral("feedback-url"), QStringLiteral("TestDriver feedback ")));
            EXPECT_EQ(QUrlQuery(viewing).queryItemValue(QStringLiteral("view")), QStringLiteral("file-pdf"));
        }
        app.stop();
    }
}

TEST(FeedbackFacts, ClaudeCodeCountsAsSignedInOnlyWithAnAccountObject)
{
    const QString file = QDir::homePath() + QStringLiteral("/.claude.json");
    struct Case {
        const char* json;
        bool signedIn;
    };
    // What decides is whether the key stands in an object at the top level, not what it holds:
    // even null counts as signed in. The same key inside an array does not count, nor does text
    // that is not JSON.
    for (const Case& c : {Case{R"({"oauthAccount": null})", true}, Case{R"({"oauthAccount": {"a": 1}})", true},
                          Case{R"({"other": 1})", false}, Case{R"([{"oauthAccount": 1}])", false},
                          Case{"not json", false}}) {
        ASSERT_TRUE(test::writeFile(file, c.json));
        EXPECT_EQ(Feedback::claudeCodeSignedIn(), c.signedIn) << c.json;
    }
    // With the file gone the answer must turn to false at once, so it cannot be remembered from an
    // earlier call.
    QFile::remove(file);
    EXPECT_FALSE(Feedback::claudeCodeSignedIn());
}

} // namespace
