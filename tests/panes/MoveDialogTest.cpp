/*
 * Exercises the Move-to dialog's model with no widget on screen. Each test builds a small tree of
 * nodes in the shared library, opens a dialog on some of their ids, and either reads back what it
 * would offer or makes a choice. Control runs from open, through a query or a direct search, to
 * choose, which moves the items, names the undo step and puts up a toast. The library, its undo
 * manager and the toast list are shared objects, so a test ends an undo group before the next
 * change that must be undoable by itself.
 */
#include "SharedLibrary.h"
#include "support/TestSupport.h"

#include "interface/Toasts.h"
#include "panes/MoveDialog.h"
#include "platform/UndoManager.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Keeps the order of the nodes, so comparing the result with a literal list checks the sorting as
// well as which nodes are there.
QStringList titles(const std::vector<Node>& nodes)
{
    QStringList out;
    for (const Node& node : nodes) out.append(node.title);
    return out;
}

} // namespace

class MoveDialogTest : public test::SharedLibrary {};

TEST_F(MoveDialogTest, SearchKeepsPrefixesFirstAndSortsNumbersByValue)
{
    const Node work = add(NodeKind::folder, QStringLiteral("Work"));
    const Node clients = add(NodeKind::folder, QStringLiteral("Clients"), work.id);
    const Node acme = add(NodeKind::folder, QStringLiteral("Acme"), clients.id);
    const Node result = add(NodeKind::folder, QStringLiteral("Result"), acme.id);
    // "Reports" and "Recipes" start with "re", while "Archive re-runs" has it only at a later
    // word. The three numbered names differ in case and in their count of digits, which plain text
    // sorting would get wrong.
    for (const char* title : {"Reports", "Archive re-runs", "Recipes", "File 10", "File 2", "file 1"})
        add(NodeKind::folder, QString::fromUtf8(title));
    const Node gone = add(NodeKind::folder, QStringLiteral("Retired"));
    const Node inside = add(NodeKind::folder, QStringLiteral("Rest"), gone.id);
    // Only the outer folder is handed over. "Rest" also starts with "re" but is trashed merely
    // through its parent, so its absence from the results below shows that the search looks at
    // ancestors too.
    library().moveToTrash({gone.id});
    const Node page = add(NodeKind::page, QStringLiteral("Report"));

    MoveDialog dialog([](const QStringList&, const std::optional<QString>&) { return QStringList(); });
    dialog.open(library(), {page.id}, std::nullopt);
    // By the alphabet alone "Archive re-runs" would come first. It comes last because titles that
    // start with the query rank before titles that hold it further in, and each group is then
    // sorted by name. The page "Report" starts with "re" as well, but a page is no destination.
    EXPECT_EQ(titles(dialog.matches(QStringLiteral("re"))),
              (QStringList{"Recipes", "Reports", "Result", "Archive re-runs"}))
        << "trashed folders and folders inside them never match";
    // Compared as text, "File 10" would stand before "File 2", because the character 1 sorts
    // before 2. Compared by value the order is 1, 2, 10, and the small f of "file 1" makes no
    // difference.
    EXPECT_EQ(titles(dialog.matches(QStringLiteral("file"))), (QStringList{"file 1", "File 2", "File 10"}));
    EXPECT_TRUE(dialog.matches(QStringLiteral("zz")).empty());
    (void)inside;

    // The path runs from the outermost ancestor inwards and leaves out the folder itself. A
    // top-level folder has no ancestors and gives no value at all, not an empty string.
    EXPECT_EQ(dialog.path(result), QStringLiteral("Work › Clients › Acme"));
    EXPECT_EQ(dialog.path(work), std::nullopt);

    // A folder being moved is left out, with everything inside it.
    dialog.open(library(), {work.id}, std::nullopt);
    // "Result" lies three levels below "Work", so this checks the whole subtree and not just
    // direct children. Moving a folder into its own descendant would cut the branch loose from the
    // tree.
    EXPECT_FALSE(titles(dialog.matches(QStringLiteral("re"))).contains(QStringLiteral("Result")));
    EXPECT_FALSE(titles(dialog.foldersHere()).contains(QStringLiteral("Work")));
    EXPECT_EQ(dialog.subject(), QStringLiteral("“Work”"));
    // The count is that of the ids passed in, known or not: two real ones and one unknown make 3.
    // A single unknown id has no title to quote, so it too falls back to the count.
    dialog.open(library(), {work.id, page.id, QStringLiteral("unknown")}, std::nullopt);
    EXPECT_EQ(dialog.subject(), QStringLiteral("3 items"));
    dialog.open(library(), {QStringLiteral("unknown")}, std::nullopt);
    EXPECT_EQ(dialog.subject(), QStringLiteral("1 item"));
    dialog.close();
}

TEST_F(MoveDialogTest, FixedRowsFollowTheDepthOfTheItems)
{
    const Node outer = add(NodeKind::folder, QStringLiteral("Outer"));
    const Node inner = add(NodeKind::folder, QStringLiteral("Inner"), outer.id);
    const Node deep = add(NodeKind::page, QStringLiteral("Deep"), inner.id);
    const Node top = add(NodeKind::page, QStringLiteral("Top"));
    const QString space = MoveDialog::spaceName(library());

    MoveDialog dialog([](const QStringList&, const std::optional<QString>&) { return QStringList(); });
    dialog.open(library(), {top.id}, std::nullopt);
    MoveDialog::Offer offer = dialog.offered();
    EXPECT_FALSE(offer.up);
    EXPECT_FALSE(offer.top);
    EXPECT_EQ(titles(offer.folders), QStringList{QStringLiteral("Outer")});

    dialog.open(library(), {inner.id}, outer.id);
    offer = dialog.offered();
    // An optional inside an optional: the outer one says whether the row exists, the inner one
    // where it leads. Here the row exists and leads to the top level, so a separate row for the
    // top would repeat it and is not offered.
    ASSERT_TRUE(offer.up);
    EXPECT_EQ(*offer.up, std::nullopt);
    EXPECT_EQ(offer.upName, space);
    EXPECT_FALSE(offer.top);
    EXPECT_TRUE(offer.folders.empty()) << "the moved folder is not offered beside itself";

    dialog.open(library(), {deep.id}, inner.id);
    offer = dialog.offered();
    ASSERT_TRUE(offer.up);
    EXPECT_EQ(*offer.up, outer.id);
    EXPECT_EQ(offer.upName, QStringLiteral("Outer"));
    EXPECT_TRUE(offer.top);
    // "Inner" holds no folders, so the two rows are the one up to "Outer" and the one to the top
    // level.
    EXPECT_EQ(offer.rowCount(), 2);

    dialog.setQuery(QStringLiteral("Out"));
    offer = dialog.offered();
    EXPECT_FALSE(offer.up) << "no fixed rows while searching";
    EXPECT_EQ(titles(offer.folders), QStringList{QStringLiteral("Outer")});
    dialog.close();
}

TEST_F(MoveDialogTest, ManyFoldersAreCappedAtFifty)
{
    // One folder more than the limit: the list stops at 50, while folderCount still reports all
    // 51.
    for (int i = 0; i < 51; ++i) add(NodeKind::folder, QStringLiteral("F %1").arg(i));
    const Node page = add(NodeKind::page, QStringLiteral("P"));
    MoveDialog dialog;
    dialog.open(library(), {page.id}, std::nullopt);
    const MoveDialog::Offer offer = dialog.offered();
    EXPECT_EQ(offer.folders.size(), 50u);
    EXPECT_EQ(offer.folderCount, 51);
    dialog.close();
}

TEST_F(MoveDialogTest, ChoosingMovesNamesTheStepAndOffersUndo)
{
    const Node archive = add(NodeKind::folder, QStringLiteral("Archive"));
    const Node report = add(NodeKind::page, QStringLiteral("Report"));
    const Node other = add(NodeKind::page, QStringLiteral("Other"));

    MoveDialog dialog;
    dialog.open(library(), {}, std::nullopt);
    EXPECT_FALSE(dialog.isOpen()) << "no ids: nothing opens";
    EXPECT_FALSE(dialog.monitorInstalled());
    dialog.open(library(), {report.id}, std::nullopt);
    // Opening again while open must leave one dialog with its monitor installed, which the single
    // choose below then takes down completely.
    dialog.open(library(), {report.id}, std::nullopt);
    EXPECT_TRUE(dialog.isOpen());
    EXPECT_TRUE(dialog.monitorInstalled());
    dialog.choose(archive.id);
    EXPECT_FALSE(dialog.isOpen());
    EXPECT_FALSE(dialog.monitorInstalled());
    EXPECT_EQ(library().node(report.id)->parentID, archive.id);
    EXPECT_EQ(library().undo().undoActionName(), QStringLiteral("Move to Archive"));
    ASSERT_EQ(Toasts::shared().items().size(), 1u);
    EXPECT_EQ(Toasts::shared().items().back().title, QStringLiteral("“Report” moved to Archive"));
    EXPECT_EQ(Toasts::shared().items().back().icon, QStringLiteral("folder"));
    // Ends the undo step here. Left open, the group could take in the next move, and the toast's
    // Undo would then bring both pages back.
    library().undo().closeEventGroup();

    // A second move replaces the first move's toast.
    dialog.open(library(), {other.id}, std::nullopt);
    dialog.choose(archive.id);
    library().undo().closeEventGroup();
    ASSERT_EQ(Toasts::shared().items().size(), 1u);
    // A copy, because its action is run twice below, the second time after the library has moved
    // on.
    const Toasts::Toast toast = Toasts::shared().items().back();
    EXPECT_EQ(toast.title, QStringLiteral("“Other” moved to Archive"));
    ASSERT_TRUE(toast.action);
    EXPECT_EQ(toast.action->label, QStringLiteral("Undo"));
    toast.action->run();
    EXPECT_EQ(library().node(other.id)->parentID, std::nullopt);
    EXPECT_EQ(library().node(report.id)->parentID, archive.id) << "one step only";

    // After another change the toast's Undo does nothing.
    library().rename(report.id, QStringLiteral("Renamed"));
    // The rename is now the newest undo step. An action that simply undid the latest step would
    // take the rename back, so the title shows that the toast checks whose step it is.
    library().undo().closeEventGroup();
    toast.action->run();
    EXPECT_EQ(library().node(report.id)->title, QStringLiteral("Renamed"));

    // Several items to the top level; a refused move shows nothing.
    MoveDialog::announce(library(), {report.id, other.id}, std::nullopt);
    EXPECT_EQ(Toasts::shared().items().back().title,
              QStringLiteral("2 items moved to ") + MoveDialog::spaceName(library()));
    const size_t count = Toasts::shared().items().size();
    MoveDialog::announce(library(), {}, archive.id);
    EXPECT_EQ(Toasts::shared().items().size(), count);
}

TEST_F(MoveDialogTest, EscapeClosesAndOtherKeysPass)
{
    const Node page = add(NodeKind::page, QStringLiteral("P"));
    MoveDialog dialog;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The return value says whether the key was taken. The same Escape passes while the dialog is
    // closed and is taken once it is open.
    EXPECT_FALSE(dialog.handleKey(&escape)) << "closed: nothing to do";
    dialog.open(library(), {page.id}, std::nullopt);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_FALSE(dialog.handleKey(&down));
    EXPECT_TRUE(dialog.handleKey(&escape));
    EXPECT_FALSE(dialog.isOpen());
}
