// Which deleted items the trash lists and in what order, its pages and
// counts line, and the selection rules of clicks, keys and page changes.

#include "library/Library.h"
#include "trash/TrashChrome.h"
#include "trash/TrashList.h"
#include "trash/TrashPaging.h"
#include "trash/TrashSelection.h"
#include "trash/TrashSticky.h"

#include <QLocale>
#include <cmath>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

// A missing date leaves deletedAt unset, which is how these tests build a live item, and a missing
// parent puts the item at the top level. Dates are bare numbers because what counts here is which
// of them is larger or whether they are equal.
Node made(const QString& id, const QString& title, std::optional<double> deleted,
          std::optional<QString> parent = std::nullopt, NodeKind kind = NodeKind::file)
{
    Node n;
    n.id = id;
    n.title = title;
    n.kind = kind;
    n.parentID = parent;
    if (deleted) n.deletedAt = Date{*deleted};
    return n;
}

QStringList ids(const QList<Node>& nodes)
{
    QStringList out;
    for (const Node& n : nodes) out.push_back(n.id);
    return out;
}

class TrashListTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The nodes go through a hash keyed by ID, so the order in which a test writes them is lost
    // and a repeated ID would keep the last node given.
    void put(const QList<Node>& nodes)
    {
        QHash<QString, Node> map;
        for (const Node& n : nodes) map.insert(n.id, n);
        library.setNodes(map);
    }
    // Must stay above the library: members are built in declaration order and destroyed in
    // reverse, so the folder exists before the library opens on it and is removed after the
    // library is gone.
    QTemporaryDir dir;
    Library library{dir.path()};
};

TEST_F(TrashListTest, ListsDeletedItemsOutsideDeletedFoldersNewestFirst)
{
    // "inside" is deleted too, but under a deleted folder, so it must not list. "orphan" names a
    // parent that is not in the map, and "kept" has no date at all.
    put({made("plans", "Plans", 30, std::nullopt, NodeKind::folder), made("inside", "Inside plans", 30, "plans"),
         made("older", "Older note", 10), made("orphan", "Orphan", 20, "gone"), made("kept", "Kept", std::nullopt),
         made("underLive", "Under a live folder", 25, "kept"), made("newest", "Newest", 40)});
    TrashList list;
    // The deleted folder stands for its deleted contents; a missing parent
    // counts as not deleted.
    EXPECT_EQ(ids(list.nodes(library, 1, QString())), QStringList({"newest", "plans", "underLive", "orphan", "older"}));

    struct Case {
        QString query;
        QStringList listed;
    };
    // These searches reuse revision 1 with changing queries, so an answer kept for one query must
    // not serve another. "o" finds "Older note", "Orphan" and "Under a live folder", in whatever
    // case the letter stands, and keeps them newest first.
    const std::vector<Case> cases = {
        {"o", {"underLive", "orphan", "older"}},
        {"PLANS", {"plans"}}, // the child titled "Inside plans" is not listed
        {"NOTE", {"older"}},
        {"folder", {"underLive"}},
        {"file", {}},                  // the kind is not searched
        {" ", {"underLive", "older"}}, // the filter trims nothing: the screen does
    };
    for (const Case& c : cases) EXPECT_EQ(ids(list.nodes(library, 1, c.query)), c.listed) << c.query.toStdString();

    // After the folder is put back, its child with its own deletion lists.
    put({made("plans", "Plans", std::nullopt, std::nullopt, NodeKind::folder),
         made("inside", "Inside plans", 30, "plans")});
    // The library now holds two nodes, yet revision 1 still gives the five rows worked out before.
    // A caller therefore has to pass a new revision after a change, as the next check does with 2.
    EXPECT_EQ(ids(list.nodes(library, 1, QString())).size(), 5) << "the same revision keeps its answer";
    EXPECT_EQ(ids(list.nodes(library, 2, QString())), QStringList({"inside"}));
}

TEST_F(TrashListTest, ChosenItemsBreakTiesByID)
{
    put({made("b", "B", 5), made("a", "A", 5), made("c", "C", 9), made("live", "Live", std::nullopt)});
    // Live and unknown IDs drop out. "c" was deleted at 9 and leads; "a" and "b" share 5, so the
    // ID decides, whatever order the IDs were passed in.
    EXPECT_EQ(ids(TrashList::chosen({"b", "a", "c", "live", "missing"}, library)), QStringList({"c", "a", "b"}));
}

TEST_F(TrashListTest, TheListBreaksTiesOfOneInstantByID)
{
    // Many ids in one instant: the library's hash hands them out in an order
    // of its own, which must not show through.
    struct Case {
        QList<Node> nodes;
        QStringList listed;
    };
    QList<Node> many;
    QStringList manyIDs;
    // IDs are made from item-39 down to item-00, the reverse of the expected order. The two-digit
    // padding matters: without it "item-10" would sort before "item-2" and the expected list would
    // not be in string order.
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringLiteral("item-%1").arg(39 - i, 2, 10, QChar(u'0'));
        many.push_back(made(id, id, 7));
    }
    for (int i = 0; i < 40; ++i) manyIDs.push_back(QStringLiteral("item-%1").arg(i, 2, 10, QChar(u'0')));
    const std::vector<Case> cases = {
        {{made("b", "B", 5), made("a", "A", 5), made("c", "C", 9)}, {"c", "a", "b"}},
        {{made("zeta", "Z", 3), made("alpha", "A", 3), made("mid", "M", 3), made("new", "N", 4)},
         {"new", "alpha", "mid", "zeta"}},
        {{made("never", "Never dated", std::nullopt), made("b2", "B", 1), made("a2", "A", 1)}, {"a2", "b2"}},
        {many, manyIDs},
    };
    qint64 revision = 10;
    // A new TrashList and a new revision for each case keep an earlier answer from being returned
    // for the nodes just put in.
    for (const Case& c : cases) {
        put(c.nodes);
        TrashList list;
        EXPECT_EQ(ids(list.nodes(library, ++revision, QString())), c.listed) << c.listed.join(u' ').toStdString();
    }
}

TEST_F(TrashListTest, PagesAndCounts)
{
    struct Case {
        int count;
        int stored;
        bool searching;
        int shownPage;
        QString counts;
    };
    const std::vector<Case> cases = {
        {0, 3, false, 0, "0 deleted items"},
        {1, 0, false, 0, "1 deleted item"},
        {1, 0, true, 0, "1 matching"},
        {37, 0, false, 0, "37 deleted items"},
        {50, 0, false, 0, "50 deleted items"},
        {51, 0, false, 0, "1–50 of 51 deleted items"},
        {51, 1, false, 1, "51–51 of 51 deleted items"},
        {51, 7, false, 1, "51–51 of 51 deleted items"}, // a stored page past the end shows the last
        {230, 1, false, 1, "51–100 of 230 deleted items"},
        {64, 0, true, 0, "1–50 of 64 matching"},
        {1234, 0, false, 0, "1–50 of 1,234 deleted items"},
    };
    for (const Case& c : cases) {
        const int page = TrashPaging::currentPage(c.stored, c.count);
        EXPECT_EQ(page, c.shownPage) << c.count;
        // The last page may be short: 51 items on page 1 leave min(50, 51 - 50) = 1, giving
        // "51–51", while 230 items on page 1 leave min(50, 180) = 50, giving "51–100".
        const int onPage = std::min(TrashPaging::perPage, c.count - page * TrashPaging::perPage);
        EXPECT_EQ(TrashPaging::countsText(c.count, page, onPage, c.searching), c.counts);
    }
    // Fifty items fill one page exactly, so the next page begins to exist with the 51st.
    EXPECT_FALSE(TrashPaging::hasNext(0, 50));
    EXPECT_TRUE(TrashPaging::hasNext(0, 51));
    EXPECT_FALSE(TrashPaging::hasPrevious(0));
    EXPECT_TRUE(TrashPaging::hasPrevious(1));
    EXPECT_FALSE(TrashPaging::hasNext(1, 51));
}

TEST(TrashPaging, NeighbourAfterTheLastElseBeforeTheFirst)
{
    QList<Node> rows;
    for (const char* id : {"a", "b", "c", "d"}) rows.push_back(made(id, id, 1));
    struct Case {
        QSet<QString> leaving;
        std::optional<QString> neighbour;
    };
    // The search starts after the last leaving row, not in a gap between leaving rows: with "a"
    // and "c" leaving, the answer is "d" and not "b". When nothing follows, the row before the
    // first leaving one is taken. IDs that are not among the rows give no neighbour.
    const std::vector<Case> cases = {
        {{"b"}, "c"},          {{"b", "c"}, "d"}, {{"d"}, "c"},
        {{"c", "d"}, "b"},     {{"a", "c"}, "d"}, {{"a", "b", "c", "d"}, std::nullopt},
        {{"x"}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(TrashPaging::neighbour(rows, c.leaving), c.neighbour);
}

TEST(TrashSelection, ClicksCommandAndShift)
{
    QList<Node> page;
    for (const char* id : {"a", "b", "c", "d", "e"}) page.push_back(made(id, id, 1));
    using Click = TrashSelection::Click;
    // One selection runs through the whole test, so each step starts from the picks and the anchor
    // the step before it left.
    TrashSelection s;
    s.pick("b", Click::plain, page);
    EXPECT_EQ(s.selected, QSet<QString>({"b"}));
    s.pick("d", Click::shift, page);
    EXPECT_EQ(s.selected, QSet<QString>({"b", "c", "d"}));
    EXPECT_EQ(s.anchor, "b");
    s.pick("a", Click::shift, page); // a range back from the anchor replaces the last
    EXPECT_EQ(s.selected, QSet<QString>({"a", "b"}));
    s.pick("b", Click::command, page); // off again, but still the anchor
    EXPECT_EQ(s.selected, QSet<QString>({"a"}));
    EXPECT_EQ(s.anchor, "b");
    // The range from "b" to "c" replaces the lone "a" and brings "b" back, although the click
    // before had just switched it off.
    s.pick("c", Click::shift, page);
    EXPECT_EQ(s.selected, QSet<QString>({"b", "c"}));

    // An anchor off this page makes Shift a plain click.
    const QList<Node> other = {made("x", "x", 1), made("y", "y", 1)};
    s.pick("y", Click::shift, other);
    EXPECT_EQ(s.selected, QSet<QString>({"y"}));
    EXPECT_EQ(s.anchor, "y");

    // A right-click keeps a selection it falls in, else replaces it.
    s.selected = {"a", "b"};
    s.anchor = "a";
    s.menuPick("b");
    EXPECT_EQ(s.selected, QSet<QString>({"a", "b"}));
    s.menuPick("e");
    EXPECT_EQ(s.selected, QSet<QString>({"e"}));
}

TEST(TrashSelection, KeysAndPageChanges)
{
    QList<Node> page;
    for (const char* id : {"a", "b", "c"}) page.push_back(made(id, id, 1));
    TrashSelection s;
    EXPECT_EQ(s.current(page), std::nullopt);
    // Positions outside the page are pulled to its ends: -1 becomes row 0 and 9 becomes row 2.
    EXPECT_EQ(s.moveTo(-1, page), "a"); // clamped
    EXPECT_EQ(s.moveTo(9, page), "c");
    s.selected = {"b", "c"};
    s.anchor = "zz";
    EXPECT_EQ(s.current(page), 1) << "the first picked row when the anchor is not selected";
    s.selectAll(page);
    EXPECT_EQ(s.selected.size(), 3);
    EXPECT_EQ(s.anchor, "zz") << "select all keeps an anchor it has";
    s.selected = {"a", "x"};
    s.anchor = "x";
    // Trimming to the page drops "x", which has no row there, and the anchor with it, so a later
    // Shift-click cannot measure from a row that is gone.
    s.trim(page);
    EXPECT_EQ(s.selected, QSet<QString>({"a"}));
    EXPECT_EQ(s.anchor, std::nullopt);
    s.selected = {"a", "b"};
    s.anchor = "b";
    s.remove({"b"});
    EXPECT_EQ(s.selected, QSet<QString>({"a"}));
    EXPECT_EQ(s.anchor, std::nullopt);
}

TEST(TrashChrome, WhatFitsInTheRoomLeft)
{
    struct Case {
        double room;
        TrashChrome::Fit fit;
    };
    // Each button shown takes 52.8 from the space pill: 300 - 105.6 = 194.4 with both, 200 - 52.8
    // = 147.2 with Back alone. Back needs 114.4 and Home 237.6, both limits included, so at 114.39
    // no button shows and the pill keeps everything.
    const std::vector<Case> cases = {
        {300, {true, true, 194.4}},           {237.6, {true, true, 132}},       {200, {true, false, 147.2}},
        {114.4, {true, false, 114.4 - 52.8}}, {114.39, {false, false, 114.39}},
    };
    for (const Case& c : cases) {
        const TrashChrome::Fit fit = TrashChrome::fit(c.room);
        EXPECT_EQ(fit.back, c.fit.back) << c.room;
        EXPECT_EQ(fit.home, c.fit.home) << c.room;
        EXPECT_NEAR(fit.spaceRoom, c.fit.spaceRoom, 1e-9) << c.room;
    }
    // Full screen gives the same window 92.8 more room.
    EXPECT_NEAR(TrashChrome::room(1000, true, 80, 120) - TrashChrome::room(1000, false, 80, 120), 92.8, 1e-9);
    EXPECT_TRUE(std::isinf(TrashChrome::room(0, false, 80, 120))) << "unmeasured: unlimited";
    EXPECT_TRUE(std::isinf(TrashChrome::room(1000, false, 80, 0))) << "actions pill unmeasured: unlimited";
}

TEST(TrashSticky, CardKeepsInViewAndInsideItsRow)
{
    struct Height {
        double viewport, rowTop, card;
    };
    // The height is the viewport less the row's top less 35.2, held between 176 and 704: 900 - 300
    // - 35.2 = 564.8, while 400 - 300 - 35.2 = 64.8 is raised to 176. A viewport of 0 gives the
    // full 704.
    for (const Height& c : std::vector<Height>{
             {0, 300, 704}, {900, 0, 704}, {900, 300, 564.8}, {400, 300, 176}, {2000, 300, 704}})
        EXPECT_NEAR(TrashSticky::cardHeight(c.viewport, c.rowTop), c.card, 1e-9) << c.viewport << " " << c.rowTop;

    // The shift is top + 83.6 - rowTop, held between 0 and rowHeight - card. At 1000 that is
    // 783.6; at 5000 it stops at 2000 - 560 = 1440. A card taller than its row, 560 in 400, gives
    // a negative limit and stays at 0.
    struct Shift {
        double top, rowTop, rowHeight, card, shift;
    };
    // At rest the card sits at the row's top; scrolled, it keeps 83.6 below
    // the visible top; it never passes the row's bottom.
    for (const Shift& c : std::vector<Shift>{{0, 300, 2000, 560, 0},
                                              {216.4, 300, 2000, 560, 0},
                                              {1000, 300, 2000, 560, 783.6},
                                              {5000, 300, 2000, 560, 1440},
                                              {5000, 300, 400, 560, 0}})
        EXPECT_NEAR(TrashSticky::shift(c.top, c.rowTop, c.rowHeight, c.card), c.shift, 1e-9) << c.top;
}

} // namespace
} // namespace corbelia
