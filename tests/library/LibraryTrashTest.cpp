// Moving to the Trash, putting back and deleting for good, on a real library.

#include "EditsFixture.h"

#include "library/LinkSync.h"

#include <QThreadPool>

namespace corbelia::test {
namespace {

using Edits = EditsFixture;

// The place is relative to the library folder, so it can be compared with storedPath and handed to
// exists. For id "x" and name "a.txt" it is ".corbelia/Trash/x/a.txt". A file that moved along
// inside a trashed folder sits under that folder's id, so the caller passes the folder's id and a
// name with subfolders, such as "Plans/2024/b.txt".
QString trashPlace(const QString& id, const QString& name)
{
    return QStringLiteral(".corbelia/Trash/") + id + u'/' + name;
}

TEST_F(Edits, TrashingAFolderMovesItsFilesAndMarksOnlyTheFolder)
{
    // As the paths below show, Plans holds a.txt and the folder 2024, which holds b.txt.
    const auto [plans, a, sub, b] = addPlansTree();
    const Node page = add(NodeKind::page, QStringLiteral("P"), std::nullopt);
    // An absolute path outside the library: such a node is marked as trashed, but its path must
    // stay as it is and nothing is moved.
    const Node linked = add(NodeKind::file, QStringLiteral("out.txt"), std::nullopt, QStringLiteral("/nowhere/out.txt"));

    // plans.id is passed twice on purpose. The result names it once, at its first position.
    const QStringList trashed = lib->moveToTrash({plans.id, page.id, linked.id, plans.id});
    EXPECT_EQ(trashed, QStringList({plans.id, page.id, linked.id}));
    // One moment is taken for the whole call, so the page and the linked file are compared with
    // the folder's. It is kept for the redo check further down.
    const Date moment = *lib->node(plans.id)->deletedAt;
    EXPECT_EQ(lib->node(page.id)->deletedAt, moment);
    EXPECT_EQ(lib->node(linked.id)->deletedAt, moment);
    // Children carry no mark of their own. isTrashed finds b trashed through its ancestors, two
    // levels up, so a look at deletedAt alone misses what lies inside a trashed folder.
    EXPECT_FALSE(lib->node(a.id)->deletedAt);
    EXPECT_TRUE(lib->isTrashed(b.id));
    EXPECT_EQ(storedPath(plans.id), trashPlace(plans.id, QStringLiteral("Plans")));
    // Descendants have their stored paths rewritten under the id of the folder that was trashed,
    // not under their own.
    EXPECT_EQ(storedPath(b.id), trashPlace(plans.id, QStringLiteral("Plans/2024/b.txt")));
    EXPECT_EQ(pathOf(a.id), trashPlace(plans.id, QStringLiteral("Plans/a.txt")));
    EXPECT_TRUE(exists(trashPlace(plans.id, QStringLiteral("Plans/2024/b.txt"))));
    EXPECT_FALSE(exists(QStringLiteral("My Space/Plans")));
    EXPECT_EQ(storedPath(linked.id), QStringLiteral("/nowhere/out.txt"));
    EXPECT_TRUE(lib->children(std::nullopt).isEmpty());
    EXPECT_EQ(lib->children(plans.id).size(), 2); // its children keep their list
    // Counted in the table as well, so that a mark written to a child's row would show: the
    // folder, the page and the linked file make 3, while a, 2024 and b add nothing.
    auto marked = db().query<int>(QStringLiteral("SELECT count(*) FROM nodes WHERE deleted_at IS NOT NULL"), {},
                                  [](SQLite::Statement& s) { return static_cast<int>(s.int_(0)); });
    EXPECT_EQ(marked.front(), 3);
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(lib->undo().undoActionName(), QStringLiteral("Move to Trash"));

    // Undo puts everything back; redo trashes it again at the same moment.
    lib->undo().undo();
    EXPECT_FALSE(lib->node(plans.id)->deletedAt);
    EXPECT_EQ(storedPath(b.id), QStringLiteral("My Space/Plans/2024/b.txt"));
    EXPECT_TRUE(exists(QStringLiteral("My Space/Plans/2024/b.txt")));
    // The folder named after the id must go too, not just its content, or empty folders would pile
    // up in the Trash.
    EXPECT_FALSE(QFileInfo::exists(lib->dataDir() + QStringLiteral("/Trash/") + plans.id));
    lib->undo().redo();
    // Redo uses the recorded moment again instead of reading the clock.
    EXPECT_EQ(lib->node(plans.id)->deletedAt, moment);
    EXPECT_EQ(storedPath(b.id), trashPlace(plans.id, QStringLiteral("Plans/2024/b.txt")));
}

TEST_F(Edits, AFolderTrashedWithItsChildComesBackWithIt)
{
    // Plans has three children that end up trashed: a and c in the same call as the folder, e.txt
    // in an earlier one. The first two share the folder's moment and return with it, the third
    // stays behind.
    const Node plans = add(NodeKind::folder, QStringLiteral("Plans"), std::nullopt, QStringLiteral("My Space/Plans"));
    const Node a = add(NodeKind::file, QStringLiteral("a.txt"), plans.id, QStringLiteral("My Space/Plans/a.txt"));
    const Node c = add(NodeKind::file, QStringLiteral("c.txt"), plans.id, QStringLiteral("My Space/Plans/c.txt"));
    const Node early = add(NodeKind::file, QStringLiteral("e.txt"), plans.id, QStringLiteral("My Space/Plans/e.txt"));
    // The map gives an id a fixed moment, here 1000, so it differs from that of the next call
    // whatever the clock says. Passing false keeps a trashing off the undo stack, which is why a
    // single step is counted at the end.
    lib->moveToTrash({early.id}, false, {{early.id, Date{1000}}});
    lib->moveToTrash({plans.id, a.id, c.id}, false);
    // Because a was named in the call itself, it gets its own place under its own id instead of
    // travelling inside Plans.
    EXPECT_EQ(storedPath(a.id), trashPlace(a.id, QStringLiteral("a.txt")));
    EXPECT_TRUE(exists(trashPlace(a.id, QStringLiteral("a.txt"))));
    EXPECT_EQ(lib->node(a.id)->deletedAt, lib->node(plans.id)->deletedAt);
    EXPECT_EQ(lib->node(early.id)->deletedAt, Date{1000});

    // The result names what was asked for. The children that came back with the folder are not
    // listed.
    EXPECT_EQ(lib->putBack({plans.id}), QStringList{plans.id});
    EXPECT_EQ(storedPath(a.id), QStringLiteral("My Space/Plans/a.txt"));
    EXPECT_TRUE(exists(QStringLiteral("My Space/Plans/c.txt")));
    EXPECT_FALSE(lib->node(c.id)->deletedAt);
    EXPECT_FALSE(QFileInfo::exists(lib->dataDir() + QStringLiteral("/Trash/") + a.id));
    EXPECT_TRUE(lib->node(early.id)->deletedAt); // trashed on its own, earlier
    // a and c are the two; the child that is still trashed is not counted.
    EXPECT_EQ(lib->children(plans.id).size(), 2);
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(lib->undo().undoActionName(), QStringLiteral("Put Back"));
}

TEST_F(Edits, PuttingBackWhereTheFolderIsGoneOrTheNameTaken)
{
    const Node folder = add(NodeKind::folder, QStringLiteral("F"), std::nullopt, QStringLiteral("My Space/F"));
    const Node inner = add(NodeKind::file, QStringLiteral("r.txt"), folder.id, QStringLiteral("My Space/F/r.txt"));
    // Two separate calls, the file first, so it has its own place in the Trash when its folder
    // follows.
    lib->moveToTrash({inner.id}, false);
    lib->moveToTrash({folder.id}, false);
    // Its folder is in the Trash: the file returns to the top level.
    EXPECT_EQ(lib->putBack({inner.id}), QStringList{inner.id});
    // The parent has to be cleared together with the path. Left under a trashed folder, the file
    // would still count as trashed through its ancestor.
    EXPECT_EQ(lib->node(inner.id)->parentID, std::nullopt);
    EXPECT_EQ(storedPath(inner.id), QStringLiteral("My Space/r.txt"));

    // A file of the same name is there now: " 2" before the extension.
    lib->moveToTrash({inner.id}, false);
    // Made on disk without a node, so the clash has to be found among the files, not in the
    // library's list.
    makeFile(QStringLiteral("My Space/r.txt"));
    lib->putBack({inner.id});
    EXPECT_EQ(storedPath(inner.id), QStringLiteral("My Space/r 2.txt"));
    // Just the file on disk is renamed. The title stays, so title and file name may differ from
    // here on.
    EXPECT_EQ(lib->node(inner.id)->title, QStringLiteral("r.txt"));

    // Its folder gone from the library meanwhile.
    const Node other = add(NodeKind::folder, QStringLiteral("O"), std::nullopt, QStringLiteral("My Space/O"));
    const Node kept = add(NodeKind::file, QStringLiteral("k.txt"), other.id, QStringLiteral("My Space/O/k.txt"));
    lib->moveToTrash({kept.id}, false);
    // The row is deleted behind the library's back; refresh makes the library read the tables
    // again before the file is put back.
    db().run(QStringLiteral("DELETE FROM nodes WHERE id = ?"), {other.id});
    lib->refresh();
    EXPECT_EQ(lib->putBack({kept.id}), QStringList{kept.id});
    EXPECT_EQ(storedPath(kept.id), QStringLiteral("My Space/k.txt"));
    EXPECT_TRUE(hasNoParent(kept.id));
}

TEST_F(Edits, UndoingAPutBackTrashesAgainAtTheOldMoment)
{
    const Node file = add(NodeKind::file, QStringLiteral("f.txt"), std::nullopt, QStringLiteral("My Space/f.txt"));
    const Node linked = add(NodeKind::file, QStringLiteral("l.txt"), std::nullopt, QStringLiteral("/nowhere/l.txt"));
    // Fixed moments make the check after undo exact: 1234 has to return, not the time of the undo.
    lib->moveToTrash({file.id, linked.id}, false, {{file.id, Date{1234}}, {linked.id, Date{1234}}});
    // The mark that a linked file went away is kept twice, in memory and in the went_away table.
    // Both are filled here, and putting back has to clear both.
    lib->linkSync().wentAway().insert(linked.id, Date{5});
    db().run(QStringLiteral("INSERT INTO went_away (node_id, at) VALUES (?, 5)"), {linked.id});

    EXPECT_EQ(lib->putBack({file.id, linked.id}), QStringList({file.id, linked.id}));
    EXPECT_FALSE(lib->linkSync().wentAway().contains(linked.id));
    auto wentAway = db().query<int>(QStringLiteral("SELECT count(*) FROM went_away"), {},
                                    [](SQLite::Statement& s) { return static_cast<int>(s.int_(0)); });
    EXPECT_EQ(wentAway.front(), 0);
    EXPECT_EQ(undoSteps(), 1);
    lib->undo().undo();
    EXPECT_EQ(lib->node(file.id)->deletedAt, Date{1234});
    EXPECT_EQ(lib->node(linked.id)->deletedAt, Date{1234});
    EXPECT_TRUE(exists(trashPlace(file.id, QStringLiteral("f.txt"))));
    lib->undo().redo();
    EXPECT_FALSE(lib->node(file.id)->deletedAt);
    EXPECT_TRUE(exists(QStringLiteral("My Space/f.txt")));
    EXPECT_EQ(lib->undo().undoActionName(), QStringLiteral("Put Back"));
}

TEST_F(Edits, TrashAndPutBackFailuresAreReportedOnce)
{
    const Node x = add(NodeKind::file, QStringLiteral("x.txt"), std::nullopt, QStringLiteral("My Space/x.txt"));
    const Node y = add(NodeKind::file, QStringLiteral("y.txt"), std::nullopt, QStringLiteral("My Space/y.txt"));
    const Node z = add(NodeKind::file, QStringLiteral("z.txt"), std::nullopt, QStringLiteral("My Space/z.txt"));
    // The two strings supply the event and the condition of the forced failure: setting deleted_at
    // fails for the row titled x.txt, while z.txt in the same call goes through.
    failWhen(QStringLiteral("UPDATE OF deleted_at"), QStringLiteral("new.title = 'x.txt'"));
    EXPECT_EQ(lib->moveToTrash({x.id, z.id}), QStringList{z.id});
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Couldn’t move “x.txt” to the Trash. Try again."));
    EXPECT_TRUE(exists(QStringLiteral("My Space/x.txt")));
    // When the row cannot be written, the file must be at its old place and not in the Trash, so
    // that disk and stored path agree.
    EXPECT_FALSE(QFileInfo::exists(lib->dataDir() + QStringLiteral("/Trash/") + x.id + QStringLiteral("/x.txt")));
    EXPECT_EQ(storedPath(x.id), QStringLiteral("My Space/x.txt"));
    // The condition for x.txt is still in force, so now both items fail. With more than one
    // failure the message gives a count instead of a title.
    failWhen(QStringLiteral("UPDATE OF deleted_at"), QStringLiteral("new.title = 'y.txt'"));
    EXPECT_TRUE(lib->moveToTrash({x.id, y.id}).isEmpty());
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Couldn’t move 2 items to the Trash. Try again."));

    // Clearing the mark is what fails now, so putting back is blocked while z.txt is already in
    // the Trash.
    failWhen(QStringLiteral("UPDATE OF deleted_at"), QStringLiteral("new.deleted_at IS NULL"));
    EXPECT_TRUE(lib->putBack({z.id}).isEmpty());
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Couldn’t put back “z.txt”. Try again."));
    EXPECT_TRUE(exists(trashPlace(z.id, QStringLiteral("z.txt"))));
    EXPECT_FALSE(exists(QStringLiteral("My Space/z.txt")));
    EXPECT_TRUE(lib->node(z.id)->deletedAt);
    EXPECT_EQ(undoSteps(), 1); // only the one trashing that succeeded
}

TEST_F(Edits, AMissingSpaceFolderStopsPuttingBack)
{
    const Node a = add(NodeKind::file, QStringLiteral("a.txt"), std::nullopt, QStringLiteral("My Space/a.txt"));
    const Node b = add(NodeKind::file, QStringLiteral("b.txt"), std::nullopt, QStringLiteral("My Space/b.txt"));
    const Node c = add(NodeKind::page, QStringLiteral("c"), std::nullopt);
    lib->moveToTrash({a.id, b.id, c.id}, false);
    // value(0) gives an empty string for an empty list, so a failed put back shows up in the next
    // check rather than as an access out of range.
    const QString first = lib->putBack({a.id}).value(0);
    EXPECT_EQ(first, a.id);
    ASSERT_TRUE(QDir(root()).rename(QStringLiteral("My Space"), QStringLiteral("Elsewhere")));
    // The page has no file of its own, yet it stays in the Trash as well: the missing folder stops
    // the whole call, not just the items with files.
    EXPECT_TRUE(lib->putBack({b.id, c.id}).isEmpty());
    EXPECT_TRUE(lib->node(c.id)->deletedAt);
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Can’t find “My Space” in the library folder. If it was renamed or "
                                                 "moved in Files, put it back as it was."));
}

TEST_F(Edits, PlacesBuiltFromIdsStayInTheirFolders)
{
    // A hostile id from the database never reaches outside the data folder.
    makeFile(QStringLiteral(".corbelia/keep.jpg"));
    makeFile(QStringLiteral("outside/victim.txt"));
    Node evil = add(NodeKind::file, QStringLiteral("evil.txt"), std::nullopt, QStringLiteral("My Space/evil.txt"));
    // Ids become names of files and folders in the data folder. Joined without a check,
    // ".corbelia/thumbs/" plus "../keep" plus ".jpg" would be ".corbelia/keep.jpg", and
    // ".corbelia/Trash/" plus "../../outside" would be the folder "outside" beside it. Those are
    // the two files made above and looked for at the end.
    Node hostile = evil;
    hostile.id = QStringLiteral("../keep");
    store(hostile);
    Node climbing = evil;
    climbing.id = QStringLiteral("../../outside");
    climbing.path = QStringLiteral("outside/victim.txt");
    store(climbing);
    EXPECT_TRUE(lib->moveToTrash({hostile.id}).isEmpty());
    EXPECT_TRUE(exists(QStringLiteral("My Space/evil.txt")));
    EXPECT_EQ(placeInside(lib->dataDir() + QStringLiteral("/Trash"), QStringLiteral("..")), std::nullopt);
    // "a/b" would still lie inside the Trash, but it is refused too: a name has to be a single
    // step down.
    EXPECT_EQ(placeInside(lib->dataDir() + QStringLiteral("/Trash"), QStringLiteral("a/b")), std::nullopt);

    // Marked directly in the table, since moveToTrash has just refused the first id. With the path
    // set to NULL, deletion has just the id to build places from.
    db().run(QStringLiteral("UPDATE nodes SET deleted_at = 1, path = NULL WHERE id IN (?, ?)"),
             {hostile.id, climbing.id});
    lib->refresh();
    lib->deleteForGood({hostile.id, climbing.id});
    EXPECT_FALSE(lib->node(hostile.id));
    // Files are removed on the pool. Without this wait the checks below could pass before any
    // removal had run.
    lib->work().pool().waitForDone();
    EXPECT_TRUE(exists(QStringLiteral(".corbelia/keep.jpg")));
    EXPECT_TRUE(exists(QStringLiteral("outside/victim.txt")));
    EXPECT_TRUE(QFileInfo(lib->dataDir() + QStringLiteral("/Trash")).isDir());
}

TEST_F(Edits, DeletingForGoodRemovesTheSubtreeAndItsSideFilesOnly)
{
    const QString data = lib->dataDir();
    const Node plans = add(NodeKind::folder, QStringLiteral("Plans"), std::nullopt, QStringLiteral("My Space/Plans"));
    const Node a = add(NodeKind::file, QStringLiteral("a.txt"), plans.id, QStringLiteral("My Space/Plans/a.txt"));
    const Node sub = add(NodeKind::folder, QStringLiteral("2024"), plans.id, QStringLiteral("My Space/Plans/2024"));
    const Node page = add(NodeKind::page, QStringLiteral("p"), sub.id);
    // A linked folder with a child folder, both outside the library. Together with the other six
    // this makes the eight nodes counted below.
    const Node outer = add(NodeKind::folder, QStringLiteral("L"), std::nullopt, QStringLiteral("/srv/L"));
    const Node inner = add(NodeKind::folder, QStringLiteral("M"), outer.id, QStringLiteral("/srv/L/M"));
    const Node stays = add(NodeKind::file, QStringLiteral("s.txt"), std::nullopt, QStringLiteral("My Space/s.txt"));
    const Node untrashed = add(NodeKind::page, QStringLiteral("u"), std::nullopt);
    db().run(QStringLiteral("INSERT INTO node_text (node_id, source, text) VALUES (?, 'page', 'hello')"), {page.id});
    db().run(QStringLiteral("INSERT INTO pages (node_id, doc, updated_at) VALUES (?, '{}', 1)"), {page.id});
    for (const QString& id : {a.id, page.id, stays.id}) {
        makeFile(QStringLiteral(".corbelia/thumbs/") + id + QStringLiteral(".jpg"));
        makeFile(QStringLiteral(".corbelia/shots/") + id + QStringLiteral(".webp"));
        makeFile(QStringLiteral(".corbelia/drafts/") + id + QStringLiteral(".json"));
        makeFile(QStringLiteral(".corbelia/edits/") + id + QStringLiteral("/copy.txt"));
        makeFile(QStringLiteral(".corbelia/pages/") + id + QStringLiteral("-1-2.png"));
        // A name with one number after the id, unlike the two in the line before. Deletion leaves
        // it alone even for a deleted node.
        makeFile(QStringLiteral(".corbelia/pages/") + id + QStringLiteral("-1.png"));
    }
    lib->linkSync().wentAway().insert(inner.id, Date{5});
    lib->cardCaches().setStamp(page.id, 1);
    lib->moveToTrash({plans.id, outer.id}, false);
    // Emptying the stack and then trashing one item with undo gives a known state, which deleting
    // for good must not change.
    lib->undo().removeAllActions();
    lib->moveToTrash({stays.id});
    const int steps = undoSteps();

    // An unknown id is ignored, and so is a.txt: it lies inside a trashed folder but has no mark
    // of its own. All eight nodes stay.
    lib->deleteForGood({QStringLiteral("nope"), untrashed.id, a.id}); // none is itself trashed
    EXPECT_EQ(lib->nodes().size(), 8);
    // 2024 is named together with the folder above it. The overlap must do no harm, and it goes as
    // part of Plans.
    lib->deleteForGood({plans.id, outer.id, sub.id});
    for (const QString& id : {plans.id, a.id, sub.id, page.id, outer.id, inner.id}) EXPECT_FALSE(lib->node(id));
    EXPECT_TRUE(lib->node(stays.id));
    EXPECT_TRUE(lib->node(untrashed.id));
    EXPECT_FALSE(lib->pageStamps().contains(page.id));
    EXPECT_FALSE(lib->linkSync().wentAway().contains(inner.id));
    const auto count = [&](const QString& sql) {
        return db().query<int>(sql, {}, [](SQLite::Statement& s) { return static_cast<int>(s.int_(0)); }).front();
    };
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM nodes")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM node_text")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pages WHERE node_id = '") + page.id + u'\''), 0);
    auto forgotten = db().query<QString>(QStringLiteral("SELECT path FROM forgotten_links"), {},
                                         [](SQLite::Statement& s) { return s.string(0); });
    // Just the top of the linked tree is remembered, neither "/srv/L/M" below it nor any path
    // inside the library.
    EXPECT_EQ(forgotten, std::vector<QString>{QStringLiteral("/srv/L")});
    EXPECT_EQ(undoSteps(), steps);

    // The files go in the background, after the call has returned, so the test waits for the
    // folder to vanish and then for the pool to finish before it looks at the side files.
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(data + QStringLiteral("/Trash/") + plans.id); }));
    lib->work().pool().waitForDone();
    for (const QString& id : {a.id, page.id}) {
        EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/thumbs/") + id + QStringLiteral(".jpg")));
        EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/shots/") + id + QStringLiteral(".webp")));
        EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/drafts/") + id + QStringLiteral(".json")));
        EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/edits/") + id));
        EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/pages/") + id + QStringLiteral("-1-2.png")));
        EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/pages/") + id + QStringLiteral("-1.png")));
    }
    // Still in the Trash but not deleted for good, so this node keeps its side files and its file.
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/thumbs/") + stays.id + QStringLiteral(".jpg")));
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/pages/") + stays.id + QStringLiteral("-1-2.png")));
    EXPECT_TRUE(exists(trashPlace(stays.id, QStringLiteral("s.txt"))));
}

TEST_F(Edits, ADatabaseFailureDeletesNothing)
{
    const Node file = add(NodeKind::file, QStringLiteral("a.txt"), std::nullopt, QStringLiteral("My Space/a.txt"));
    lib->moveToTrash({file.id}, false);
    // ABORT makes every delete on nodes fail. A TEMP trigger belongs to the connection that made
    // it, so it works here because the library deletes through the same one.
    db().exec(QStringLiteral("CREATE TEMP TRIGGER no_delete BEFORE DELETE ON nodes BEGIN SELECT RAISE(ABORT, 'no'); END"));
    lib->deleteForGood({file.id});
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Couldn’t delete these items. Try again."));
    EXPECT_TRUE(lib->node(file.id));
    // Wait first, so that a removal queued despite the failure would be noticed. Files may go only
    // once their rows are gone.
    lib->work().pool().waitForDone();
    EXPECT_TRUE(exists(trashPlace(file.id, QStringLiteral("a.txt"))));
}

} // namespace
} // namespace corbelia::test
