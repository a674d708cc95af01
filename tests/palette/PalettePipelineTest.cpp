/*
 * The cases drive a Palette over a small fixture library, with fake searches and a clock moved by
 * hand, so the search delays pass without real waiting. A typical case opens the palette, sets a
 * query, advances the clock by the 90 ms pause and then answers the search itself. Literal results
 * come in through the stored `then` callback and meaning results through `second`, so a case
 * chooses which comes first or answers a search that is out of date. Title matches come from a
 * function the fake calls as the search runs. What the palette does is read from its rows, from
 * the list of opened items and from the fake host.
 */
#include "../library/LibraryFixture.h"
#include "PaletteFakes.h"

#include <QDateTime>
#include <QLocale>
#include <QScopeGuard>

#include <ctime>

using namespace corbelia;

namespace {

// Each case starts with the same five nodes: the folder f1 holds the page p1 and the file d1,
// while the page m1 and the picture i1 stand at the root. The titles matter to the cases: "report"
// is in d1's title alone, and "costs" is in none.
class PalettePipeline : public test::LibraryFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the inserts below use what it provides.
        LibraryFixture::SetUp();
        // Dates follow the person's locale; these cases are written in English.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        insertNode(QStringLiteral("f1"), std::nullopt, NodeKind::folder, QStringLiteral("Budget plans"), "a0");
        insertNode(QStringLiteral("p1"), QStringLiteral("f1"), NodeKind::page, QStringLiteral("Budget 2026"), "a0");
        insertNode(QStringLiteral("d1"), QStringLiteral("f1"), NodeKind::file, QStringLiteral("report.pdf"), "a1",
                   QStringLiteral("report.pdf"));
        insertNode(QStringLiteral("m1"), std::nullopt, NodeKind::page, QStringLiteral("Spending notes"), "a1");
        insertNode(QStringLiteral("i1"), std::nullopt, NodeKind::file, QStringLiteral("chart.png"), "a2",
                   QStringLiteral("chart.png"));
        // The mime type is written straight to the database, so this stands before refresh(). The
        // meaning case needs i1 to count as a picture.
        library->db()->run(QStringLiteral("UPDATE nodes SET mime = 'image/png' WHERE id = 'i1'"));
        refresh();
        clock = std::make_shared<test::ManualClock>();
        palette = std::make_unique<Palette>(*library, fakes.sources(), clock);
        // The three callbacks leave different marks in `opened`: "p1" for a plain open,
        // "d1@4:quarterly" for an open at a page with the text to find, and "d1|beside" for an
        // open beside, which leaves the page out.
        palette->onOpen = [this](const Node& node) { opened.append(node.id); };
        palette->onOpenAt = [this](const Node& node, int page, const QString& find) {
            opened.append(node.id + QStringLiteral("@") + QString::number(page) + u':' + find);
        };
        palette->onOpenBeside = [this](const Node& node, std::optional<int>) { opened.append(node.id + "|beside"); };
    }
    void TearDown() override
    {
        // The palette was built on *library, so it goes before the base fixture takes the library
        // down.
        palette.reset();
        QLocale::setDefault(m_locale);
        LibraryFixture::TearDown();
    }
    // Read when the fixture object is built, before SetUp() changes the default, so TearDown() can
    // put the earlier locale back.
    const QLocale m_locale;
    // Dereferences the lookup without a check: the id must be one the library holds at that
    // moment.
    Node node(const char* id) const { return *library->node(QString::fromLatin1(id)); }
    QStringList groupLabels() const
    {
        QStringList labels;
        for (const auto& group : palette->groups()) labels.append(group.label);
        return labels;
    }
    QStringList rowIDs() const
    {
        QStringList ids;
        for (const auto& row : palette->rows()) ids.append(row.id);
        return ids;
    }
    // Sets each longer prefix in turn and lets `gap` seconds pass after each, the last included.
    // "budge" with the default gap therefore ends 0.02 s after its fifth keystroke and 0.10 s
    // after its first.
    void type(const QString& text, double gap = 0.02)
    {
        for (qsizetype i = 1; i <= text.size(); ++i) {
            palette->setQuery(text.left(i));
            clock->advance(gap);
        }
    }

    // Members are destroyed in reverse order, so the fakes, the host and its registration outlive
    // the palette that uses them.
    test::FakeSearches fakes;
    test::FakeHost host;
    ScopedProvider<PaletteHost> provided{&host};
    std::shared_ptr<test::ManualClock> clock;
    std::unique_ptr<Palette> palette;
    QStringList opened;
};

} // namespace

TEST_F(PalettePipeline, SearchesOnce90msAfterTheLastKeystrokeAndSaysItIsSearchingMeanwhile)
{
    palette->open();
    type(QStringLiteral("budge"));
    EXPECT_TRUE(palette->searching());
    // 0.10 s have passed since the first keystroke, more than the pause, yet nothing ran: each
    // keystroke starts the wait anew.
    EXPECT_TRUE(fakes.calls.empty());
    clock->advance(0.06); // 0.08 since the fifth
    EXPECT_TRUE(fakes.calls.empty());
    // 0.02 + 0.06 + 0.011 = 0.091 s since the last keystroke, just over the pause.
    clock->advance(0.011);
    ASSERT_EQ(fakes.calls.size(), 1u);
    EXPECT_EQ(fakes.calls[0].query, u"budge");
    ASSERT_EQ(fakes.meaning.size(), 1u);

    // Titles only or a folder: no search by meaning.
    palette->setTitleOnly(true);
    clock->advance(0.1);
    palette->setTitleOnly(false);
    // Both changes fall within one pause and give one search between them. With the first search
    // and the titles-only one that makes three, while the count of meaning searches stays at one.
    palette->setWithin(QStringLiteral("f1"));
    clock->advance(0.1);
    EXPECT_EQ(fakes.calls.size(), 3u);
    EXPECT_EQ(fakes.meaning.size(), 1u);
    EXPECT_EQ(fakes.calls[2].within, QStringLiteral("f1"));
}

TEST_F(PalettePipeline, TitleHitsShowFirstThenTextHitsMergeIntoGroupsByKindInTheirRankOrder)
{
    // These matches are there as soon as the search runs, while the full list waits until the case
    // calls `then`.
    fakes.titles = [this](const QString&) { return Search::Hits{test::hitOf(node("p1")), test::hitOf(node("f1"))}; };
    palette->open();
    palette->setQuery(QStringLiteral("budget"));
    // Exactly 0.09 s is enough for the search to run; the later cases rely on this too.
    clock->advance(0.09);
    EXPECT_EQ(groupLabels(), (QStringList{"Pages", "Folders"}));
    EXPECT_TRUE(palette->searching());
    EXPECT_EQ(palette->shownQuery(), u"budget");

    // The full list replaces the title rows. Groups stand in the order of their first hit, p1, d1,
    // f1, and keep the rank order inside, so m1, ranked last, moves up next to p1 in Pages.
    fakes.calls.back().then({test::hitOf(node("p1")), test::hitOf(node("d1"), QStringLiteral("the budget"), 3),
                             test::hitOf(node("f1")), test::hitOf(node("m1"), std::nullopt, 2)});
    EXPECT_FALSE(palette->searching());
    EXPECT_EQ(groupLabels(), (QStringList{"Pages", "Files", "Folders"}));
    EXPECT_EQ(rowIDs(), (QStringList{"p1", "m1#2", "d1#3", "f1"}));
    // A page counts only with a snippet.
    EXPECT_EQ(palette->rows()[1].page, std::nullopt);
    EXPECT_EQ(palette->rows()[2].page, 3);
    // The index counts through all groups without starting again at a header, so it equals the
    // row's place in the flat list.
    for (int i = 0; i < palette->rows().size(); ++i) EXPECT_EQ(palette->rows()[i].index, i);
}

TEST_F(PalettePipeline, MeaningGroupGoesFirstUnlessATitleHoldsTheQueryOrItCameLate)
{
    struct Case {
        const char* name;
        const char* query;
        bool meaningBeforeLiteral;
        QStringList labels;
    };
    // The literal answer is d1 in all three cases. Its title, report.pdf, holds "report" but not
    // "costs", which is what separates the first two; the third differs from the first only in the
    // order of the answers.
    const std::vector<Case> cases = {
        {"no title holds it: first", "costs", true, {"By meaning", "Files"}},
        {"a title holds it: last", "report", true, {"Files", "By meaning"}},
        {"after the literal rows: last", "costs", false, {"Files", "By meaning"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        palette->open();
        // The fakes outlive each round, so the old calls are cleared before the new search adds
        // its own.
        fakes.calls.clear();
        fakes.meaning.clear();
        palette->setQuery(QString::fromLatin1(c.query));
        clock->advance(0.09);
        // One hit for each rule: m1 is a plain page, d1 is also found by words and must drop out,
        // and i1 is a picture whose snippet and page must not show.
        const QList<MeaningHit> near = {{"m1", std::nullopt, "spend less", 0.8},
                                        {"d1", 4, "already literal", 0.7},
                                        {"i1", 2, "a chart", 0.6}};
        if (c.meaningBeforeLiteral) fakes.meaning.back().second(near);
        // Meaning hits alone never show before the complete literal list.
        EXPECT_TRUE(palette->rows().isEmpty());
        fakes.calls.back().then({test::hitOf(node("d1"), QStringLiteral("report text"), 1)});
        if (!c.meaningBeforeLiteral) fakes.meaning.back().second(near);
        EXPECT_EQ(groupLabels(), c.labels);
        QStringList meaningIDs;
        for (const auto& row : palette->rows())
            if (row.meaning) meaningIDs.append(row.id);
        // The item already found by words does not show twice.
        EXPECT_EQ(meaningIDs, (QStringList{"meaning:m1", "meaning:i1"}));
        // With the meaning group first the rows are m1, i1, d1, which puts the picture at 1; with
        // Files first they are d1, m1, i1, which puts it at 2.
        const auto& pictureRow = palette->rows()[meaningIDs.size() == 2 && c.labels.first() == u"By meaning" ? 1 : 2];
        EXPECT_EQ(pictureRow.id, u"meaning:i1");
        EXPECT_EQ(pictureRow.snippet, std::nullopt); // a picture has neither snippet nor page
        EXPECT_EQ(pictureRow.page, std::nullopt);
        palette->close();
    }
    // With a kind filter, meaning hits of other kinds are left out.
    palette->open();
    palette->setKind(NodeKind::file);
    palette->setQuery(QStringLiteral("costs"));
    clock->advance(0.09);
    fakes.meaning.back().second({{"m1", std::nullopt, "spend less", 0.8}, {"i1", std::nullopt, "", 0.6}});
    // An empty literal answer still completes the list, and the meaning hits held until then
    // appear.
    fakes.calls.back().then({});
    EXPECT_EQ(rowIDs(), (QStringList{"meaning:i1"}));
}

TEST_F(PalettePipeline, ResultsOfAnOlderQueryAreDropped)
{
    palette->open();
    palette->setQuery(QStringLiteral("bud"));
    clock->advance(0.09);
    palette->setQuery(QStringLiteral("spend"));
    clock->advance(0.09);
    ASSERT_EQ(fakes.calls.size(), 2u);
    // Both answers to "bud" come after the search for "spend" has started. They must neither add
    // rows nor end the searching state, which belongs to the newer query.
    fakes.meaning[0].second({{"m1", std::nullopt, "old", 1}});
    fakes.calls[0].then({test::hitOf(node("p1"))});
    EXPECT_TRUE(palette->rows().isEmpty());
    EXPECT_TRUE(palette->searching());
    fakes.calls[1].then({test::hitOf(node("m1"))});
    EXPECT_EQ(rowIDs(), (QStringList{"m1"}));
    EXPECT_EQ(palette->shownQuery(), u"spend");

    // Title matches of a new query leave the rows of the last one in place
    // until its complete list comes.
    fakes.titles = [this](const QString&) { return Search::Hits{test::hitOf(node("f1"))}; };
    palette->setQuery(QStringLiteral("budget plans"));
    clock->advance(0.09);
    EXPECT_EQ(rowIDs(), (QStringList{"m1"}));
    fakes.calls.back().then({test::hitOf(node("f1")), test::hitOf(node("p1"))});
    EXPECT_EQ(rowIDs(), (QStringList{"f1", "p1"}));
}

TEST_F(PalettePipeline, ReturnBeforeTheSearchRanOpensTheFirstRowOfWhatWasTyped)
{
    // "rep" matches d1 and other text matches p1, so the opened id tells which query the pick
    // answered.
    fakes.titles = [this](const QString& q) {
        return q == u"rep" ? Search::Hits{test::hitOf(node("d1"))} : Search::Hits{test::hitOf(node("p1"))};
    };
    palette->open();
    palette->setQuery(QStringLiteral("bud"));
    clock->advance(0.09);
    fakes.calls.back().then({test::hitOf(node("p1")), test::hitOf(node("m1"))});
    // This puts the selection on m1 in the old list. Opening m1 or p1 below would mean that the
    // pick had used rows of "bud".
    palette->moveSelection(1);
    palette->setQuery(QStringLiteral("rep"));
    // The clock has not moved since the query changed and no literal answer is given, so the pick
    // can wait for neither.
    palette->pick(false);
    // The search ran at once; its title matches answer the pick.
    EXPECT_EQ(opened, (QStringList{"d1"}));
    EXPECT_FALSE(palette->isOpen());
    EXPECT_EQ(host.events.last(), u"search_result_opened beside=false kind=file searched=true");
}

TEST_F(PalettePipeline, ReturnOnNothingFoundSavesAnAddressOrAsksTheCoworkerAfterThePaletteCloses)
{
    struct Case {
        const char* query;
        QStringList saved;
        QStringList asked;
    };
    for (const Case& c : {Case{"www.example.org", {"https://www.example.org"}, {}},
                          Case{"what did I spend", {}, {"what did I spend"}}}) {
        host.saved.clear();
        host.asked.clear();
        palette->open();
        palette->setQuery(QString::fromLatin1(c.query));
        palette->pick(false); // waits for the search, then acts on its answer
        // No title matches, so there is nothing to open yet: the pick stays pending and the
        // palette open until the literal answer arrives.
        EXPECT_TRUE(palette->isOpen());
        EXPECT_TRUE(host.saved.isEmpty());
        fakes.calls.back().then({});
        EXPECT_FALSE(palette->isOpen());
        EXPECT_EQ(host.saved, c.saved);
        EXPECT_TRUE(host.asked.isEmpty());
        // The address is saved at once, but the question waits. It has not been asked 0.25 s after
        // closing and has been by 0.27 s. For the address, nothing is asked at either time.
        clock->advance(0.25);
        EXPECT_TRUE(host.asked.isEmpty());
        clock->advance(0.02);
        EXPECT_EQ(host.asked, c.asked);
    }
}

TEST_F(PalettePipeline, TrashedItemsLeaveTheResultsAndAreNotOpened)
{
    palette->open();
    palette->setQuery(QStringLiteral("budget"));
    clock->advance(0.09);
    fakes.calls.back().then({test::hitOf(node("p1")), test::hitOf(node("d1"))});
    // Copied before the move to the trash, so choose() gets a node that was still valid when its
    // row was shown.
    const Node page = node("p1");
    library->moveToTrash({QStringLiteral("p1")}, false);
    refresh();
    palette->choose(page, std::nullopt);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(palette->isOpen());
    EXPECT_EQ(rowIDs(), (QStringList{"d1"}));
    // And it searches again.
    clock->advance(0.09);
    // The second call comes without any change to the query or the filters.
    EXPECT_EQ(fakes.calls.size(), 2u);
}

TEST_F(PalettePipeline, SameKeyKeepsTheSelectedRowNewKeySelectsTheFirst)
{
    palette->open();
    palette->setQuery(QStringLiteral("b"));
    clock->advance(0.09);
    fakes.calls.back().then({test::hitOf(node("p1")), test::hitOf(node("d1")), test::hitOf(node("f1"))});
    const int turn = palette->listTurn();
    // The rows are p1, d1, f1, so two steps down select f1 at index 2.
    palette->moveSelection(2);
    EXPECT_EQ(palette->selectedRow()->id, u"f1");
    // A second answer under the current key. f1 moves from index 2 to 1 and the selection goes
    // with it: it follows the row's id, not its position, and the list's turn does not step.
    palette->merge({test::hitOf(node("m1")), test::hitOf(node("f1"))}, palette->searchKey(), true);
    EXPECT_EQ(palette->selectedRow()->id, u"f1");
    EXPECT_EQ(palette->listTurn(), turn);
    // The pointer is kept across the move below to show that the same light goes off when the
    // selection leaves its row.
    PaletteLight* lit = palette->light(QStringLiteral("f1"));
    EXPECT_TRUE(lit->on());
    palette->moveSelection(-1);
    EXPECT_FALSE(lit->on());
    EXPECT_TRUE(palette->light(QStringLiteral("m1"))->on());
    palette->setQuery(QStringLiteral("bu"));
    clock->advance(0.09);
    // m1 was selected and is in this list too, at index 1. Since the key is new, the selection
    // still starts at 0 and the turn steps by one.
    fakes.calls.back().then({test::hitOf(node("d1")), test::hitOf(node("m1"))});
    EXPECT_EQ(palette->selected(), 0);
    EXPECT_EQ(palette->listTurn(), turn + 1);
    EXPECT_TRUE(palette->movedByKey());
}

TEST_F(PalettePipeline, SearchKeyKeepsABarInTheQuery)
{
    palette->open();
    palette->setQuery(QStringLiteral("  a|b "));
    palette->setKind(NodeKind::page);
    // The key is the trimmed query, the kind, the folder and the titles-only flag, joined by bars.
    // The query may hold bars itself, so it has to be read back by dropping the last three fields:
    // "a|b|page||false" gives "a|b", where cutting at the first bar would give "a".
    EXPECT_EQ(palette->searchKey(), u"a|b|page||false");
    clock->advance(0.09);
    fakes.calls.back().then({});
    EXPECT_EQ(palette->shownQuery(), u"a|b");
    EXPECT_EQ(Palette::queryOfKey(QStringLiteral("|||false")), u"");
}

TEST_F(PalettePipeline, StatusLineReadsProgressThenMeaningThenSmartSearch)
{
    struct Case {
        IndexProgress progress;
        bool ready;
        std::optional<QString> smart;
        std::optional<QString> line;
    };
    // The first number counts files being read and goes before everything else. The second is a
    // total and the third what is left of it: 1 left of 2000 is 99.95%, shown as 99% because it
    // rounds down. The percentage needs a total of at least 2000, something left and the ready
    // flag; otherwise the smart search line shows, or nothing.
    const std::vector<Case> cases = {
        {{1, 5000, 10}, true, std::nullopt, QStringLiteral("Reading 1 file…")},
        {{2500, 0, 0}, false, std::nullopt, QStringLiteral("Reading 2,500 files…")},
        {{0, 2000, 1}, true, std::nullopt, QStringLiteral("By meaning: 99% ready")},
        {{0, 3000, 2999}, true, std::nullopt, QStringLiteral("By meaning: 0% ready")},
        {{0, 1999, 1000}, true, QStringLiteral("Smart search on"), QStringLiteral("Smart search on")},
        {{0, 5000, 0}, true, std::nullopt, std::nullopt},
        {{0, 5000, 100}, false, QStringLiteral("Downloading 40%"), QStringLiteral("Downloading 40%")},
    };
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Case& c : cases) {
        fakes.progress = c.progress;
        fakes.smartReady = c.ready;
        fakes.smartLine = c.smart;
        EXPECT_EQ(palette->statusLine(), c.line) << c.line.value_or("none").toStdString();
    }
}

TEST_F(PalettePipeline, KeysMoveWrapCycleTheKindAndPeelFilters)
{
    // The result tells whether the palette took the key; false means it passes on to the search
    // field.
    const auto press = [this](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, mods);
        return palette->handleKey(&event);
    };
    palette->open();
    EXPECT_TRUE(press(Qt::Key_Down)); // no rows: swallowed, nothing moves
    palette->setQuery(QStringLiteral("b"));
    clock->advance(0.09);
    fakes.calls.back().then({test::hitOf(node("p1")), test::hitOf(node("d1")), test::hitOf(node("f1"))});
    // Up from the first of three rows wraps to the last, and Down from there wraps back to the
    // first.
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(palette->selected(), 2);
    press(Qt::Key_Down);
    EXPECT_EQ(palette->selected(), 0);

    std::vector<std::optional<NodeKind>> seen;
    // Five presses go through the four kinds and back to no filter, which is where Backtab then
    // steps back from, to links.
    for (int i = 0; i < 5; ++i) {
        press(Qt::Key_Tab);
        seen.push_back(palette->kind());
    }
    EXPECT_EQ(seen, (std::vector<std::optional<NodeKind>>{NodeKind::page, NodeKind::folder, NodeKind::file,
                                                         NodeKind::link, std::nullopt}));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(palette->kind(), NodeKind::link);
    EXPECT_FALSE(press(Qt::Key_Tab, Qt::AltModifier));

    // The kind is still link from the Backtab above, so three filters are set. With an empty query
    // each Backspace removes one, in the order kind, folder, titles only; the fourth finds none
    // and passes on.
    palette->setQuery(QString());
    palette->setWithin(QStringLiteral("f1"));
    palette->setTitleOnly(true);
    EXPECT_TRUE(press(Qt::Key_Backspace));
    EXPECT_EQ(palette->kind(), std::nullopt);
    EXPECT_TRUE(press(Qt::Key_Backspace));
    EXPECT_EQ(palette->within(), std::nullopt);
    EXPECT_TRUE(press(Qt::Key_Backspace));
    EXPECT_FALSE(palette->titleOnly());
    EXPECT_FALSE(press(Qt::Key_Backspace));
    palette->setQuery(QStringLiteral(" "));
    palette->setTitleOnly(true);
    EXPECT_FALSE(press(Qt::Key_Backspace)); // a query of one space goes to the field

    palette->setTitleOnly(false);
    palette->setQuery(QStringLiteral("b"));
    clock->advance(0.09);
    fakes.calls.back().then({test::hitOf(node("p1")), test::hitOf(node("d1"), QStringLiteral("x"), 2)});
    // Moves from p1 to d1, so the Return below has to act on the selection and not on the first
    // row.
    press(Qt::Key_Down);
    EXPECT_TRUE(press(Qt::Key_Enter, Qt::KeypadModifier | Qt::AltModifier)); // keypad Enter as Return, beside
    EXPECT_EQ(opened, (QStringList{"d1|beside"}));
    EXPECT_FALSE(palette->isOpen());
    EXPECT_FALSE(press(Qt::Key_Down)); // closed: keys pass on
}

TEST_F(PalettePipeline, HoverSelectsOnlyWhenThePointerMovedHalfAPoint)
{
    palette->open();
    palette->setQuery(QStringLiteral("b"));
    clock->advance(0.09);
    fakes.calls.back().then({test::hitOf(node("p1")), test::hitOf(node("d1"))});
    // The first report gives the position that the later ones are measured against.
    palette->pointerMoved({100, 100}, 0);
    palette->pointerMoved({100.3, 100.2}, 1); // resting pointer, rows moving under it
    EXPECT_EQ(palette->selected(), 0);
    // The pointer has now moved 0.6 since the last report and about 0.85 since the first, over the
    // half point either way; the move before was about 0.36.
    palette->pointerMoved({100.3, 100.8}, 1);
    EXPECT_EQ(palette->selected(), 1);
    EXPECT_FALSE(palette->movedByKey());
}

TEST_F(PalettePipeline, ChoosingAFileAtAPageOpensItThereWithTheQuery)
{
    palette->open();
    palette->setQuery(QStringLiteral("quarterly"));
    clock->advance(0.09);
    fakes.calls.back().then({test::hitOf(node("d1"), QStringLiteral("quarterly numbers"), 4), test::hitOf(node("p1"))});
    palette->pick(false);
    // The first row has both a page and a snippet, so it opens through onOpenAt, with the query as
    // the text to find.
    EXPECT_EQ(opened, (QStringList{"d1@4:quarterly"}));
    EXPECT_EQ(host.events.first(), u"search_opened");
    // The onboarding flow keeps the palette shut.
    host.onboardingShown = true;
    palette->open();
    EXPECT_FALSE(palette->isOpen());
}

TEST_F(PalettePipeline, RecentItemsGroupByDayWithinTheirBounds)
{
    // The fixture names the days in English. The cases count whole days of
    // seconds back across March's change of summer time: they are written
    // for UTC, whatever the machine's zone.
    const QByteArray zone = qgetenv("TZ");
    // qgetenv() gives an empty array both for an unset variable and for an empty one, so this is
    // asked separately to restore the right state.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "UTC");
    tzset();
    // A guard, because a failing ASSERT returns from the middle of the test. The tzset() in it
    // makes the C library read the restored zone, which later tests in the process depend on.
    const auto restoreZone = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", zone);
        else
            qunsetenv("TZ");
        tzset();
    });
    const QDateTime noon(QDate(2026, 3, 10), QTime(12, 0));
    clock->m_today = Date{double(noon.toSecsSinceEpoch())};
    const double start = double(QDateTime(QDate(2026, 3, 10), QTime(0, 0)).toSecsSinceEpoch());
    struct Case {
        const char* id;
        double at;
        const char* group;
        std::optional<QString> date;
    };
    // The bounds count from midnight, not from noon, and include their first second: b at 00:00 is
    // still Today, d exactly a day earlier is Yesterday, and e one second before that falls to the
    // next group. f at exactly 7 days still belongs to the 7, while h lies one second beyond 30
    // days. Today and Yesterday carry no date, and i shows its year because it is not the current
    // one.
    const std::vector<Case> cases = {
        {"a", start + 3600, "Today", std::nullopt},
        {"b", start, "Today", std::nullopt},
        {"c", start - 60, "Yesterday", std::nullopt},
        {"d", start - 86400, "Yesterday", std::nullopt},
        {"e", start - 86401, "Previous 7 days", QStringLiteral("Sun 8 Mar")},
        {"f", start - 604800, "Previous 7 days", QStringLiteral("Tue 3 Mar")},
        {"g", start - 8 * 86400 + 3600, "Previous 30 days", QStringLiteral("Mon 2 Mar")},
        {"h", start - 2592001, "Older", QStringLiteral("Sat 7 Feb")},
        {"i", start - 100 * 86400, "Older", QStringLiteral("Sun 30 Nov 2025")},
    };
    // These nodes are handed over through the fake's recent list and are not in the library. They
    // come newest first, the order in which the rows are checked.
    for (const Case& c : cases) {
        Node n;
        n.id = QString::fromLatin1(c.id);
        n.title = n.id;
        n.kind = NodeKind::page;
        n.updatedAt = Date{c.at};
        fakes.recent.append(n);
    }
    // With no query the recent items are there at once: the clock is not moved and no search is
    // pending.
    palette->open();
    EXPECT_EQ(groupLabels(), (QStringList{"Today", "Yesterday", "Previous 7 days", "Previous 30 days", "Older"}));
    ASSERT_EQ(palette->rows().size(), static_cast<qsizetype>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& row = palette->rows()[static_cast<int>(i)];
        EXPECT_EQ(row.id, QStringLiteral("recent:") + cases[i].id);
        EXPECT_EQ(Palette::dayGroup(Date{cases[i].at}, clock->m_today), QString::fromLatin1(cases[i].group));
        EXPECT_EQ(row.date, cases[i].date) << cases[i].id;
        EXPECT_EQ(row.snippet, std::nullopt);
        EXPECT_EQ(row.page, std::nullopt);
    }
    EXPECT_FALSE(palette->searching());
    EXPECT_EQ(palette->selected(), 0);
    // A kind filter lists only that kind; an empty library shows nothing.
    palette->setKind(NodeKind::file);
    EXPECT_TRUE(palette->rows().isEmpty());
    EXPECT_TRUE(palette->groups().isEmpty());
}

TEST(PaletteDates, RelativeDateWording)
{
    const Date now{double(QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toSecsSinceEpoch())};
    struct Case {
        double ago;
        const char* text;
    };
    // Each unit rounds to the nearest: 89 s is 1m and 90 s is 2m. The change of unit goes by the
    // unrounded time, so 59 min 50 s reads "60m ago" and hours begin at 3600 s. A time ahead of
    // now, here by 30 s, reads "just now", and from 7 full days on the date is written.
    const std::vector<Case> cases = {
        {-30, "just now"},         {44, "just now"},         {45, "1m ago"},
        {89, "1m ago"},            {90, "2m ago"},           {59 * 60 + 50, "60m ago"},
        {3600, "1h ago"},          {23 * 3600 + 40 * 60, "24h ago"}, {6 * 86400 + 13 * 3600, "7d ago"},
        {7 * 86400, "Mar 3"},
    };
    // A default-built QLocale is the current default. This test has no fixture to put it back, so
    // it is kept here and restored at the end.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    for (const Case& c : cases)
        EXPECT_EQ(Palette::relativeDate(Date{now.seconds - c.ago}, now), QString::fromLatin1(c.text)) << c.ago;
    // Dates are written in the person's language, not always in English;
    // the relative words stay as they are.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(Palette::relativeDate(Date{now.seconds - 7 * 86400}, now), QStringLiteral("mars 3"));
    // The first "mar." is the French short form of Tuesday and "mars" is the month. The day label
    // puts the day before the month, while relativeDate() keeps the month first in both languages.
    EXPECT_EQ(Palette::dayLabel(Date{now.seconds - 7 * 86400}, now), QStringLiteral("mar. 3 mars"));
    EXPECT_EQ(Palette::relativeDate(Date{now.seconds - 90}, now), QStringLiteral("2m ago"));
    // A failed EXPECT does not leave the function, so the locale is restored even when a check
    // above fails.
    QLocale::setDefault(before);
}
