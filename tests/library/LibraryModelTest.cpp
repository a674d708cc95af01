/*
 * Checks how a library's in-memory tree of nodes agrees with its SQLite table: the order of child
 * lists, trashed state, optional columns, file places, undo and failure messages. Tests put rows
 * in the table and then call refresh, which loads them into the model; a row written or changed by
 * SQL alone is not expected in the model before that. Child lists are reached by two ways, the
 * load and rebuildChildren, and several tests compare both. The revision counter is read just
 * before a change, so that a test counts the steps of that change alone.
 */
#include "LibraryFixture.h"

#include "interface/Toasts.h"
#include "platform/UndoManager.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QSignalSpy>

using namespace corbelia;
using corbelia::test::LibraryFixture;

namespace {

// Adds nothing to the fixture but a suite name. GoogleTest does not let TEST and TEST_F share a
// suite, which is why the test without a fixture further down uses LibraryModel instead.
class LibraryModelTest : public LibraryFixture {};

// Keeps the order of the nodes, so that comparing two results checks the sorting as well as the
// membership.
QStringList ids(const QList<Node>& nodes)
{
    QStringList out;
    for (const Node& n : nodes) out << n.id;
    return out;
}

TEST_F(LibraryModelTest, ChildrenAreOrderedByPositionBytesThenId)
{
    insertNode("f", std::nullopt, NodeKind::folder, "Folder", "a0");
    insertNode("c", "f", NodeKind::page, "c", "a1");
    insertNode("b", "f", NodeKind::page, "b", "a0");
    insertNode("a", "f", NodeKind::page, "a", "a0");   // ties with b: id order
    insertNode("long", "f", NodeKind::page, "l", "a0V"); // after a0, before a1
    insertNode("upper", "f", NodeKind::page, "u", "Z9"); // upper case sorts first
    refresh();
    // By bytes, "Z9" comes first since Z is 0x5A and a is 0x61. "a0" is a prefix of "a0V" and so
    // precedes it, and "a1" is last since 1 is greater than 0 at the second byte.
    EXPECT_EQ(ids(library->children(QStringLiteral("f"))), (QStringList{"upper", "a", "b", "long", "c"}));
    EXPECT_EQ(ids(library->children(std::nullopt)), QStringList{"f"});
    EXPECT_EQ(library->childCount(QStringLiteral("f")), 5);
    EXPECT_EQ(library->childCount(QStringLiteral("none")), 0);

    // Peeks come from the end of the child list, last first, and stop at three of the five: c at
    // "a1", long at "a0V", then b, which beats a in the tie at "a0" by its later id.
    const QList<FolderPeek> peeks = library->folderPeeks(QStringLiteral("f"));
    ASSERT_EQ(peeks.size(), 3);
    EXPECT_EQ(peeks[0].id, QStringLiteral("c"));
    EXPECT_EQ(peeks[1].id, QStringLiteral("long"));
    EXPECT_EQ(peeks[2].id, QStringLiteral("b"));
    // Qt compares a null and an empty QString as equal, so this accepts either for a page without
    // a mime type.
    EXPECT_EQ(peeks[0].mime, QString());
}

// Positions that agree in their first four code units, and code points whose
// UTF-16 order differs from their byte order (a surrogate pair against
// U+FFFD), still sort by their UTF-8 bytes.
TEST_F(LibraryModelTest, ChildListsSortLongAndAstralPositionsByTheirBytes)
{
    insertNode("f", std::nullopt, NodeKind::folder, "Folder", "a0");
    // Listed in the expected order. After the shared "a", the next bytes are 7A for z, C3 for é,
    // EF for U+FFFD and F0 for the astral character. In UTF-16 the last starts with D83D, below
    // FFFD, so a plain QString comparison would swap the final two.
    const std::vector<std::pair<const char*, QString>> byPosition = {
        {"prefix", QStringLiteral("a0000")},
        {"prefixA", QStringLiteral("a0000a")},
        {"prefixB", QStringLiteral("a0000b")},
        {"latin", QStringLiteral("az")},
        {"accented", QStringLiteral("a\u00E9")},
        {"replacement", QStringLiteral("a\uFFFD")},
        {"astral", QStringLiteral("a\U0001F600")},
    };
    // Stored in reverse, so that no order of insertion gives the answer.
    for (auto it = byPosition.rbegin(); it != byPosition.rend(); ++it)
        insertNode(QString::fromLatin1(it->first), "f", NodeKind::page, "p", it->second);
    refresh();
    QStringList expected;
    for (const auto& [id, position] : byPosition) expected << QString::fromLatin1(id);
    EXPECT_EQ(ids(library->children(QStringLiteral("f"))), expected);
    // Rebuilding just this parent must sort by the same rule as the load, or the order would
    // change after an edit.
    library->rebuildChildren(QSet<std::optional<QString>>{QStringLiteral("f")});
    EXPECT_EQ(ids(library->children(QStringLiteral("f"))), expected);
}

// A load builds the child lists while it reads the rows; they are the lists
// a rebuild from the model gives, with an empty parent id in the top list.
TEST_F(LibraryModelTest, ChildListsOfALoadAreThoseOfARebuild)
{
    insertNode("f", std::nullopt, NodeKind::folder, "F", "a1");
    insertNode("g", "f", NodeKind::folder, "G", "a0");
    insertNode("top-empty", QStringLiteral(""), NodeKind::page, "E", "a0");
    insertNode("top", std::nullopt, NodeKind::page, "T", "a2");
    insertNode("in-g-2", "g", NodeKind::page, "x", "b");
    insertNode("in-g-1", "g", NodeKind::page, "x", "a");
    insertNode("trashed", "f", NodeKind::page, "t", "a0");
    insertNode("orphan", "gone", NodeKind::page, "o", "a0");
    library->db()->run(QStringLiteral("UPDATE nodes SET deleted_at = 1 WHERE id = 'trashed'"));
    refresh();
    // The top list has the null string as its key, which Qt hashes and compares like the empty
    // one, so NULL and '' parents meet there. The orphan stays listed under "gone" although no
    // such row exists, while the trashed page is in no list.
    const QHash<QString, QStringList> expected = {
        {QString(), {"top-empty", "f", "top"}},
        {QStringLiteral("f"), {"g"}},
        {QStringLiteral("g"), {"in-g-1", "in-g-2"}},
        {QStringLiteral("gone"), {"orphan"}},
    };
    EXPECT_EQ(library->children(), expected);
    library->rebuildChildren();
    EXPECT_EQ(library->children(), expected);
}

// An id stored as bytes reads as the text of another row's id: the load
// keeps one item, the last row's, and its parent lists it once.
TEST_F(LibraryModelTest, RowsThatReadAsOneIdLoadAsOneItem)
{
    insertNode("f", std::nullopt, NodeKind::folder, "F", "a0");
    insertNode("dup", "f", NodeKind::page, "first", "a0");
    // SQLite never treats a blob as equal to a text, so this id does not clash with the existing
    // 'dup', yet both read as the same QString.
    library->db()->run(QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, position, created_at, "
                                      "updated_at) SELECT CAST('dup' AS BLOB), space_id, 'f', 'page', 'last', 'a1', 0, 0 "
                                      "FROM nodes WHERE id = 'f'"));
    refresh();
    ASSERT_EQ(library->nodes().size(), 2);
    EXPECT_EQ(library->nodePtr(QStringLiteral("dup"))->title, QStringLiteral("last"));
    EXPECT_EQ(library->children().value(QStringLiteral("f")), QStringList{"dup"});
}

TEST_F(LibraryModelTest, TrashedFoldersLeaveTheirParentsListButKeepTheirOwn)
{
    insertNode("f", std::nullopt, NodeKind::folder, "Folder", "a0");
    insertNode("child", "f", NodeKind::page, "Child", "a0");
    insertNode("other", std::nullopt, NodeKind::page, "Other", "a1");
    // Only the folder is marked. The child has no deletion date of its own, so it counts as
    // trashed through its parent.
    library->db()->run(QStringLiteral("UPDATE nodes SET deleted_at = 1 WHERE id = 'f'"));
    refresh();
    EXPECT_EQ(ids(library->children(std::nullopt)), QStringList{"other"});
    EXPECT_EQ(ids(library->children(QStringLiteral("f"))), QStringList{"child"});
    EXPECT_TRUE(library->isTrashed(QStringLiteral("child")));
    EXPECT_TRUE(library->isTrashed(QStringLiteral("f")));
    EXPECT_FALSE(library->isTrashed(QStringLiteral("other")));
    EXPECT_FALSE(library->isTrashed(QStringLiteral("missing")));
    // The child is one folder deep, so a size of 2 means the chain includes the node itself, with
    // the outermost folder in front.
    ASSERT_EQ(library->ancestors(QStringLiteral("child")).size(), 2);
    EXPECT_EQ(library->ancestors(QStringLiteral("child")).front().id, QStringLiteral("f"));
}

TEST_F(LibraryModelTest, RebuildingOneParentDropsItsEntryWhenItsLastChildLeaves)
{
    insertNode("f", std::nullopt, NodeKind::folder, "Folder", "a0");
    insertNode("child", "f", NodeKind::page, "Child", "a0");
    refresh();
    ASSERT_TRUE(library->children().contains(QStringLiteral("f")));
    Node trashed = *library->node(QStringLiteral("child"));
    trashed.deletedAt = Date::now();
    library->setNode(trashed);
    // Read after setNode, so that the single step expected below belongs to the rebuild.
    const qint64 before = library->revision();
    library->rebuildChildren(QSet<std::optional<QString>>{QStringLiteral("f")});
    // The key itself must go; an empty list left behind would differ from what a load gives.
    EXPECT_FALSE(library->children().contains(QStringLiteral("f")));
    EXPECT_TRUE(library->children().contains(QString())); // other lists untouched
    EXPECT_EQ(library->revision(), before + 1);
}

// Each optional column read and written back: NULL stays none, and an empty
// text, a zero and the earliest moment stay values.
TEST_F(LibraryModelTest, StoredNullsAndEmptyValuesKeepTheirMeaningThroughTheModel)
{
    const QString space = library->space()->id;
    library->db()->run(QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, icon, position, path, "
                                      "created_at, updated_at, deleted_at, mime, byte_size, width, height, url) VALUES "
                                      "('empty', ?, NULL, 'file', '', '', 'a0', '', 0, 0, 0, '', 0, 0, 0, ''), "
                                      "('null', ?, NULL, 'file', 'n', NULL, 'a1', NULL, 1, 1, NULL, NULL, NULL, NULL, "
                                      "NULL, NULL)"),
                       {space, space});
    refresh();
    const Node empty = *library->node(QStringLiteral("empty"));
    const Node null = *library->node(QStringLiteral("null"));
    // Pointers to members let one loop check the four text fields, and the trace names the field
    // that failed.
    for (const auto& [what, field] : std::vector<std::pair<const char*, SlimOptional<QString> Node::*>>{
             {"icon", &Node::icon}, {"path", &Node::path}, {"mime", &Node::mime}, {"url", &Node::url}}) {
        SCOPED_TRACE(what);
        ASSERT_TRUE((empty.*field).has_value());
        EXPECT_TRUE((empty.*field)->isEmpty());
        EXPECT_FALSE((null.*field).has_value());
    }
    EXPECT_EQ(empty.deletedAt, Date{0});
    EXPECT_EQ(empty.byteSize, 0);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
    // An optional is true when it holds a value, even zero, so this line fails if any of the
    // columns came back as 0 instead of none.
    EXPECT_FALSE(null.parentID || null.deletedAt || null.byteSize || null.width || null.height);

    // The second half writes the loaded nodes into a fresh database, to show that none and empty
    // stay apart on the way out too.
    SQLite copy(dir.path() + QStringLiteral("/copy.sqlite"));
    Library::makeSchema(copy);
    const std::vector<Node> both = {empty, null};
    Library::insertNodeRows(both, copy);
    // Joining a NULL with || would make the whole text NULL; quote turns it into the word NULL and
    // an empty text into two quote marks.
    const auto stored = copy.query<QString>(
        QStringLiteral("SELECT id || ':' || quote(icon) || quote(path) || quote(mime) || quote(url) || "
                       "quote(deleted_at) || quote(byte_size) || quote(width) || quote(height) || quote(parent_id) "
                       "FROM nodes ORDER BY id"),
        {}, [](SQLite::Statement& s) { return s.string(0); });
    // For the empty row, four empty texts give eight quote marks, then 0.0 for the deletion date,
    // 0 for each of the three sizes, and NULL for the parent. The other row gives NULL nine times.
    EXPECT_EQ(stored, (std::vector<QString>{QStringLiteral("empty:''''''''0.0000NULL"),
                                            QStringLiteral("null:NULLNULLNULLNULLNULLNULLNULLNULLNULL")}));
}

TEST(LibraryModel, IsTrashedLooksAtMost512Nodes)
{
    QHash<QString, Node> nodes;
    // Builds one chain, 0 to 599, in which each node's parent is the next number and 599 is the
    // top.
    for (int i = 0; i < 600; ++i) {
        Node n;
        n.id = QString::number(i);
        if (i + 1 < 600) n.parentID = QString::number(i + 1);
        nodes.insert(n.id, n);
    }
    nodes[QStringLiteral("599")].deletedAt = Date{1};
    // From 0, the marked node is the 600th looked at, past the limit of 512. From 100 it is the
    // 500th.
    EXPECT_FALSE(Library::isTrashed(QStringLiteral("0"), nodes));  // 599 is beyond the budget
    EXPECT_TRUE(Library::isTrashed(QStringLiteral("100"), nodes)); // within it
    // Node 3 now leads to 4, 5 and back to 3, so a walk without a limit would not end.
    nodes[QStringLiteral("5")].parentID = QStringLiteral("3");     // a cycle answers false
    nodes[QStringLiteral("599")].deletedAt.reset();
    EXPECT_FALSE(Library::isTrashed(QStringLiteral("3"), nodes));
}

TEST_F(LibraryModelTest, PlacesAndUrls)
{
    // An absolute path that no place linked on this computer holds names no file.
    EXPECT_EQ(Library::url(QStringLiteral("/abs/file.txt"), root), std::nullopt);
    EXPECT_EQ(Library::url(QStringLiteral("My Space/a.txt"), root), root + QStringLiteral("/My Space/a.txt"));
    // A relative stored path that climbs out names no place.
    EXPECT_EQ(Library::url(QStringLiteral("My Space/../../a.txt"), root), std::nullopt);
    // Refused although it would stay inside the root: a stored path with a leading dot segment is
    // not tidied up first.
    EXPECT_EQ(Library::url(QStringLiteral("./a.txt"), root), std::nullopt);
    // Registering a native shot for an id switches its shot from the .webp name to the .jpg one;
    // "w" is not registered.
    library->cardCaches().addNativeShot(QStringLiteral("n"));
    EXPECT_TRUE(library->shotURL(QStringLiteral("n")).endsWith(QStringLiteral("/.corbelia/shots/n.jpg")));
    EXPECT_TRUE(library->shotURL(QStringLiteral("w")).endsWith(QStringLiteral("/.corbelia/shots/w.webp")));
    EXPECT_EQ(library->thumbURL(QStringLiteral("t")), root + QStringLiteral("/.corbelia/thumbs/t.jpg"));
    Node page;
    EXPECT_FALSE(library->url(page));
}

// A plain id is one name in the data folder, whichever way the library's
// folder is spelled; any other id is spelled out as one name there.
TEST_F(LibraryModelTest, ThumbnailPlacesAreOneNameInsideTheDataFolder)
{
    const QString thumbs = root + QStringLiteral("/.corbelia/thumbs/");
    Library spelledOddly(root + QStringLiteral("/./"));
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("t"), QStringLiteral("t.jpg")},
        {QStringLiteral("0b1f7c3e-5d2a-4e8b-9c61-2f4d8a7e9b10"), QStringLiteral("0b1f7c3e-5d2a-4e8b-9c61-2f4d8a7e9b10.jpg")},
        {QStringLiteral("a.b"), QStringLiteral("a.b.jpg")},
        {QStringLiteral("../x"), QStringLiteral("%2E%2E%2Fx.jpg")},
        {QStringLiteral("a/b"), QStringLiteral("a%2Fb.jpg")},
    };
    // The dots in "a.b" stay, while "../x" has its dots and slash percent-encoded. Left as it is,
    // that id would climb out of the thumbs folder once the path is cleaned, and the second check
    // would fail.
    for (const auto& [id, name] : cases) {
        EXPECT_EQ(library->thumbURL(id), thumbs + name) << id.toStdString();
        EXPECT_EQ(QDir::cleanPath(spelledOddly.thumbURL(id)), thumbs + name) << id.toStdString();
    }
}

TEST_F(LibraryModelTest, SavedPositionsReachTheDatabaseAndUndo)
{
    insertNode("a", std::nullopt, NodeKind::page, "A", "a0");
    refresh();
    // Empties the undo stack, so that canUndo below can only be answered by the move.
    library->undo().removeAllActions();
    const qint64 before = library->revision();
    // The id "ghost" has no node. It must neither stop the save of "a" nor add a second revision
    // step.
    library->savePositions({{QStringLiteral("a"), QPointF(10, 20)}, {QStringLiteral("ghost"), QPointF(1, 1)}});
    EXPECT_EQ(library->node(QStringLiteral("a"))->x, 10);
    EXPECT_EQ(library->revision(), before + 1);
    auto stored = library->db()->query<double>(QStringLiteral("SELECT y FROM nodes WHERE id = 'a'"), {},
                                               [](auto& s) { return s.double_(0); });
    EXPECT_EQ(stored.front(), 20);
    // Closes the open group, so that the move stands as a finished step before it is undone.
    library->undo().closeEventGroup();
    ASSERT_TRUE(library->undo().canUndo());
    EXPECT_EQ(library->undo().undoActionName(), QStringLiteral("Move"));
    library->undo().undo();
    EXPECT_EQ(library->node(QStringLiteral("a"))->x, 0);
    library->undo().redo();
    EXPECT_EQ(library->node(QStringLiteral("a"))->x, 10);
}

TEST_F(LibraryModelTest, FailuresAreKeptLoggedAndShown)
{
    library->reportFailure(QStringLiteral("Couldn’t do it. Try again."));
    EXPECT_EQ(library->lastFailure(), QStringLiteral("Couldn’t do it. Try again."));
    ASSERT_FALSE(Toasts::shared().items().empty());
    EXPECT_EQ(Toasts::shared().items().back().title, QStringLiteral("Couldn’t do it. Try again."));

    // In this mode a failure is still kept as the last one but adds no toast. Comparing the id of
    // the newest toast shows that none was added.
    setToolServer(true);
    const QString lastToast = Toasts::shared().items().back().id;
    library->reportFailure(QStringLiteral("Second."));
    EXPECT_EQ(Toasts::shared().items().back().id, lastToast);
    EXPECT_EQ(library->lastFailure(), QStringLiteral("Second."));
    setToolServer(false);
}

TEST_F(LibraryModelTest, SavingPositionsWithADatabaseErrorChangesNothing)
{
    insertNode("a", std::nullopt, NodeKind::page, "A", "a0");
    refresh();
    // The trigger aborts each update of the table but leaves reads alone. It is made after the row
    // is in place, so only the save below meets it.
    library->db()->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON nodes BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    library->savePositions({{QStringLiteral("a"), QPointF(5, 5)}});
    // The model must not run ahead of the table: with the write refused, the card keeps its old
    // place.
    EXPECT_EQ(library->node(QStringLiteral("a"))->x, 0);
    EXPECT_EQ(library->lastFailure(), QStringLiteral("Couldn’t save where the cards are. Try again."));
}

} // namespace
