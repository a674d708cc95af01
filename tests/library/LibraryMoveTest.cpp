// Order keys, new items and moving items, on a real library.

#include "EditsFixture.h"

#include "library/CardGeometry.h"
#include "library/OrderKeys.h"

#include <QRandomGenerator>

namespace corbelia::test {
namespace {

using Edits = EditsFixture;

// Keys sort as plain text, with digits before upper case before lower case. The head letter fixes
// how many digits the whole part has, counted outwards from the middle: "a" and "Z" take one, "b"
// and "Y" two, and "z" and "A" twenty-six.
TEST(OrderKeys, WorkedExamples)
{
    // Each pair is a lower neighbour and the key expected after it. No neighbour and an empty one
    // both start at "a0". A full whole part carries into the next head ("az" to "b00", "Yzz" to
    // "Z0"), and a fraction is dropped by stepping the whole part ("a0V" to "a1"). At the very top
    // nothing is left to step, so "V", the middle digit (31 of 0 to 61), is appended. Keys too
    // short for their head, such as "a", get the same "V".
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, QStringLiteral("a0")},
        {QString(), QStringLiteral("a0")},
        {QStringLiteral("a0"), QStringLiteral("a1")},
        {QStringLiteral("a9"), QStringLiteral("aA")},
        {QStringLiteral("aZ"), QStringLiteral("aa")},
        {QStringLiteral("az"), QStringLiteral("b00")},
        {QStringLiteral("b00"), QStringLiteral("b01")},
        {QStringLiteral("bzz"), QStringLiteral("c000")},
        {QStringLiteral("a0V"), QStringLiteral("a1")},
        {QStringLiteral("Yzz"), QStringLiteral("Z0")},
        {QStringLiteral("Zz"), QStringLiteral("a0")},
        {QStringLiteral("A") + QString(26, u'z'), QStringLiteral("B") + QString(25, u'0')},
        {QStringLiteral("z") + QString(26, u'z'), QStringLiteral("z") + QString(26, u'z') + u'V'},
        {QStringLiteral("a"), QStringLiteral("aV")},
        {QStringLiteral("A"), QStringLiteral("AV")},
        {QStringLiteral("0"), QStringLiteral("0V")},
        {QStringLiteral("a!"), QStringLiteral("a1")},
    };
    for (const auto& [lower, expected] : cases)
        EXPECT_EQ(orderKeyAfter(lower), expected) << lower.value_or(QStringLiteral("none")).toStdString();
}

// The table above pins single answers; this checks the rule that matters for sorting, that the new
// key is strictly greater than the one it follows, over a long walk and over random keys.
TEST(OrderKeys, EveryKeyFollowsItsLowerNeighbour)
{
    // Listed in ascending character code, the order in which the keys compare.
    const QString digits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Walks across carries and head changes: up through the upper-case heads
    // (whose integer parts get shorter) into a0, then lengthening into b00.
    QString key = QStringLiteral("Xzzz");
    // Keeps the keys the walk produced, so that the boundary keys can be looked up afterwards.
    QSet<QString> seen;
    // 7688 steps. "Xzzz" leads to "Y00", then come 3844 keys with head Y, 62 with Z and 62 with a,
    // which makes 3968. The remaining 3720 steps stay within the 3844 keys of head b and end at
    // "bxz".
    for (int i = 0; i < 62 * 62 * 2; ++i) {
        // Each result is the next input, so one wrong key would spoil the rest of the walk; the
        // assertion below therefore stops at the first.
        const QString next = orderKeyAfter(key);
        ASSERT_GT(next.toUtf8(), key.toUtf8()) << key.toStdString() << " -> " << next.toStdString();
        seen.insert(next);
        key = next;
    }
    // The ends of each head's range, where a carry changes the length of the key. An
    // implementation that jumped over part of a range would still pass the ordering check but fail
    // here.
    for (const char* passed : {"Y00", "Yzz", "Z0", "Zz", "a0", "az", "b00"})
        EXPECT_TRUE(seen.contains(QString::fromLatin1(passed))) << passed;
    EXPECT_EQ(key.left(1), QStringLiteral("b"));
    // Random keys of every head, with and without fractions; seeded, so that
    // a failure comes back on the next run.
    QRandomGenerator generator(20261226);
    QRandomGenerator* random = &generator;
    for (int i = 0; i < 5000; ++i) {
        // The head is n letters away from the middle: downwards from "Z" or upwards from "a". With
        // n = 2 it is "X" or "c", and both need three digits.
        const bool upper = random->bounded(2) == 1;
        const int n = random->bounded(26);
        const QChar head = upper ? QChar(u'Z' - n) : QChar(u'a' + n);
        QString lower(head);
        // The whole part takes n + 1 digits, and zero to two more form a fraction. For head "c"
        // that gives three to five digits, so no key here is too short for its head.
        const int length = n + 1 + random->bounded(3);
        for (int d = 0; d < length; ++d) lower += digits[random->bounded(62)];
        const QString next = orderKeyAfter(lower);
        ASSERT_GT(next.toUtf8(), lower.toUtf8()) << lower.toStdString();
    }
}

// The next key comes from the greatest position among the children that are not in the Trash, not
// from their number or the order in which they were added.
TEST_F(Edits, NextOrderKeyCountsOnlyPresentSiblings)
{
    const Node folder = add(NodeKind::folder, QStringLiteral("F"), std::nullopt, QStringLiteral("My Space/F"));
    EXPECT_EQ(lib->nextOrderKey(folder.id), QStringLiteral("a0"));
    // add() is given no position here, so the wanted key is set on the returned node and stored in
    // a second step.
    const auto withKey = [&](const QString& key) {
        Node n = add(NodeKind::page, key, folder.id);
        n.position = key;
        return store(n);
    };
    // Added out of order on purpose: the last one added has "a3", but the answer has to follow
    // "a5".
    withKey(QStringLiteral("a0"));
    withKey(QStringLiteral("a5"));
    withKey(QStringLiteral("a3"));
    EXPECT_EQ(lib->nextOrderKey(folder.id), QStringLiteral("a6"));
    const Node az = withKey(QStringLiteral("az"));
    EXPECT_EQ(lib->nextOrderKey(folder.id), QStringLiteral("b00"));
    lib->moveToTrash({az.id}, false); // a trashed sibling does not count
    EXPECT_EQ(lib->nextOrderKey(folder.id), QStringLiteral("a6"));

    const Node other = add(NodeKind::folder, QStringLiteral("G"), std::nullopt, QStringLiteral("My Space/G"));
    // One page stored twice with different keys, so that each answer depends on that key alone:
    // first a head change, then a fraction that is dropped.
    Node last = add(NodeKind::page, QStringLiteral("last"), other.id);
    last.position = QStringLiteral("Zz");
    store(last);
    EXPECT_EQ(lib->nextOrderKey(other.id), QStringLiteral("a0"));
    last.position = QStringLiteral("a0V");
    store(last);
    EXPECT_EQ(lib->nextOrderKey(other.id), QStringLiteral("a1"));
}

// Follows a folder, a page and a link from creation through undo and redo, checking the node, its
// rows and its place on disk.
TEST_F(Edits, NewItems)
{
    // A directory on disk that no card stands for. It takes the name, so the new folder becomes
    // "Plans 2" on disk while its title stays "Plans".
    QDir().mkpath(abs(QStringLiteral("My Space/Plans")));
    const auto folder = lib->newNode(NodeKind::folder, QStringLiteral("Plans"), std::nullopt, QPointF(10, 20));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->title, QStringLiteral("Plans"));
    EXPECT_EQ(folder->path, QStringLiteral("My Space/Plans 2"));
    EXPECT_TRUE(QFileInfo(abs(QStringLiteral("My Space/Plans 2"))).isDir());
    EXPECT_NE(folder->color, NodeColor::gray);
    EXPECT_EQ(folder->position, QStringLiteral("a0"));
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(lib->undo().undoActionName(), QStringLiteral("New Folder"));
    // The bare directory made above has not become a card; only the new folder counts.
    EXPECT_EQ(lib->children(std::nullopt).size(), 1);

    const auto page = lib->newNode(NodeKind::page, std::nullopt, folder->id, QPointF());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title, QStringLiteral("Corbelia"));
    EXPECT_EQ(page->color, NodeColor::gray);
    // A page lives in the database alone, so it has no path, unlike the folder.
    EXPECT_FALSE(page->path);
    // The subtraction is done in SQL on the stored values. Exactly 0.0 means that the page row and
    // its node were given the same time, not two readings of the clock.
    auto rows = db().query<std::pair<QString, double>>(
        QStringLiteral("SELECT p.doc, p.updated_at - n.created_at FROM pages p JOIN nodes n ON n.id = p.node_id "
                       "WHERE n.id = ?"),
        {page->id}, [](SQLite::Statement& s) { return std::pair(s.string(0), s.double_(1)); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph"}]})"));
    EXPECT_EQ(rows[0].second, 0.0);
    EXPECT_EQ(lib->pageStamps().value(page->id), page->createdAt.seconds);
    EXPECT_EQ(undoSteps(), 2);
    EXPECT_EQ(lib->undo().undoActionName(), QStringLiteral("New Page"));

    // The last argument is false, so the link is created without an undo step. It still takes the
    // key after the page's "a0".
    const auto link = lib->newNode(NodeKind::link, QStringLiteral("Site"), folder->id, QPointF(), std::nullopt, false);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->position, QStringLiteral("a1"));
    EXPECT_EQ(undoSteps(), 2);

    // Undo of a new folder moves it to the Trash with its file; redo brings it back.
    lib->undo().undo();
    // The first undo took back the page; this one takes back the folder. The link added no step
    // and so does not stand between them.
    lib->undo().undo();
    EXPECT_TRUE(lib->node(folder->id)->deletedAt);
    EXPECT_FALSE(exists(QStringLiteral("My Space/Plans 2")));
    lib->undo().redo();
    EXPECT_FALSE(lib->node(folder->id)->deletedAt);
    EXPECT_TRUE(exists(QStringLiteral("My Space/Plans 2")));
}

// Covers the two refusals, a target in the Trash and an unknown one, and then a database that
// turns down the insert. None of them may leave a node, a directory or an undo step behind.
TEST_F(Edits, NewItemsRefusedOrFailing)
{
    const Node gone = add(NodeKind::folder, QStringLiteral("Gone"), std::nullopt, QStringLiteral("My Space/Gone"));
    lib->moveToTrash({gone.id}, false);
    EXPECT_FALSE(lib->newNode(NodeKind::page, std::nullopt, gone.id, QPointF()));
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("That folder is in the Trash. Put it back first, or choose another folder."));
    EXPECT_FALSE(lib->newNode(NodeKind::page, std::nullopt, QStringLiteral("nope"), QPointF()));
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("That folder no longer exists. Choose another folder."));

    // From here on each insert into nodes on this connection aborts, while reads still work.
    db().exec(QStringLiteral("CREATE TEMP TRIGGER no_insert BEFORE INSERT ON nodes BEGIN SELECT RAISE(ABORT, 'no'); END"));
    const int before = static_cast<int>(lib->nodes().size());
    EXPECT_FALSE(lib->newNode(NodeKind::folder, QStringLiteral("Doomed"), std::nullopt, QPointF()));
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Couldn’t make the folder. Try again."));
    // The folder's directory must not outlive the row that could not be stored, or the name would
    // be taken by something no card shows.
    EXPECT_FALSE(exists(QStringLiteral("My Space/Doomed")));
    EXPECT_FALSE(lib->newNode(NodeKind::link, std::nullopt, std::nullopt, QPointF()));
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Couldn’t make the link. Try again."));
    EXPECT_EQ(lib->nodes().size(), before);
    // The move to the Trash above was called with false, so it recorded no step either.
    EXPECT_EQ(undoSteps(), 0);
}

// The argument is width divided by height. Ordinary ratios give cards of about equal area (243 ×
// 162 = 39366, 199 × 199 = 39601); at the extremes the longer side stops at 300.
TEST(CardGeometry, PictureCardSizes)
{
    EXPECT_EQ(CardGeometry::size(1.5), QSizeF(243, 162));
    EXPECT_EQ(CardGeometry::size(1.0), QSizeF(199, 199));
    EXPECT_EQ(CardGeometry::size(0.1), QSizeF(96, 300));  // clamped to 0.32, then scaled to 300
    EXPECT_EQ(CardGeometry::size(10.0), QSizeF(300, 96)); // clamped to 3.125
}

// A node's x and y are the centre of its card. The first row goes 28 below the lowest bottom edge,
// plus half a row of 264, and columns start at the leftmost centre, four to a row and 256 apart.
TEST_F(Edits, MovedCardsGoIntoAGridBelowTheCardsThere)
{
    const Node target = add(NodeKind::folder, QStringLiteral("T"), std::nullopt, QStringLiteral("My Space/T"));
    add(NodeKind::page, QStringLiteral("low"), target.id, std::nullopt, 40, 188); // bottom 188 + 112 = 300
    add(NodeKind::folder, QStringLiteral("right"), target.id, std::nullopt, 500, 0);
    // The moved cards have to continue from the last key already in the folder, in the order in
    // which they were passed.
    const QString last = lib->children(target.id).back().position;
    QStringList pages;
    for (int i = 0; i < 5; ++i) pages.push_back(add(NodeKind::page, QString::number(i), std::nullopt).id);

    EXPECT_EQ(lib->move(pages, target.id), pages);
    // The first centre is at 300 + 28 + 132 = 460 and x starts at 40, from the card "low". The
    // fifth card wraps to the next row at 460 + 264 = 724.
    const QPointF expected[] = {{40, 460}, {296, 460}, {552, 460}, {808, 460}, {40, 724}};
    QString key = last;
    for (int i = 0; i < 5; ++i) {
        const Node n = *lib->node(pages[i]);
        EXPECT_EQ(QPointF(n.x, n.y), expected[i]) << i;
        key = orderKeyAfter(key);
        EXPECT_EQ(n.position, key);
        EXPECT_EQ(n.parentID, target.id);
    }
    EXPECT_EQ(lib->children(target.id).size(), 7);
    EXPECT_TRUE(lib->children(std::nullopt).size() == 1);
    // Five cards moved in one call make a single step.
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(lib->undo().undoActionName(), QStringLiteral("Move"));

    // Picture cards count with their own heights.
    const Node pictures = add(NodeKind::folder, QStringLiteral("P"), std::nullopt, QStringLiteral("My Space/P"));
    // Centred on 0 and 162 high, so its bottom edge is at 81.
    Node wide = add(NodeKind::file, QStringLiteral("w.png"), pictures.id, QStringLiteral("My Space/P/w.png"), 0, 0);
    wide.mime = QStringLiteral("image/png");
    wide.width = 600;
    wide.height = 400;
    store(wide);
    Node unmeasured = add(NodeKind::file, QStringLiteral("u.png"), pictures.id, QStringLiteral("My Space/P/u.png"), 300, 0);
    unmeasured.mime = QStringLiteral("image/png");
    store(unmeasured);
    // A picture without stored dimensions uses its measured size. Half of 100 is 50, above the
    // other picture's edge at 81, so it does not push the row down.
    CardGeometry::measuredSizes().insert(unmeasured.id, QSizeF(200, 100));
    const Node loose = add(NodeKind::page, QStringLiteral("loose"), std::nullopt);
    lib->move({loose.id}, pictures.id);
    EXPECT_EQ(lib->node(loose.id)->y, 81 + 28 + 132); // the 600 × 400 picture is 162 high
    // The measured sizes are shared and not tied to this library, so the entry is taken out again
    // for the tests that follow.
    CardGeometry::measuredSizes().remove(unmeasured.id);

    // An empty folder: from (0, 0), the fifth card on the second row.
    const Node empty = add(NodeKind::folder, QStringLiteral("E"), std::nullopt, QStringLiteral("My Space/E"));
    lib->move(pages, empty.id);
    EXPECT_EQ(QPointF(lib->node(pages[0])->x, lib->node(pages[0])->y), QPointF(0, 0));
    EXPECT_EQ(QPointF(lib->node(pages[4])->x, lib->node(pages[4])->y), QPointF(0, 264));
}

// Moves a mixed selection in one call and checks that the stored paths, the files on disk and the
// parents agree after the move, its undo and its redo.
TEST_F(Edits, MovingFilesAndFolders)
{
    const Node archive = add(NodeKind::folder, QStringLiteral("Archive"), std::nullopt, QStringLiteral("My Space/Archive"));
    const auto [plans, a, sub, b] = addPlansTree();
    // Its path begins with the same characters as the folder "My Space/Plans". Rewriting paths by
    // a bare prefix, without the slash, would wrongly move it along.
    const Node sibling = add(NodeKind::file, QStringLiteral("Plans.txt"), std::nullopt, QStringLiteral("My Space/Plans.txt"));
    const Node same1 = add(NodeKind::file, QStringLiteral("n.txt"), std::nullopt, QStringLiteral("My Space/n.txt"));
    // Lies inside the folder that is moved by the same call and shares its name with same1, so it
    // needs both its own move and a free name.
    const Node same2 = add(NodeKind::file, QStringLiteral("n.txt"), sub.id, QStringLiteral("My Space/Plans/2024/n.txt"));
    // A path outside the library's folder: the card moves, but the path must stay as it is.
    const Node linked = add(NodeKind::file, QStringLiteral("out.txt"), std::nullopt, QStringLiteral("/nowhere/out.txt"));

    // The target itself, an item already there and an ancestor are skipped.
    const QStringList moved = lib->move({archive.id, plans.id, same1.id, same2.id, linked.id}, archive.id);
    EXPECT_EQ(moved, QStringList({plans.id, same1.id, same2.id, linked.id}));
    EXPECT_EQ(storedPath(plans.id), QStringLiteral("My Space/Archive/Plans"));
    EXPECT_EQ(storedPath(a.id), QStringLiteral("My Space/Archive/Plans/a.txt"));
    EXPECT_EQ(storedPath(b.id), QStringLiteral("My Space/Archive/Plans/2024/b.txt"));
    EXPECT_EQ(pathOf(b.id), QStringLiteral("My Space/Archive/Plans/2024/b.txt"));
    EXPECT_TRUE(exists(QStringLiteral("My Space/Archive/Plans/2024/b.txt")));
    EXPECT_EQ(storedPath(sibling.id), QStringLiteral("My Space/Plans.txt"));
    EXPECT_EQ(storedPath(same1.id), QStringLiteral("My Space/Archive/n.txt"));
    // same1 was moved first and took "n.txt", so this file gets the next free name. The title on
    // the card does not change.
    EXPECT_EQ(storedPath(same2.id), QStringLiteral("My Space/Archive/n 2.txt"));
    EXPECT_EQ(lib->node(same2.id)->title, QStringLiteral("n.txt"));
    EXPECT_EQ(storedPath(linked.id), QStringLiteral("/nowhere/out.txt"));
    // Taking the folder in would cut both off from the top level in a ring of parents, so nothing
    // is moved.
    EXPECT_TRUE(lib->move({archive.id}, sub.id).isEmpty()); // into its own sub-folder

    // Undo puts every card and file back where it was; redo moves them again.
    EXPECT_EQ(undoSteps(), 1);
    lib->undo().undo();
    EXPECT_EQ(lib->node(plans.id)->parentID, std::nullopt);
    EXPECT_EQ(lib->node(same2.id)->parentID, sub.id);
    EXPECT_EQ(lib->node(plans.id)->position, plans.position);
    EXPECT_EQ(storedPath(b.id), QStringLiteral("My Space/Plans/2024/b.txt"));
    // The place holds no name on disk: the file keeps the free name it got.
    EXPECT_EQ(storedPath(same2.id), QStringLiteral("My Space/Plans/2024/n 2.txt"));
    EXPECT_TRUE(exists(QStringLiteral("My Space/Plans/2024/n 2.txt")));
    EXPECT_EQ(storedPath(same1.id), QStringLiteral("My Space/n.txt"));
    lib->undo().redo();
    EXPECT_EQ(storedPath(b.id), QStringLiteral("My Space/Archive/Plans/2024/b.txt"));
    EXPECT_EQ(lib->node(plans.id)->parentID, archive.id);

    // To the top level: the first space's folder.
    EXPECT_EQ(lib->move({a.id}, std::nullopt), QStringList{a.id});
    EXPECT_EQ(storedPath(a.id), QStringLiteral("My Space/a.txt"));
    EXPECT_TRUE(hasNoParent(a.id));
}

// The database refuses the change of parent for chosen items, and the disk has to end up agreeing
// with the rows that were kept.
TEST_F(Edits, FailedMovesAreUndoneOnDiskAndReported)
{
    const Node target = add(NodeKind::folder, QStringLiteral("T"), std::nullopt, QStringLiteral("My Space/T"));
    const Node x = add(NodeKind::file, QStringLiteral("x.txt"), std::nullopt, QStringLiteral("My Space/x.txt"));
    const Node y = add(NodeKind::file, QStringLiteral("y.txt"), std::nullopt, QStringLiteral("My Space/y.txt"));
    const Node z = add(NodeKind::page, QStringLiteral("z"), std::nullopt);
    // Only the two named files are refused, so the page z in the same call can show that one
    // failure does not stop the others.
    failWhen(QStringLiteral("UPDATE OF parent_id"), QStringLiteral("new.title IN ('x.txt', 'y.txt')"));

    EXPECT_EQ(lib->move({x.id, z.id}, target.id), QStringList{z.id});
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Couldn’t move “x.txt”. Try again."));
    EXPECT_TRUE(exists(QStringLiteral("My Space/x.txt")));
    EXPECT_FALSE(exists(QStringLiteral("My Space/T/x.txt")));
    EXPECT_EQ(storedPath(x.id), QStringLiteral("My Space/x.txt"));
    EXPECT_EQ(lib->node(x.id)->parentID, std::nullopt);
    EXPECT_EQ(QPointF(lib->node(z.id)->x, lib->node(z.id)->y), QPointF(0, 0)); // failures take no slot

    EXPECT_TRUE(lib->move({x.id, y.id}, target.id).isEmpty());
    // A single failure is reported by name, several by their number.
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Couldn’t move 2 items. Try again."));
    // The step belongs to the move of z. A call in which nothing moved adds none.
    EXPECT_EQ(undoSteps(), 1);

    EXPECT_TRUE(lib->move({x.id}, QStringLiteral("gone")).isEmpty());
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("That folder no longer exists. Choose another folder."));
    lib->moveToTrash({target.id}, false);
    EXPECT_TRUE(lib->move({x.id}, target.id).isEmpty());
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("That folder is in the Trash. Put it back first, or choose another folder."));
}

} // namespace
} // namespace corbelia::test
