/*
 * Fills a small library with items, texts and notes and checks which of them Search returns, in
 * what order and with which snippet, page or recent list. A library test adds its items first,
 * calls refresh() and then queries. hits returns its answer directly, while find answers through
 * callbacks and may need the event loop to run. Several tests depend on earlier calls in the same
 * test, because Search carries matches and recent lists from one call to the next. Word starts,
 * passages, snippets and squeezing are checked on bare strings through static functions.
 */
#include "SearchLibrary.h"

#include "search/Search.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

namespace corbelia::test {
namespace {

// Adds the query side to the base fixture: one way to reach Search, one to compare answers by
// title, and one to turn the callback form of find into a plain return value.
class KeywordSearch : public SearchLibrary {
protected:
    // Looked up anew on each call. The tests of longer queries and cached recent lists need
    // successive calls to reach the same Search state.
    Search& search() { return Search::of(*library); }
    // Keeps the order and any duplicates, so comparing against a QStringList checks rank as well
    // as membership, and an item listed twice fails the test.
    QStringList titles(const Search::Hits& hits)
    {
        QStringList out;
        for (const Search::Hit& hit : hits) out << hit.node.title;
        return out;
    }
    // The answer of find, waiting for the text pass when there is one.
    Search::Hits found(const QString& query, std::optional<NodeKind> kind = std::nullopt, int limit = 30)
    {
        // Tells "not answered yet" apart from "answered with no hits"; with a plain empty list the
        // loop below could not know when to stop.
        std::optional<Search::Hits> answer;
        // The early callback is left empty, so only the final answer is recorded.
        search().find(query, false, kind, std::nullopt, limit, {}, [&](const Search::Hits& hits) { answer = hits; });
        // qWait runs the event loop, which lets a result delivered through it arrive. If find has
        // already answered before returning, the loop body never runs; with no answer the wait
        // ends after 20 seconds.
        QElapsedTimer clock;
        clock.start();
        while (!answer && clock.elapsed() < 20000) QTest::qWait(5);
        // An ASSERT needs a function that returns void, so a timeout is recorded here and the
        // caller goes on with empty hits.
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(Search::Hits{});
    }
};

// The updated times work against the expected order, so sorting by recency alone would fail:
// "Report" (20) must beat "Reports 2024" (70), and "annual-report" (50), where the query starts a
// word, must beat "myreport" (60), where it does not.
TEST_F(KeywordSearch, TitlesRankAsAPersonExpects)
{
    add({.id = QStringLiteral("a"), .title = QStringLiteral("annual-report"), .updated = 50});
    add({.id = QStringLiteral("b"), .title = QStringLiteral("myreport"), .updated = 60});
    add({.id = QStringLiteral("c"), .title = QStringLiteral("Reports 2024"), .updated = 70});
    add({.id = QStringLiteral("d"), .title = QStringLiteral("report.pdf"), .updated = 10});
    add({.id = QStringLiteral("e"), .title = QStringLiteral("Report"), .updated = 20});
    // The newest of the matching items, and its title starts with the query, so only burying can
    // put it below "myreport".
    add({.id = QStringLiteral("f"), .title = QStringLiteral("report.pyc"), .updated = 90});
    add({.id = QStringLiteral("g"), .title = QStringLiteral("report-notes.md"),
         .path = QStringLiteral("code/node_modules/pkg/report-notes.md"), .updated = 80});
    // The newest item of all, but its title lacks the query: recency orders matches and never adds
    // one.
    add({.id = QStringLiteral("h"), .kind = NodeKind::page, .title = QStringLiteral("Unrelated"), .updated = 99});
    refresh();
    // Equal scores put the newer item first; the compiled file and the file
    // inside node_modules come after every unburied hit.
    EXPECT_EQ(titles(search().hits(QStringLiteral("  report\t"), true, std::nullopt, std::nullopt, 30)),
              (QStringList{QStringLiteral("Report"), QStringLiteral("report.pdf"), QStringLiteral("Reports 2024"),
                           QStringLiteral("annual-report"), QStringLiteral("myreport"), QStringLiteral("report.pyc"),
                           QStringLiteral("report-notes.md")}));
    EXPECT_EQ(titles(search().hits(QStringLiteral("report"), true, std::nullopt, std::nullopt, 2)),
              (QStringList{QStringLiteral("Report"), QStringLiteral("report.pdf")}));
    // Any shorter list is the start of the whole one, buried hits included.
    const QStringList whole = titles(search().hits(QStringLiteral("report"), true, std::nullopt, std::nullopt, 30));
    // Limits 6 and 7 reach the two buried hits, so this also checks that burying is settled before
    // the list is cut.
    for (int limit = 1; limit <= whole.size(); ++limit)
        EXPECT_EQ(titles(search().hits(QStringLiteral("report"), true, std::nullopt, std::nullopt, limit)),
                  whole.first(limit))
            << limit;
    // A limit of zero means no hits, not an unlimited list.
    EXPECT_TRUE(search().hits(QStringLiteral("report"), true, std::nullopt, std::nullopt, 0).isEmpty());
    // Surrounding white space is ignored, as in the first query above, so a query of blanks is
    // empty and must match nothing rather than every title.
    EXPECT_TRUE(search().hits(QStringLiteral("   "), false, std::nullopt, std::nullopt, 30).isEmpty());
}

// The order of the queries matters. If "plane" kept the position found for "plan", "plan planets"
// would still count as a match at 0 and, being newer (90 against 10), would beat "planets"; its
// "plane" really stands at 5. The last query, "lan", does not extend "planes", so all five titles
// must be searched again. It starts no word in them, which leaves only the updated times to order
// them: 90, 85, 80, 70, 10.
TEST_F(KeywordSearch, ALongerQueryRanksWhereItStandsNotWhereTheShorterOneDid)
{
    // Typed letter by letter, each query re-tests the titles of the one
    // before: "plane" stands later in these titles than "plan" did.
    add({.id = QStringLiteral("a"), .title = QStringLiteral("plan planets"), .updated = 90});
    add({.id = QStringLiteral("b"), .title = QStringLiteral("planets"), .updated = 10});
    // "plan" stands at 3 inside a word and again at 10 at the start of one, and the better place
    // counts. "plane" stands only at 3, so the longer query moves this title from the word-start
    // group to the last.
    add({.id = QStringLiteral("c"), .title = QStringLiteral("airplanes plan"), .updated = 80});
    add({.id = QStringLiteral("d"), .title = QStringLiteral("plan"), .updated = 70});
    // Newer, but "plan" stands only inside a word: after a title where a
    // later "plan" starts one.
    add({.id = QStringLiteral("e"), .title = QStringLiteral("explanation"), .updated = 85});
    refresh();
    // Titles only, with no kind or scope and a fixed limit, so that the answers differ by the
    // query alone.
    const auto typed = [&](const char* query) {
        return titles(search().hits(QString::fromLatin1(query), true, std::nullopt, std::nullopt, 30));
    };
    EXPECT_EQ(typed("plan"),
              (QStringList{QStringLiteral("plan"), QStringLiteral("plan planets"), QStringLiteral("planets"),
                           QStringLiteral("airplanes plan"), QStringLiteral("explanation")}));
    // The start of the title, then the start of a word, then elsewhere.
    EXPECT_EQ(typed("plane"),
              (QStringList{QStringLiteral("planets"), QStringLiteral("plan planets"), QStringLiteral("airplanes plan")}));
    // "planets" goes on with a t after "plane", which leaves "airplanes" as the only match.
    EXPECT_EQ(typed("planes"), (QStringList{QStringLiteral("airplanes plan")}));
    // Starting again from a query that is no longer one.
    EXPECT_EQ(typed("lan"),
              (QStringList{QStringLiteral("plan planets"), QStringLiteral("explanation"),
                           QStringLiteral("airplanes plan"), QStringLiteral("plan"), QStringLiteral("planets")}));
}

TEST_F(KeywordSearch, WordStartsCountBeyondASCII)
{
    // A word starts where the character before it is neither a letter nor a digit, in any script:
    // "2report" and "éбbar" do not count, while "€bar" does because a currency sign is no letter.
    // One good place is enough: in "report port" the query stands first inside "report" at 3, then
    // starts a word at 7.
    struct Case {
        const char* query;
        const char* title;
        bool starts;
    } cases[] = {
        {"report", "annual-report", true}, {"report", "myreport", false},  {"report", "2report", false},
        {"port", "report port", true},     {"bar", "éбbar", false},         {"bar", "€bar", true},
        {"é", "café", false},              {"report", "(report", true},
    };
    // The strings hold characters outside ASCII, hence fromUtf8. The title is printed on failure
    // to show which row broke.
    for (const Case& c : cases)
        EXPECT_EQ(Search::startsWord(QString::fromUtf8(c.query), QString::fromUtf8(c.title)), c.starts) << c.title;
}

TEST_F(KeywordSearch, TrashScopeAndKindFilterTitles)
{
    add({.id = QStringLiteral("bin"), .kind = NodeKind::folder, .title = QStringLiteral("Old plans"), .trashed = true});
    // Not marked as trashed itself; it must be left out because the folder it lies in is.
    add({.id = QStringLiteral("in-bin"), .title = QStringLiteral("plan in the bin"), .parent = QStringLiteral("bin")});
    add({.id = QStringLiteral("work"), .kind = NodeKind::folder, .title = QStringLiteral("Work plans")});
    // Puts a level between "work" and "deep", so the scope check passes only if scope reaches
    // below direct children. Its own title does not match.
    add({.id = QStringLiteral("sub"), .kind = NodeKind::folder, .title = QStringLiteral("Sub"), .parent = QStringLiteral("work")});
    add({.id = QStringLiteral("deep"), .kind = NodeKind::page, .title = QStringLiteral("deep plan"), .parent = QStringLiteral("sub")});
    // An item added without a kind is a file, which the last check of this test relies on.
    add({.id = QStringLiteral("top"), .title = QStringLiteral("top plan")});
    refresh();
    EXPECT_EQ(titles(search().hits(QStringLiteral("plan"), true, std::nullopt, std::nullopt, 30)),
              (QStringList{QStringLiteral("deep plan"), QStringLiteral("top plan"), QStringLiteral("Work plans")}));
    // "Work plans" matches the query too, but a scope covers what lies inside the folder, not the
    // folder itself.
    EXPECT_EQ(titles(search().hits(QStringLiteral("plan"), true, std::nullopt, QStringLiteral("work"), 30)),
              QStringList{QStringLiteral("deep plan")});
    // An unknown scope gives nothing; it must not fall back to the whole library.
    EXPECT_TRUE(search().hits(QStringLiteral("plan"), true, std::nullopt, QStringLiteral("nowhere"), 30).isEmpty());
    EXPECT_EQ(titles(search().hits(QStringLiteral("plan"), true, NodeKind::folder, std::nullopt, 30)),
              QStringList{QStringLiteral("Work plans")});
    // A longer query starts from the shorter one's matches, whatever kind was asked then.
    EXPECT_EQ(titles(search().hits(QStringLiteral("pla"), true, NodeKind::page, std::nullopt, 30)),
              QStringList{QStringLiteral("deep plan")});
    // The answer for pages alone left "top plan" out. Narrowing that answer, instead of the
    // matches from before the kind filter, would find nothing here.
    EXPECT_EQ(titles(search().hits(QStringLiteral("plan"), true, NodeKind::file, std::nullopt, 30)),
              QStringList{QStringLiteral("top plan")});
}

// No title contains any of the queries, so each hit has to come from a text or a note.
TEST_F(KeywordSearch, TextStageMatchesLiterallyAndFoldsBeyondASCII)
{
    add({.id = QStringLiteral("pct"), .title = QStringLiteral("Discounts"), .updated = 10});
    // Pairs with "Discounts": if % acted as an SQL LIKE wildcard, "50%" would match this text as
    // well.
    add({.id = QStringLiteral("fifty"), .title = QStringLiteral("Fifty"), .updated = 20});
    add({.id = QStringLiteral("under"), .title = QStringLiteral("Snake"), .updated = 30});
    // Pairs with "Snake": as a LIKE wildcard the underscore in "a_b" would also accept the X here.
    add({.id = QStringLiteral("axb"), .title = QStringLiteral("Lookalike"), .updated = 40});
    add({.id = QStringLiteral("cafe"), .title = QStringLiteral("Menu"), .updated = 50});
    add({.id = QStringLiteral("both"), .title = QStringLiteral("Minutes"), .updated = 60});
    add({.id = QStringLiteral("page"), .kind = NodeKind::page, .title = QStringLiteral("Plan"), .updated = 5});
    setText(QStringLiteral("pct"), QStringLiteral("text"), QStringLiteral("Everything at 50% off today"));
    setText(QStringLiteral("fifty"), QStringLiteral("text"), QStringLiteral("Everything at 50 off, no percent"));
    setText(QStringLiteral("under"), QStringLiteral("text"), QStringLiteral("call a_b() first"));
    setText(QStringLiteral("axb"), QStringLiteral("text"), QStringLiteral("call aXb() first"));
    // Folding only ASCII letters would leave É different from the é of the query.
    setText(QStringLiteral("cafe"), QStringLiteral("text"), QStringLiteral("Le CAFÉ du coin"));
    setText(QStringLiteral("both"), QStringLiteral("text"), QStringLiteral("the budget meeting ran long"));
    setNote(QStringLiteral("both"), QStringLiteral("remember the budget"));
    setText(QStringLiteral("page"), QStringLiteral("page"), QStringLiteral("the budget for the page"));
    refresh();
    EXPECT_EQ(titles(found(QStringLiteral("50%"))), QStringList{QStringLiteral("Discounts")});
    EXPECT_EQ(titles(found(QStringLiteral("a_b"))), QStringList{QStringLiteral("Snake")});
    EXPECT_EQ(titles(found(QStringLiteral("café"))), QStringList{QStringLiteral("Menu")});
    // The note hit comes first and the item is listed once; pages come before files.
    const Search::Hits budget = found(QStringLiteral("budget"));
    ASSERT_EQ(titles(budget), (QStringList{QStringLiteral("Minutes"), QStringLiteral("Plan")}));
    // The text of this item holds the word as well, so the snippet shows that the note was the
    // source used.
    EXPECT_EQ(budget[0].snippet, QStringLiteral("remember the budget"));
    EXPECT_EQ(budget[1].snippet, QStringLiteral("the budget for the page"));
    // With kind page, find reads no notes; hits reads them and the filter refuses other kinds.
    EXPECT_EQ(titles(found(QStringLiteral("budget"), NodeKind::page)), QStringList{QStringLiteral("Plan")});
    // With the second argument false, hits reads notes and texts too and returns them without a
    // callback, in the same order as find.
    EXPECT_EQ(titles(search().hits(QStringLiteral("budget"), false, std::nullopt, std::nullopt, 30)),
              (QStringList{QStringLiteral("Minutes"), QStringLiteral("Plan")}));
    EXPECT_TRUE(found(QStringLiteral("budget"), NodeKind::folder).isEmpty());
}

TEST_F(KeywordSearch, ATitleMatchOutsideTheBestIsNotBroughtBackByItsText)
{
    add({.id = QStringLiteral("one"), .title = QStringLiteral("alpha one"), .updated = 30});
    add({.id = QStringLiteral("two"), .title = QStringLiteral("alpha two"), .updated = 20});
    add({.id = QStringLiteral("text"), .title = QStringLiteral("Other"), .updated = 10});
    // Matches by title and by text. At limit 3 the free place must go to "Other", not to a second
    // "alpha two".
    setText(QStringLiteral("two"), QStringLiteral("text"), QStringLiteral("alpha inside"));
    setText(QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("[page 3]\nnothing\n\n[page 4]\nalpha here"));
    refresh();
    const Search::Hits hits = found(QStringLiteral("alpha"), std::nullopt, 2);
    EXPECT_EQ(titles(hits), (QStringList{QStringLiteral("alpha one"), QStringLiteral("alpha two")}));
    QStringList titleOnlyEarly;
    bool thenCalled = false;
    // With titles only there is a single answer: the final callback runs before find returns,
    // hence no wait before the checks, and the early one is not called.
    search().find(QStringLiteral("alpha"), true, std::nullopt, std::nullopt, 30,
                  [&](const Search::Hits& h) { titleOnlyEarly = titles(h); }, [&](const Search::Hits&) { thenCalled = true; });
    EXPECT_TRUE(thenCalled);
    EXPECT_TRUE(titleOnlyEarly.isEmpty());
    const Search::Hits three = found(QStringLiteral("alpha"), std::nullopt, 3);
    ASSERT_EQ(titles(three), (QStringList{QStringLiteral("alpha one"), QStringLiteral("alpha two"), QStringLiteral("Other")}));
    // The page comes from the last marker before the match, not from the first in the text, and
    // the marker line stays out of the snippet.
    EXPECT_EQ(three[2].page, 4);
    EXPECT_EQ(three[2].snippet, QStringLiteral("alpha here"));
}

TEST_F(KeywordSearch, ANewerFindDropsTheOlderPass)
{
    add({.id = QStringLiteral("x"), .title = QStringLiteral("Plain"), .updated = 10});
    // Holds both queries, so the first pass would have had a hit to report had it not been
    // dropped.
    setText(QStringLiteral("x"), QStringLiteral("text"), QStringLiteral("first second"));
    refresh();
    int firstThen = 0;
    int firstEarly = 0;
    std::optional<Search::Hits> second;
    // The title matches neither query, yet the early callback is still expected once: it reports
    // the title stage even when that finds nothing.
    search().find(QStringLiteral("first"), false, std::nullopt, std::nullopt, 30, [&](const Search::Hits&) { ++firstEarly; },
                  [&](const Search::Hits&) { ++firstThen; });
    // Issued without letting the event loop run in between, so that it replaces the first search
    // while its text pass is pending.
    search().find(QStringLiteral("second"), false, std::nullopt, std::nullopt, 30, {},
                  [&](const Search::Hits& hits) { second = hits; });
    QElapsedTimer clock;
    clock.start();
    while (!second && clock.elapsed() < 20000) QTest::qWait(5);
    // Gives a late answer from the first pass time to arrive. Without this wait firstThen could be
    // zero merely because it was read too soon.
    QTest::qWait(200);
    ASSERT_TRUE(second);
    EXPECT_EQ(titles(*second), QStringList{QStringLiteral("Plain")});
    EXPECT_EQ(firstEarly, 1);
    EXPECT_EQ(firstThen, 0);
}

TEST_F(KeywordSearch, PassagesFollowPageMarkers)
{
    const QString paged = QStringLiteral("[page 3]\nThe first hit is here.\n\n[page 4]\nThe second hit, and a hit again.");
    // Three hits give two passages: the two on page 4 lie within its 32 characters, which fit the
    // width of 40 together.
    std::vector<Search::Passage> cut = Search::passages(paged, QStringLiteral("hit"), 40, 5, false);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].page, 3);
    EXPECT_EQ(cut[1].page, 4);
    // The passage starts with its page's text, never the previous page or the marker.
    EXPECT_TRUE(cut[1].text.startsWith(QStringLiteral("The second hit"))) << cut[1].text.toStdString();
    EXPECT_EQ(Search::passages(paged, QStringLiteral("hit"), 40, 1, false).size(), 1u);
    // Nor does it run on into the next page, or show a marker line at all:
    // a hit near the end of a page keeps its width from before it.
    const QString pdf = QStringLiteral("[page 1]\nOpening summary of the year\n[page 2]\nThe zephyrine harvest figures "
                                       "rose again\n[page 3]\nClosing notes");
    // The text of page 2 is exactly 40 characters long, so a window ending at "again" fills its
    // width without touching page 1.
    const Search::Passage second = Search::snippet(pdf, QStringLiteral("again"), 40, false);
    EXPECT_EQ(second.page, 2);
    EXPECT_EQ(second.text, QStringLiteral("The zephyrine harvest figures rose again"));
    const QString deck = QStringLiteral("[slide 1]\nPlans\n[slide 2]\nThe orchard budget\n[slide 3]\nThanks");
    // Slide 2 holds only 18 of the 60 characters allowed, so snippet reaches back to "Plans",
    // without the marker between them. It still does not run on to "Thanks", although that would
    // fit.
    EXPECT_EQ(Search::snippet(deck, QStringLiteral("orchard"), 60, false).text,
              QStringLiteral("Plans The orchard budget"));
    // When the query is not found, the snippet is the start of the text. Markers do not count
    // towards the width, so the 30 characters run from page 1 into the first two letters of page
    // 2.
    EXPECT_EQ(Search::snippet(pdf, QStringLiteral("nowhere"), 30, false).text,
              QStringLiteral("Opening summary of the year Th"));
    EXPECT_FALSE(Search::snippet(QStringLiteral("no markers, one hit"), QStringLiteral("hit"), 40, false).page);
    // A page number may have at most seven digits, and without the closing bracket there is no
    // marker.
    EXPECT_FALSE(Search::pageMarker(QStringLiteral("[page 12345678]\nx"), 16));
    EXPECT_FALSE(Search::pageMarker(QStringLiteral("[page 12\nx"), 9));
    EXPECT_EQ(Search::pageMarker(QStringLiteral("[page 1234567]\nx"), 16)->page, 1234567);
    // 311 characters with the match at 301. A window starting near the match would run out of
    // text, so it moves back to start at 261 and keeps its full 50.
    const QString tail = QString(300, u'a') + QStringLiteral(" needle end");
    EXPECT_EQ(Search::snippet(tail, QStringLiteral("needle"), 50, false).text.size(), 50);
    EXPECT_TRUE(Search::snippet(tail, QStringLiteral("needle"), 50, false).text.endsWith(QStringLiteral("end")));
    // The width is taken before squeezing: the first 12 characters include three spaces and a line
    // break, and come out as 10.
    EXPECT_EQ(Search::snippet(QStringLiteral("one   two\nthree four"), QStringLiteral("zzz"), 12, false).text,
              QStringLiteral("one two th"));
    // 56 characters before the query: only squeezed.
    const QString long56 = QString(55, u'x') + QStringLiteral(" word");
    // 60 characters stand before the query, more than the 56 left whole below. The cut falls at
    // the start of a word, keeps 40 of them and puts an ellipsis in place of the other 20.
    EXPECT_EQ(Search::trimLead(QStringLiteral("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll word tail"),
                               QStringLiteral("word")),
              QStringLiteral("…eeee ffff gggg hhhh iiii jjjj kkkk llll word tail"));
    EXPECT_EQ(Search::trimLead(long56, QStringLiteral("word")), long56);
}

// Without a kind or scope, one folder gives at most six items: f9 to f4 are listed, then the older
// page and the folder itself, although the limit of 40 has room for all ten files.
TEST_F(KeywordSearch, RecentItemsKeepOneBusyFolderFromFillingTheList)
{
    add({.id = QStringLiteral("busy"), .kind = NodeKind::folder, .title = QStringLiteral("Busy"), .updated = 1});
    for (int i = 0; i < 10; ++i)
        add({.id = QStringLiteral("f%1").arg(i), .title = QStringLiteral("file %1").arg(i), .parent = QStringLiteral("busy"),
             .updated = 100.0 + i});
    add({.id = QStringLiteral("page"), .kind = NodeKind::page, .title = QStringLiteral("Page"), .updated = 50});
    // Newer than everything else, so it would come first if trashed items were not left out.
    add({.id = QStringLiteral("gone"), .kind = NodeKind::page, .title = QStringLiteral("Gone"), .updated = 500, .trashed = true});
    refresh();
    const QList<Node> any = search().recent(std::nullopt, std::nullopt, 40);
    QStringList ids;
    for (const Node& n : any) ids << n.id;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("f9"), QStringLiteral("f8"), QStringLiteral("f7"), QStringLiteral("f6"),
                                QStringLiteral("f5"), QStringLiteral("f4"), QStringLiteral("page"), QStringLiteral("busy")}));
    // Asking for a kind lifts the limit per folder, and all ten files come back.
    EXPECT_EQ(search().recent(NodeKind::file, std::nullopt, 40).size(), 10);
    const QList<Node> scoped = search().recent(std::nullopt, QStringLiteral("busy"), 3);
    ASSERT_EQ(scoped.size(), 3);
    EXPECT_EQ(scoped.first().id, QStringLiteral("f9"));
    // A cached answer skips items no longer loaded, so it can come out
    // shorter than a fresh one: the folder that would fill the place now is
    // not brought in until the library changes.
    ASSERT_EQ(search().recent(std::nullopt, std::nullopt, 7).size(), 7);
    // The page is removed from the database and from the loaded nodes, so neither still holds it
    // when the lists are asked for again.
    library->db()->run(QStringLiteral("DELETE FROM nodes WHERE id = 'page'"));
    library->setNodes([&] {
        QHash<QString, Node> nodes = library->nodes();
        nodes.remove(QStringLiteral("page"));
        return nodes;
    }());
    // Eight items less the page. The folder was already in this longer list, so nothing is lost
    // besides the page.
    EXPECT_EQ(search().recent(std::nullopt, std::nullopt, 40).size(), 7);
    const QList<Node> cached = search().recent(std::nullopt, std::nullopt, 7);
    // The list cached for limit 7 was f9 to f4 and the page. Skipping the page leaves six, where
    // cutting the longer list afresh would have given seven.
    ASSERT_EQ(cached.size(), 6);
    EXPECT_EQ(cached.last().id, QStringLiteral("f4"));
    // computeRecent works the list out anew, so the folder takes the seventh place.
    EXPECT_EQ(search().computeRecent(std::nullopt, std::nullopt, 7).last().id, QStringLiteral("busy"));
}

} // namespace
} // namespace corbelia::test

// A snippet's runs of ASCII white space become one space and its ends lose
// theirs; the white space of other scripts and the no-break space stay as
// they are.
TEST(SearchSqueeze, RunsOfASCIIWhiteSpaceBecomeOneSpace)
{
    struct Case {
        QString text;
        QString squeezed;
    };
    // The first row includes vertical tab and form feed. In the third and fourth, a plain space
    // beside other white space stays one space and does not absorb its neighbours;
    // QString::simplified would merge them. A text of white space alone becomes empty, and
    // QString's comparison does not tell null from empty.
    const Case cases[] = {
        {QStringLiteral("  one \t\n two\r\n\x0b\x0c three  "), QStringLiteral("one two three")},
        {QStringLiteral("a\u00A0\u00A0b"), QStringLiteral("a\u00A0\u00A0b")},
        {QStringLiteral("a\u2003 \u2003b"), QStringLiteral("a\u2003 \u2003b")},
        {QStringLiteral("a\u0085\u2028b \u3000 c"), QStringLiteral("a\u0085\u2028b \u3000 c")},
        {QStringLiteral("\t\t"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(corbelia::Search::squeeze(c.text), c.squeezed) << c.text.toStdString();
}
