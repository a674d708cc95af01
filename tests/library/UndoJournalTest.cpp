// The undo journal on a real library: steps gathered from the item edits,
// stored as rows, rebuilt at launch, checked before they are performed and
// refused in one sentence when the library changed since.

#include "EditsFixture.h"

#include "interface/Motion.h"
#include "interface/Toasts.h"
#include "library/AppControl.h"
#include "library/UndoJournal.h"
#include "library/VouchedPlaces.h"
#include "pages/document/PageServices.h"
#include "support/LibraryStandIns.h"

#include <cstdlib>

namespace corbelia::test {

namespace {

// Log lines reach standard error, where the tests read them.
const bool logsOnStderr = (setenv("CORBELIA_DRIVER", "", 1), true);

using J = UndoJournal;

// Qt's comparison of two empty lists of numbers trips the sanitizer.
std::vector<qint64> list(const QList<qint64>& seqs)
{
    return {seqs.begin(), seqs.end()};
}

// One row of the undo_journal table. The step stays as its JSON text, so a test can compare the
// stored form or decode it itself.
struct Row {
    qint64 seq = 0;
    QString name;
    bool undone = false;
    QString step;
};

} // namespace

// Edits made through the library gather in an open step until endEdit() closes it; only then does
// the step have a row. Tests therefore call endEdit() between edits that should be undone
// separately, and leave it out where edits belong together.
class Journal : public EditsFixture {
protected:
    void SetUp() override
    {
        PageServices::registerWithLibrary();
        EditsFixture::SetUp();
        // The initializer of this constant sets the environment variable and then yields true, so
        // the check holds whenever the variable was set up; reading it also counts as a use of the
        // constant.
        ASSERT_TRUE(logsOnStderr);
        ASSERT_TRUE(journal().started());
        // The toasts are shared by the whole process. Without the reset, toast() could answer with
        // one left by an earlier test.
        Toasts::shared().resetForTesting();
    }
    void TearDown() override
    {
        // The test of gliding steps leaves the override at true; clearing it here keeps that from
        // reaching the tests that run after it.
        setReduceMotionOverride(std::nullopt);
        EditsFixture::TearDown();
    }

    // The journal is one shared object that outlives each library, so after relaunch() the same
    // object holds the history rebuilt from the table.
    J& journal() { return J::shared(); }
    // Fetched from the current library on each call, because relaunch() replaces the library and
    // its undo manager with it.
    UndoManager& undo() { return lib->undo(); }

    // Waits for the journal's pending writes first; otherwise the query could run before the row
    // of a step just closed has arrived. The rows come back in the order of their numbers, which
    // the tests index into.
    std::vector<Row> rows()
    {
        J::waitForWrites();
        return db().query<Row>(QStringLiteral("SELECT seq, name, undone, step FROM undo_journal ORDER BY seq"), {},
                               [](SQLite::Statement& s) {
                                   // The columns are read by index, so this order must match the
                                   // SELECT above.
                                   return Row{s.int_(0), s.string(1), s.int_(2) != 0, s.string(3)};
                               });
    }
    // Writes the row behind the journal's back: it knows nothing of the step until relaunch()
    // rebuilds from the table. The step must be one that encode() accepts, with finite numbers,
    // since the result is dereferenced unchecked.
    void storeRow(qint64 seq, const J::Step& step, bool undone)
    {
        db().run(QStringLiteral("INSERT INTO undo_journal (seq, name, at, undone, step) VALUES (?, ?, ?, ?, ?)"),
                 {seq, step.name, step.at, undone, QString::fromUtf8(*J::encode(step))});
    }
    // Closes the library object and opens a new one on the same folder, as a
    // relaunch does.
    void relaunch()
    {
        // Pending writes have to land before the database is closed and read again, and the old
        // library is destroyed before the new one opens, so the two never share the folder.
        J::waitForWrites();
        lib.reset();
        lib = std::make_unique<Library>(dir.path());
        lib->open();
        ASSERT_NE(lib->db(), nullptr);
    }
    // The item must still exist, in the Trash or out of it; the lookup is dereferenced unchecked.
    QString title(const QString& id) { return lib->node(id)->title; }
    // The newest toast's title and description.
    std::pair<QString, QString> toast()
    {
        // With no toast yet, the result is a pair of empty strings, so a comparison fails plainly
        // instead of reading through a null pointer.
        const Toasts::Toast* t = Toasts::shared().latest();
        if (!t) return {};
        return {t->title, t->description.value_or(QString())};
    }
};

TEST_F(Journal, EditsOfOneEventMakeOneStepNamedByTheLastAndItsRowReadsBack)
{
    const Node a = add(NodeKind::folder, QStringLiteral("A"), std::nullopt, QStringLiteral("My Space/A"));
    ASSERT_TRUE(lib->rename(a.id, QStringLiteral("B")));
    lib->setColor({a.id}, NodeColor::red);
    EXPECT_TRUE(rows().empty()); // the open step is stored when it closes
    endEdit();
    ASSERT_EQ(journal().done().size(), 1);
    const J::Step& step = journal().steps().at(journal().done().back());
    // Each edit names the open step anew, so the colour change replaces the name the rename had
    // given.
    EXPECT_EQ(step.name, QStringLiteral("Change Colour"));
    ASSERT_EQ(step.changes.size(), 2u);
    // The undo manager holds one entry for both changes, in step with the journal's single step.
    EXPECT_EQ(undo().undoCount(), 1);

    const std::vector<Row> stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, QStringLiteral("Change Colour"));
    EXPECT_FALSE(stored[0].undone);
    EXPECT_TRUE(J::decode(stored[0].step.toUtf8()) == step);

    // Undo takes both back, the second change first; the row turns undone.
    undo().undo();
    EXPECT_EQ(title(a.id), QStringLiteral("A"));
    EXPECT_EQ(lib->node(a.id)->color, NodeColor::gray);
    EXPECT_TRUE(exists(QStringLiteral("My Space/A")));
    EXPECT_TRUE(rows()[0].undone);
    // The step keeps its number when it changes sides; undo and redo only flip the flag of its
    // row.
    EXPECT_EQ(list(journal().undone()), (std::vector<qint64>{stored[0].seq}));
    undo().redo();
    EXPECT_EQ(title(a.id), QStringLiteral("B"));
    EXPECT_TRUE(exists(QStringLiteral("My Space/B")));
    EXPECT_FALSE(rows()[0].undone);
}

TEST_F(Journal, NothingIsRecordedWhileRegistrationIsOffAndNamesNeedAnOpenStep)
{
    const Node a = add(NodeKind::page, QStringLiteral("A"), std::nullopt);
    undo().disableUndoRegistration();
    // The title does change; with registration off the edit is simply not gathered, so no step
    // opens.
    lib->rename(a.id, QStringLiteral("B"));
    undo().enableUndoRegistration();
    EXPECT_TRUE(journal().steps().empty());
    // A name alone opens no step. Since nothing is open here, it is dropped and does not turn up
    // as the name of the next undo.
    journal().setActionName(QStringLiteral("Ignored"));
    EXPECT_EQ(undo().undoActionName(), QString());
    EXPECT_TRUE(rows().empty());
}

// Journal, table and undo manager share the limit of 200 and must agree on it, or an undo entry
// would be left without its step.
TEST_F(Journal, TheTwoHundredAndFirstStepPushesOutTheOldestAndNewWorkDropsRedo)
{
    const Node a = add(NodeKind::page, QStringLiteral("A"), std::nullopt);
    for (int i = 1; i <= 250; ++i) {
        // Each pass is an event of its own and moves the item to x = i, so the position later
        // tells which steps are in effect.
        lib->savePositions({{a.id, QPointF(i, 0)}});
        endEdit();
    }
    EXPECT_EQ(journal().done().size(), 200);
    EXPECT_EQ(journal().steps().size(), 200u);
    EXPECT_EQ(undo().undoCount(), 200);
    std::vector<Row> stored = rows();
    ASSERT_EQ(stored.size(), 200u);
    // Steps 1 to 250 were made and 200 are kept, so 1 to 50 are gone and the first row left is 51.
    EXPECT_EQ(stored.front().seq, 51);

    // After a relaunch Undo offers the newest 200 steps.
    relaunch();
    EXPECT_EQ(journal().done().size(), 200);
    EXPECT_EQ(undo().undoCount(), 200);

    // Reads the table afresh at each call, to follow the flags through undo and through the new
    // edit.
    const auto undoneRows = [&] {
        const std::vector<Row> now = rows();
        return std::count_if(now.begin(), now.end(), [](const Row& r) { return r.undone; });
    };
    undo().undo();
    undo().undo();
    // Undoing steps 250 and 249 leaves the position that step 248 set.
    EXPECT_EQ(lib->node(a.id)->x, 248);
    EXPECT_EQ(undoneRows(), 2);
    lib->savePositions({{a.id, QPointF(-1, 0)}});
    endEdit();
    EXPECT_TRUE(journal().undone().isEmpty());
    EXPECT_FALSE(undo().canRedo());
    EXPECT_EQ(undoneRows(), 0);
    // The new edit deletes the undone rows 249 and 250, yet its own number is 251: numbers are not
    // handed out twice.
    EXPECT_EQ(journal().done().back(), 251);
    // The rebuilt undo manager keeps its limit too: the oldest step goes.
    for (int i = 1; i <= 2; ++i) {
        lib->savePositions({{a.id, QPointF(-1 - i, 0)}});
        endEdit();
    }
    // After two undos and one new edit 199 steps were left (200 - 2 + 1). The two edits of the
    // loop make 201, so the second one pushes out the oldest.
    EXPECT_EQ(undo().undoCount(), 200);
}

TEST_F(Journal, NotesNeedARealChange)
{
    const Node a = add(NodeKind::link, QStringLiteral("A"), std::nullopt);
    // Old and new text differ only in their outer white space, which does not count as an edit, so
    // no step opens.
    journal().recordNotesEdit(a.id, QStringLiteral("  same\n"), QStringLiteral("same"));
    EXPECT_TRUE(journal().steps().empty());
}

// What the Edit menu asks to choose between the library's undo and a page's.
TEST_F(Journal, NextStepTouches)
{
    const Node a = add(NodeKind::page, QStringLiteral("A"), std::nullopt);
    const Node b = add(NodeKind::page, QStringLiteral("B"), std::nullopt);
    const Node folder = add(NodeKind::folder, QStringLiteral("F"), std::nullopt);
    lib->rename(a.id, QStringLiteral("A2"));
    endEdit();
    // The first argument chooses the side: false asks about the next undo, true about the next
    // redo.
    EXPECT_TRUE(journal().nextStepTouches(false, a.id));
    EXPECT_FALSE(journal().nextStepTouches(false, b.id));
    EXPECT_FALSE(journal().nextStepTouches(true, a.id));
    undo().undo();
    EXPECT_TRUE(journal().nextStepTouches(true, a.id));
    undo().redo();

    lib->rename(a.id, QStringLiteral("A3"));
    // This move joins the rename above in one step, so the step holds two changes of the same item
    // and the answer turns to false, although the item is touched.
    lib->move({a.id}, folder.id);
    endEdit();
    EXPECT_FALSE(journal().nextStepTouches(false, a.id)); // renamed and moved
    lib->rename(a.id, QStringLiteral("A4"));
    lib->rename(b.id, QStringLiteral("B2"));
    endEdit();
    EXPECT_TRUE(journal().nextStepTouches(false, a.id)); // two items, each touched
    EXPECT_TRUE(journal().nextStepTouches(false, b.id));
    EXPECT_FALSE(journal().nextStepTouches(false, folder.id));
    // A fresh step of this item alone, for which the answer is true. The refusal that follows can
    // then come only from the foreign group.
    lib->rename(a.id, QStringLiteral("A5"));
    endEdit();
    EXPECT_TRUE(journal().nextStepTouches(false, a.id));
    undo().beginUndoGrouping(); // an action of someone other than the journal
    // Registered straight with the undo manager, so the journal's own top step is still the
    // rename. Comparing action names is what shows that another action would be undone first.
    undo().registerUndo([] {});
    undo().setActionName(QStringLiteral("Other"));
    undo().endUndoGrouping();
    EXPECT_FALSE(journal().nextStepTouches(false, a.id)); // the manager's name differs
}

TEST_F(Journal, RebuildAtLaunchFollowsTheUndoneFlags)
{
    const Node a = add(NodeKind::page, QStringLiteral("A"), std::nullopt);
    // Each step is named after its new title, so the action name of the undo manager tells which
    // step comes next.
    const auto renameStep = [&](const QString& from, const QString& to) {
        return J::Step{QStringLiteral("Rename ") + to, Date::now().seconds, {J::Renamed{a.id, {from, to}}}, std::nullopt};
    };
    struct Case {
        std::vector<std::pair<qint64, bool>> rows; // seq, undone
        std::vector<qint64> done, undone;
        std::vector<qint64> kept; // rows left in the table
    };
    // Only the undone rows after the last done one can be redone. In the first case 6 and 7 follow
    // 5, and the list is a stack with its top at the end, hence 7, 6. In the second, row 5 is
    // undone but 6 was done after it, so 5 is dropped and its row deleted.
    const std::vector<Case> cases = {
        {{{5, false}, {6, true}, {7, true}}, {5}, {7, 6}, {5, 6, 7}},
        {{{5, true}, {6, false}}, {6}, {}, {6}},
    };
    for (const Case& c : cases) {
        db().run(QStringLiteral("DELETE FROM undo_journal"));
        // The titles of these steps do not fit the item, which does no harm: rebuilding does not
        // check them, and this loop performs none.
        for (const auto& [seq, undone] : c.rows) storeRow(seq, renameStep(QStringLiteral("A"), QString::number(seq)), undone);
        relaunch();
        EXPECT_EQ(list(journal().done()), c.done);
        EXPECT_EQ(list(journal().undone()), c.undone);
        std::vector<qint64> kept;
        for (const Row& r : rows()) kept.push_back(r.seq);
        EXPECT_EQ(kept, c.kept);
    }
    // The first case again: Undo offers 5, Redo offers 6 first, then 7.
    db().run(QStringLiteral("DELETE FROM undo_journal"));
    storeRow(5, renameStep(QStringLiteral("A"), QStringLiteral("5")), false);
    storeRow(6, renameStep(QStringLiteral("5"), QStringLiteral("6")), true);
    storeRow(7, renameStep(QStringLiteral("6"), QStringLiteral("7")), true);
    // Step 5 counts as done, so the title has to be what it left. Redoing step 6 expects to find 5
    // and would be refused otherwise.
    db().run(QStringLiteral("UPDATE nodes SET title = '5' WHERE id = ?"), {a.id});
    relaunch();
    EXPECT_EQ(title(a.id), QStringLiteral("5")); // rebuilding changes nothing in the library
    EXPECT_EQ(lib->undo().undoActionName(), QStringLiteral("Rename 5"));
    EXPECT_EQ(lib->undo().redoActionName(), QStringLiteral("Rename 6"));
    lib->undo().redo();
    EXPECT_EQ(title(a.id), QStringLiteral("6"));
    EXPECT_EQ(lib->undo().redoActionName(), QStringLiteral("Rename 7"));
    lib->undo().redo();
    EXPECT_EQ(title(a.id), QStringLiteral("7"));
    EXPECT_EQ(list(journal().done()), (std::vector<qint64>{5, 6, 7}));
}

TEST_F(Journal, DamagedAndOldRowsGoAtLaunchAndTheRestStays)
{
    const Node a = add(NodeKind::page, QStringLiteral("A"), std::nullopt);
    const double now = Date::now().seconds;
    storeRow(2, J::Step{QStringLiteral("Rename"), now, {J::Renamed{a.id, {QStringLiteral("X"), QStringLiteral("A")}}}, {}},
             false);
    // Dated 31 days back, which is past the age at which launch drops a step, though the row
    // itself is readable.
    storeRow(3, J::Step{QStringLiteral("Old"), now - 31 * 86400.0, {J::Made{{a.id}}}, {}}, false);
    // Two ways to be unreadable: {} is valid JSON without the required keys, and the other text is
    // no JSON at all. Each is reported by its number and deleted, without stopping the rebuild.
    db().run(QStringLiteral("INSERT INTO undo_journal (seq, name, at, undone, step) VALUES (8, 'Empty', ?, 0, '{}'), "
                            "(9, 'Broken', ?, 0, 'not json')"),
             {now, now});
    // The page history is pruned by age in the same launch: of two versions of one page, the one
    // 31 days old goes and the recent one stays. The numbered parameters let the item's id be
    // bound once for both rows.
    db().run(QStringLiteral("INSERT INTO page_history (node_id, seq, doc, icon, bytes, at) VALUES (?1, 1, 'old', NULL, "
                            "3, ?2), (?1, 2, 'new', NULL, 3, ?3)"),
             {a.id, now - 31 * 86400.0, now});

    testing::internal::CaptureStderr();
    relaunch();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("undo journal: step 8 unreadable"), std::string::npos) << err;
    EXPECT_NE(err.find("undo journal: step 9 unreadable"), std::string::npos) << err;
    EXPECT_NE(err.find("undo journal: 1 steps to undo, 0 to redo"), std::string::npos) << err;

    EXPECT_EQ(list(journal().done()), (std::vector<qint64>{2}));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].seq, 2);
    const auto history = db().query<QString>(QStringLiteral("SELECT doc FROM page_history"), {},
                                             [](SQLite::Statement& s) { return s.string(0); });
    EXPECT_EQ(history, (std::vector<QString>{QStringLiteral("new")}));

    lib->rename(a.id, QStringLiteral("B"));
    endEdit();
    // Rows 8 and 9 were deleted as unreadable, but the count goes on after them, so the new step
    // is 10 and not 3.
    EXPECT_EQ(journal().done().back(), 10);
}

TEST_F(Journal, TheHistoryLine)
{
    // No item has the id x. The step is still rebuilt and listed, because whether its items exist
    // is looked at only when the step is to be performed.
    storeRow(3, J::Step{QStringLiteral("Rename"), Date::now().seconds,
                        {J::Renamed{QStringLiteral("x"), {QStringLiteral("A"), QStringLiteral("B")}}}, {}},
             false);
    relaunch();
    EXPECT_EQ(journal().historyText(),
              QStringLiteral("undo: 3 “Rename” [renamed A→B] || redo:  || history next undo “Rename” (true) redo “” (false)"));
    // An empty change is listed too, with the count 0, and the glide flag adds the last word of
    // the line.
    J::Step glide{QStringLiteral("Move"), Date::now().seconds, {J::Placed{}, J::Made{{QStringLiteral("m")}}}, true};
    storeRow(4, glide, true);
    relaunch();
    EXPECT_EQ(journal().describeStep(4), QStringLiteral("4 “Move” [placed 0, made 1] glides"));
    // An unknown number gives a question mark rather than an error.
    EXPECT_EQ(journal().describeStep(99), QStringLiteral("99 ?"));
}

TEST_F(Journal, AConflictingLaterChangeRefusesTheWholeStep)
{
    const Node plans = add(NodeKind::folder, QStringLiteral("Plans"), std::nullopt, QStringLiteral("My Space/Plans"));
    const Node b = add(NodeKind::page, QStringLiteral("B"), std::nullopt);
    // The step has two changes, and only the rename will be in conflict. The colour must stay
    // blue, which shows that the whole step is checked before any part of it is applied.
    lib->setColor({b.id}, NodeColor::blue);
    lib->rename(plans.id, QStringLiteral("Ideas"));
    endEdit();
    // Taken now, because the refused step is removed from the journal and its number could not be
    // read afterwards.
    const qint64 seq = journal().done().back();
    // Someone else renames the folder (the tool server, another window).
    db().run(QStringLiteral("UPDATE nodes SET title = 'Later' WHERE id = ?"), {plans.id});
    // The title was changed directly in the table; the library has to read it again before the
    // check can see it.
    lib->refresh();

    testing::internal::CaptureStderr();
    // Cleared first, so that the flag found true below was set by this undo.
    journal().setSkipped(false);
    undo().undo();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(journal().skipped());
    // The message names the item by its present title, Later, which is neither of the titles
    // stored in the step.
    const std::string line = QStringLiteral("undo journal: undo of step %1 Rename skipped: “Later” was renamed since.")
                                 .arg(seq)
                                 .toStdString();
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(toast(), std::pair(QStringLiteral("Couldn’t undo Rename"), QStringLiteral("“Later” was renamed since.")));
    EXPECT_EQ(Toasts::shared().latest()->id, QStringLiteral("library-step"));
    // Nothing of the step was applied, and it left both stacks and the table.
    EXPECT_EQ(lib->node(b.id)->color, NodeColor::blue);
    EXPECT_FALSE(undo().canUndo());
    EXPECT_FALSE(undo().canRedo());
    EXPECT_TRUE(journal().steps().empty());
    EXPECT_TRUE(rows().empty());
}

TEST_F(Journal, StepsWhoseItemsWereDeletedForGood)
{
    const Node a = add(NodeKind::page, QStringLiteral("A"), std::nullopt);
    const Node b = add(NodeKind::page, QStringLiteral("B"), std::nullopt);
    lib->rename(a.id, QStringLiteral("A2"));
    lib->rename(b.id, QStringLiteral("B2"));
    endEdit();
    // With false the trashing is not recorded as a step, so the rename is still the next thing to
    // undo.
    lib->moveToTrash({b.id}, false);
    lib->deleteForGood({b.id});
    undo().undo(); // performed with the change of a alone
    EXPECT_EQ(title(a.id), QStringLiteral("A"));
    ASSERT_EQ(journal().undone().size(), 1);
    // The change of the item that is gone was cut out for good, in memory and in the stored row,
    // so redo will not come upon it again.
    const J::Step& kept = journal().steps().at(journal().undone().back());
    ASSERT_EQ(kept.changes.size(), 1u);
    EXPECT_EQ(std::get<J::Renamed>(kept.changes[0]).id, a.id);
    EXPECT_EQ(J::decode(rows()[0].step.toUtf8())->changes.size(), 1u);

    lib->moveToTrash({a.id}, false);
    lib->deleteForGood({a.id});
    // Now no item of the step is left. A step with nothing to perform is refused with a message
    // and removed, rather than passing as done.
    undo().redo();
    EXPECT_EQ(toast(), std::pair(QStringLiteral("Couldn’t redo Rename"), QStringLiteral("What it changed was deleted for good.")));
    EXPECT_TRUE(journal().steps().empty());
    EXPECT_FALSE(undo().canRedo());
}

TEST_F(Journal, ChecksOfPlacesMovesAndColours)
{
    const Node folder = add(NodeKind::folder, QStringLiteral("F"), std::nullopt, QStringLiteral("My Space/F"));
    const Node a = add(NodeKind::page, QStringLiteral("A"), std::nullopt, std::nullopt, 10, 10);
    // look() judges a change without applying it. The arguments ask for the undo direction, with
    // no items touched earlier in the step.
    const auto check = [&](const J::Change& change) { return journal().look(change, true, {}); };
    // To be undone, a change must find the item where its second side left it, within half a
    // point: the item lies at x = 10, so 10.5 is accepted and 10.51 counts as moved.
    const J::Placed placed{{{a.id, {QPointF(0, 0), QPointF(10.5, 10)}}}};
    EXPECT_EQ(check(placed).kind, J::Look::Kind::fine);
    const J::Placed tooFar{{{a.id, {QPointF(0, 0), QPointF(10.51, 10)}}}};
    EXPECT_EQ(check(tooFar).reason, QStringLiteral("“A” was moved since."));
    EXPECT_EQ(journal().look(tooFar, true, {a.id}).kind, J::Look::Kind::fine); // touched earlier in the step

    const J::Place top{std::nullopt, 1, 2, QStringLiteral("a0")};
    const J::Place inFolder{folder.id, 3, 4, QStringLiteral("a0")};
    // Only the parent decides here. The place at the top level says 1, 2 while the item lies at
    // 10, 10, and the check still passes.
    EXPECT_EQ(check(J::Moved{{{a.id, {inFolder, top}}}}).kind, J::Look::Kind::fine); // position is not compared
    EXPECT_EQ(check(J::Moved{{{a.id, {top, inFolder}}}}).reason, QStringLiteral("“A” was moved to another folder since."));
    EXPECT_EQ(check(J::Colored{{{a.id, {QStringLiteral("red"), QStringLiteral("blue")}}}}).reason,
              QStringLiteral("“A” was given another colour since."));
    const J::Made made{{QStringLiteral("gone-1"), a.id, QStringLiteral("gone-2")}};
    // Items that are gone are left out and the change comes back with the rest. Only when none
    // remains is the answer gone, as on the next line.
    EXPECT_TRUE(check(made).change == J::Change(J::Made{{a.id}}));
    EXPECT_EQ(check(J::Made{{QStringLiteral("gone")}}).kind, J::Look::Kind::gone);

    lib->moveToTrash({a.id}, false);
    EXPECT_EQ(check(J::Moved{{{a.id, {inFolder, top}}}}).reason, QStringLiteral("“A” is in the Trash."));
    // An item with an empty title is called by the app's name in the message. It is still in the
    // Trash at this point, yet the check of a rename answers with the title and not with the
    // Trash.
    db().run(QStringLiteral("UPDATE nodes SET title = '' WHERE id = ?"), {a.id});
    lib->refresh();
    EXPECT_EQ(check(J::Renamed{a.id, {QStringLiteral("x"), QStringLiteral("y")}}).reason,
              QStringLiteral("“Corbelia” was renamed since."));
}

TEST_F(Journal, AColourStoredUnderAnUnknownNameIsSkipped)
{
    const Node a = add(NodeKind::page, QStringLiteral("A"), std::nullopt);
    const Node b = add(NodeKind::page, QStringLiteral("B"), std::nullopt);
    lib->setColor({a.id, b.id}, NodeColor::green);
    endEdit();
    const qint64 seq = journal().done().back();
    J::Colored colored{{{a.id, {QStringLiteral("mauve"), QStringLiteral("green")}},
                        {b.id, {QStringLiteral("pink"), QStringLiteral("green")}}}};
    // apply() is called directly, without the check that undo() makes first. One colour name that
    // cannot be read skips that item alone: the first stays green and the second still turns pink.
    journal().apply(colored, true, seq);
    EXPECT_EQ(lib->node(a.id)->color, NodeColor::green);
    EXPECT_EQ(lib->node(b.id)->color, NodeColor::pink);
}

TEST_F(Journal, UndoAndRedoAcrossARelaunchPutDiskAndDatabaseBackTogether)
{
    const PlansTree t = addPlansTree();
    const Node other = add(NodeKind::folder, QStringLiteral("Other"), std::nullopt, QStringLiteral("My Space/Other"));
    const Node note = add(NodeKind::file, QStringLiteral("note.txt"), std::nullopt, QStringLiteral("My Space/note.txt"));
    // Three steps follow, each closed by endEdit(): a rename, a move of a folder with a file in
    // it, and a move to the Trash. Undo takes them back in the opposite order.
    ASSERT_TRUE(lib->rename(t.a.id, QStringLiteral("plan.txt")));
    endEdit();
    ASSERT_EQ(lib->move({t.sub.id}, other.id).size(), 1);
    endEdit();
    ASSERT_EQ(lib->moveToTrash({note.id}).size(), 1);
    endEdit();
    ASSERT_TRUE(exists(QStringLiteral("My Space/Plans/plan.txt")));
    ASSERT_TRUE(exists(QStringLiteral("My Space/Other/2024/b.txt")));
    ASSERT_FALSE(exists(QStringLiteral("My Space/note.txt")));

    relaunch();
    EXPECT_EQ(lib->undo().undoActionName(), QStringLiteral("Move to Trash"));
    lib->undo().undo();
    EXPECT_TRUE(exists(QStringLiteral("My Space/note.txt")));
    EXPECT_FALSE(lib->node(note.id)->deletedAt);
    lib->undo().undo();
    EXPECT_TRUE(exists(QStringLiteral("My Space/Plans/2024/b.txt")));
    EXPECT_FALSE(exists(QStringLiteral("My Space/Other/2024")));
    EXPECT_EQ(lib->node(t.sub.id)->parentID, t.plans.id);
    // The order key is the one from before the move, not a new one, so the folder returns to its
    // old place among its neighbours.
    EXPECT_EQ(lib->node(t.sub.id)->position, t.sub.position);
    // Only the folder was moved, but the stored path of the file inside it has to follow, or the
    // database would point to a place that no longer exists.
    EXPECT_EQ(storedPath(t.b.id), QStringLiteral("My Space/Plans/2024/b.txt"));
    lib->undo().undo();
    EXPECT_TRUE(exists(QStringLiteral("My Space/Plans/a.txt")));
    EXPECT_EQ(title(t.a.id), QStringLiteral("a.txt"));
    EXPECT_FALSE(lib->undo().canUndo());

    // The redo side survives the next relaunch too.
    relaunch();
    EXPECT_EQ(journal().undone().size(), 3);
    // The rename was undone last, so it is the first to be redone.
    EXPECT_EQ(lib->undo().redoActionName(), QStringLiteral("Rename"));
    lib->undo().redo();
    lib->undo().redo();
    EXPECT_TRUE(exists(QStringLiteral("My Space/Plans/plan.txt")));
    EXPECT_TRUE(exists(QStringLiteral("My Space/Other/2024/b.txt")));
    EXPECT_EQ(storedPath(t.b.id), QStringLiteral("My Space/Other/2024/b.txt"));
    EXPECT_EQ(lib->undo().redoActionName(), QStringLiteral("Move to Trash"));
    lib->undo().redo();
    EXPECT_FALSE(exists(QStringLiteral("My Space/note.txt")));
    EXPECT_TRUE(lib->node(note.id)->deletedAt);
}

TEST_F(Journal, NewItemsAndPutBackUndoAndRedo)
{
    // This makes the first of three steps: made, moved to the Trash, put back. The relaunch comes
    // after all three, so each is undone from its stored form.
    const std::optional<Node> made = lib->newNode(NodeKind::folder, QStringLiteral("New"), std::nullopt, QPointF(0, 0));
    ASSERT_TRUE(made);
    endEdit();
    ASSERT_TRUE(exists(QStringLiteral("My Space/New")));
    lib->moveToTrash({made->id});
    endEdit();
    lib->putBack({made->id});
    endEdit();
    relaunch();
    EXPECT_EQ(lib->undo().undoActionName(), QStringLiteral("Put Back"));
    lib->undo().undo(); // to the Trash again, at the time it first went there
    const std::optional<Date> trashedAt = lib->node(made->id)->deletedAt;
    ASSERT_TRUE(trashedAt);
    const auto& step = journal().steps().at(journal().undone().back());
    // The time comes out of the step and is not the time of the undo, so an item undone back into
    // the Trash keeps its original date.
    EXPECT_EQ(*trashedAt, std::get<J::Restored>(step.changes[0]).moments.value(made->id));
    lib->undo().undo();
    EXPECT_FALSE(lib->node(made->id)->deletedAt);
    // Undoing the creation moves the item to the Trash and does not delete it, which is why redo
    // can bring back the same item and its folder.
    lib->undo().undo();
    EXPECT_TRUE(lib->node(made->id)->deletedAt);
    EXPECT_FALSE(exists(QStringLiteral("My Space/New")));
    lib->undo().redo();
    EXPECT_FALSE(lib->node(made->id)->deletedAt);
    EXPECT_TRUE(exists(QStringLiteral("My Space/New")));
}

TEST_F(Journal, NotesEditsUndoAndTheirCheckIgnoresOuterWhiteSpace)
{
    const Node file = add(NodeKind::file, QStringLiteral("f.txt"), std::nullopt, QStringLiteral("My Space/f.txt"));
    lib->saveFileNotes(file.id, QStringLiteral("first"));
    // Saving the notes records nothing by itself; the step comes from this separate call. The
    // later saves in this test leave it out and so act as changes from elsewhere.
    journal().recordNotesEdit(file.id, QString(), QStringLiteral("first"));
    endEdit();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Edit Notes"));
    lib->saveFileNotes(file.id, QStringLiteral("first\n"));
    undo().undo(); // "first\n" counts as "first"
    // The step's earlier text is empty, and undoing to it leaves the item without notes, not with
    // an empty text.
    EXPECT_EQ(lib->fileNotes(file.id), std::nullopt);
    undo().redo();
    EXPECT_EQ(lib->fileNotes(file.id), QStringLiteral("first"));
    lib->saveFileNotes(file.id, QStringLiteral("rewritten"));
    undo().undo();
    EXPECT_EQ(toast().second, QStringLiteral("The notes of “f.txt” were changed since."));
    EXPECT_EQ(lib->fileNotes(file.id), QStringLiteral("rewritten"));
}

TEST_F(Journal, FanStepsGoThroughTheFansStore)
{
    // Keeps the fans in a plain hash. The journal reads through stored() to check a step and
    // writes through restore() to perform it, and the test changes the hash directly to cause a
    // conflict.
    struct Store : FanRecords {
        QHash<QString, StoredFan> fans;
        std::optional<StoredFan> stored(const QString& id) override
        {
            return fans.contains(id) ? std::optional(fans.value(id)) : std::nullopt;
        }
        // An entry without a value means that the fan did not exist on that side of the step, so
        // it is removed; the others are inserted or overwritten.
        void restore(const QHash<QString, std::optional<StoredFan>>& records) override
        {
            for (auto it = records.cbegin(); it != records.cend(); ++it)
                if (*it)
                    fans.insert(it.key(), **it);
                else
                    fans.remove(it.key());
        }
    } store;
    QHash<QString, StoredFan>& fans = store.fans;
    // Provides the store to the journal until the end of the scope. It is declared after the
    // store, so it is destroyed first and never refers to a store that is gone.
    const ScopedProvider<FanRecords> keeping(&store);
    const StoredFan ideas{QStringLiteral("f1"), lib->space()->id, std::nullopt, 1, 2, QStringLiteral("Ideas"), 5, {}};
    fans.insert(ideas.id, ideas);
    // Recorded by hand, as no library edit is involved; the name has to be set while the step is
    // still open.
    journal().record(J::Fans{{{ideas.id, {std::nullopt, ideas}}}});
    journal().setActionName(QStringLiteral("Make Fan"));
    endEdit();
    undo().undo(); // the fan is as the step left it: removed
    EXPECT_FALSE(fans.contains(ideas.id));
    undo().redo();
    EXPECT_TRUE(fans.value(ideas.id) == ideas);
    fans[ideas.id].title = QStringLiteral("Renamed");
    undo().undo();
    // The message uses the title kept in the step, not the one the fan has now.
    EXPECT_EQ(toast().second, QStringLiteral("The fan “Ideas” was changed since."));
    EXPECT_TRUE(fans.contains(ideas.id));
}

TEST_F(Journal, CoworkerStepsAreUndoneOnceAndForgottenWithTheirTurn)
{
    // Undoing a turn takes it out of the set, so canUndo() answers false for it from then on, as
    // it does for t3, which was never in it.
    struct Turns : CoworkerTurns {
        QSet<QString> undoable{QStringLiteral("t1"), QStringLiteral("t2")};
        QStringList undone;
        QString folder() override { return {}; }
        bool canUndo(const QString& id) override { return undoable.contains(id); }
        void undo(const QString& id) override
        {
            undone.push_back(id);
            undoable.remove(id);
        }
    } turns;
    const QStringList& undoneTurns = turns.undone;
    const ScopedProvider<CoworkerTurns> coworker(&turns);
    journal().recordCoworkerChanges(QStringLiteral("t1"));
    endEdit();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Coworker Changes"));
    undo().undo();
    EXPECT_EQ(undoneTurns, QStringList{QStringLiteral("t1")});
    EXPECT_FALSE(undo().canRedo()); // an undone turn cannot be redone
    EXPECT_TRUE(journal().steps().empty());

    journal().recordCoworkerChanges(QStringLiteral("t2"));
    endEdit();
    journal().recordCoworkerChanges(QStringLiteral("t3"));
    endEdit();
    // The step of t2 lies under that of t3. Forgetting the turn removes it from the middle of the
    // history, and the step above stays on offer.
    journal().forgetCoworkerTurn(QStringLiteral("t2"));
    ASSERT_EQ(journal().steps().size(), 1u);
    undo().undo(); // t3 is not known to the coworker
    EXPECT_EQ(toast().second, QStringLiteral("Its changes were undone already."));
    // The refused step of t3 is dropped as well, which leaves nothing to undo.
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(Journal, GlidingStepsAnimateUnlessMotionIsReduced)
{
    const Node a = add(NodeKind::page, QStringLiteral("A"), std::nullopt);
    // Notes the length of each animation and runs the body at once. The body has to run, because
    // the change of position is made inside it.
    struct Canvas : QuietCanvas {
        std::vector<double> springs;
        void animateCards(double springSeconds, const std::function<void()>& body) override
        {
            springs.push_back(springSeconds);
            body();
        }
    } canvas;
    const std::vector<double>& springs = canvas.springs;
    const ScopedProvider<CanvasHost> gliding(&canvas);
    lib->savePositions({{a.id, QPointF(40, 0)}});
    // Marks the step that is still open, so it has to come after the edit and before endEdit().
    journal().markGlide();
    endEdit();
    EXPECT_EQ(journal().steps().at(journal().done().back()).glide, true);
    setReduceMotionOverride(false);
    undo().undo();
    EXPECT_EQ(lib->node(a.id)->x, 0);
    ASSERT_EQ(springs.size(), 1u);
    // The expected length includes the slow-motion factor, so the check holds whatever that factor
    // is.
    EXPECT_DOUBLE_EQ(springs[0], 0.45 * slowMotion());
    setReduceMotionOverride(true);
    undo().redo();
    EXPECT_EQ(lib->node(a.id)->x, 40);
    // With reduced motion the item moves without going through the canvas, so no second animation
    // is noted.
    EXPECT_EQ(springs.size(), 1u);
}

TEST_F(Journal, FileChangeChecks)
{
    const Node inside = add(NodeKind::file, QStringLiteral("a.txt"), std::nullopt, QStringLiteral("My Space/a.txt"));
    const Node outside = add(NodeKind::file, QStringLiteral("b.txt"), std::nullopt, QStringLiteral("/nowhere/b.txt"));
    VouchedPlaces::vouch({*outside.path}); // linked on this computer
    // The file lies under undo/versions, while the steps name it under versions. Finding it
    // depends on the lookup trying the undo folder too.
    makeFile(QStringLiteral(".corbelia/undo/versions/x/1.txt"));
    const QString version = QStringLiteral(".corbelia/versions/x/1.txt"); // found in the undo folder
    const auto check = [&](const J::Change& change, bool undo = true) { return journal().look(change, undo, {}); };
    // A linked item gets its own answer, which sends the user to Files, even though the version
    // named here does not exist either.
    EXPECT_EQ(check(J::FileEdit{outside.id, QStringLiteral("missing"), std::nullopt}).reason,
              QStringLiteral("“b.txt” shows the version in Files now."));
    EXPECT_EQ(check(J::FileEdit{inside.id, QStringLiteral(".corbelia/versions/x/2.txt"), std::nullopt}).reason,
              QStringLiteral("That version of “a.txt” is no longer kept."));
    EXPECT_EQ(check(J::FileEdit{inside.id, version, std::nullopt}).kind, J::Look::Kind::fine);
    // The same version passed a line earlier without a stamp. With one, the file must still match
    // it, and 1.0 does not.
    EXPECT_EQ(check(J::FileEdit{inside.id, version, 1.0}).reason, QStringLiteral("“a.txt” was changed in another app since."));
    // The version exists, but an item that no longer exists makes the change gone, not refused
    // with a reason.
    EXPECT_EQ(check(J::FileEdit{QStringLiteral("gone"), version, std::nullopt}).kind, J::Look::Kind::gone);

    const J::FinderVersion back{outside.id, QStringLiteral(".corbelia/edits/b.txt"), QStringLiteral("/nowhere/b.txt"),
                                std::nullopt, QStringLiteral("b.txt")};
    EXPECT_EQ(check(back).reason, QStringLiteral("Corbelia’s copy of “b.txt” is no longer kept."));
    EXPECT_EQ(check(back, false).reason, QStringLiteral("“b.txt” changed since.")); // redo wants the copy shown
    // Lets the item show the copy, which is the state redo expects. The file itself is not
    // created, so the undo direction would still be refused.
    db().run(QStringLiteral("UPDATE nodes SET path = '.corbelia/edits/b.txt' WHERE id = ?"), {outside.id});
    lib->refresh();
    EXPECT_EQ(check(back, false).kind, J::Look::Kind::fine); // redo never looks for the copy file
}

TEST_F(Journal, QuittingStoresTheOpenStepWithTheCurrentName)
{
    const Node a = add(NodeKind::page, QStringLiteral("A"), std::nullopt);
    lib->rename(a.id, QStringLiteral("B"));
    ASSERT_TRUE(rows().empty()); // still open
    // No endEdit() comes before this: flush() itself closes the open step and stores it under the
    // name it has so far, so the last edit before quitting is not lost.
    journal().flush();
    const std::vector<Row> stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, QStringLiteral("Rename"));
}

// Two libraries open in one process (a test, a library being switched):
// each one's edits stay in its own journal rows and undo manager, and the
// first keeps its history after the second has gone.
TEST_F(Journal, EachLibraryKeepsItsOwnStepsWhileAnotherIsOpenAndAfterItGoes)
{
    const Node a = add(NodeKind::folder, QStringLiteral("A"), std::nullopt, QStringLiteral("My Space/A"));
    ASSERT_TRUE(lib->rename(a.id, QStringLiteral("A2")));
    endEdit();

    QTemporaryDir otherDir;
    ASSERT_TRUE(otherDir.isValid());
    // Both libraries are alive from here on while the journal is a single shared object, so it has
    // to switch to whichever library is being edited.
    auto other = std::make_unique<Library>(otherDir.path());
    other->open();
    ASSERT_TRUE(other->db());
    const std::optional<Node> b = other->newNode(NodeKind::folder, QStringLiteral("B"), std::nullopt, QPointF(0, 0));
    ASSERT_TRUE(b);
    // The other library has its own undo manager, so its steps are closed there; endEdit() serves
    // the fixture's library.
    other->undo().closeEventGroup();
    ASSERT_TRUE(other->rename(b->id, QStringLiteral("B2")));
    other->undo().closeEventGroup();

    // An edit of the first library while the second is open is the first's.
    ASSERT_TRUE(lib->rename(a.id, QStringLiteral("A3")));
    endEdit();
    // The rename above was enough to bring the journal back to the first library; no explicit
    // switch is made.
    EXPECT_EQ(journal().library(), lib.get());
    EXPECT_EQ(undo().undoCount(), 2) << "both renames, and nothing of the other library";
    // Both tables are read directly below, without rows(), so the pending writes must be waited
    // for here.
    J::waitForWrites();
    const auto names = [](SQLite& db) {
        return db.query<QString>(QStringLiteral("SELECT name FROM undo_journal ORDER BY seq"), {},
                                 [](SQLite::Statement& s) { return s.string(0); });
    };
    EXPECT_EQ(names(db()), (std::vector<QString>{"Rename", "Rename"}));
    EXPECT_EQ(names(*other->db()), (std::vector<QString>{"New Folder", "Rename"}));

    // The second library takes its own history up again when it edits.
    ASSERT_TRUE(other->rename(b->id, QStringLiteral("B3")));
    other->undo().closeEventGroup();
    EXPECT_EQ(other->undo().undoActionName(), QStringLiteral("Rename"));
    // Two undos take the title from B3 over B2 to B, across an edit made before the journal went
    // to the first library and one made after. The step that created the folder stays.
    other->undo().undo();
    other->undo().undo();
    EXPECT_EQ(other->node(b->id)->title, QStringLiteral("B"));
    EXPECT_EQ(lib->node(a.id)->title, QStringLiteral("A3")) << "undo in one library leaves the other alone";

    // The journal last served this library. The next edit must find the first library's history
    // whole and must not reach into the one just destroyed.
    other.reset();
    ASSERT_TRUE(lib->rename(a.id, QStringLiteral("A4")));
    endEdit();
    // Three renames, A to A2, A3 and A4, made before, during and after the time the other library
    // was open; three undos lead back to A, on disk too.
    EXPECT_EQ(undo().undoCount(), 3);
    undo().undo();
    undo().undo();
    undo().undo();
    EXPECT_EQ(title(a.id), QStringLiteral("A"));
    EXPECT_TRUE(exists(QStringLiteral("My Space/A")));
}

} // namespace corbelia::test
