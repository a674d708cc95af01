// The delete-for-good question: its titles and sentences, what counts as
// linked, and a confirm that reaches the delete action once.

#include "library/Library.h"
#include "trash/TrashForever.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

// Every node gets the same deletion date, so whatever a test picks is already in the trash.
// Without a parent the node stands at the top level; a page can go without a path.
Node made(const QString& id, NodeKind kind, const QString& title, std::optional<QString> parent = std::nullopt,
          std::optional<QString> path = std::nullopt)
{
    Node n;
    n.id = id;
    n.kind = kind;
    n.title = title;
    n.parentID = parent;
    n.path = path;
    n.deletedAt = Date{100};
    return n;
}

// Each test gets a fresh library holding one small tree. Paths such as "My Space/Plans" are
// relative to the library, while absolute ones such as "/srv/report.pdf" lie outside it and stand
// for linked items.
class TrashForeverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected "1,234" has a comma between its groups, so the locale is fixed here and not
        // taken from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // "deeper" lies inside the linked folder "linkedIn", so it shows whether a link's own
        // contents are counted as further links.
        const QList<Node> all = {
            page,
            made("plans", NodeKind::folder, "Plans", std::nullopt, "My Space/Plans"),
            made("linkedIn", NodeKind::folder, "Photos", "plans", "/home/me/Photos"),
            made("deeper", NodeKind::folder, "Inside the link", "linkedIn", "/home/me/Photos/2024"),
            linkedFile,
            made("box", NodeKind::folder, "Box", std::nullopt, "My Space/Box"),
            made("boxLink", NodeKind::file, "report.pdf", "box", "/srv/report.pdf"),
            made("boxNote", NodeKind::page, "", "box"),
            made("linkedFolder", NodeKind::folder, "Music", std::nullopt, "/home/me/Music"),
        };
        QHash<QString, Node> map;
        for (const Node& n : all) map.insert(n.id, n);
        library.setNodes(map);
    }
    // The pointer is dereferenced unchecked: pass only ids that SetUp put in the library.
    Node at(const QString& id) const { return *library.nodePtr(id); }

    // Declared before the library, which is built from its path; members go in reverse order, so
    // the folder outlives the library.
    QTemporaryDir dir;
    Library library{dir.path()};
    Node page = made("page", NodeKind::page, "Notes");
    Node linkedFile = made("linkedFile", NodeKind::file, "out.txt", std::nullopt, "/home/me/out.txt");
};

TEST_F(TrashForeverTest, TitlesAndSentencesInThisPlatformsWords)
{
    struct Case {
        QList<QString> ids;
        bool all;
        QString title;
        QString sentence;
    };
    // Worked case: "page", "plans" and "box" give 3 deleted items, since only the picked ones
    // count and not "boxNote" within. The 2 links are "linkedIn" and "boxLink"; "deeper" adds
    // none, as its parent is already linked. The untitled "boxNote" is asked about under the name
    // “Corbelia”.
    const std::vector<Case> cases = {
        {{"page"}, false, "Delete “Notes” forever?", "It’s deleted from this computer. This can’t be undone."},
        {{"boxNote"}, false, "Delete “Corbelia” forever?", "It’s deleted from this computer. This can’t be undone."},
        {{"plans"},
         false,
         "Delete “Plans” forever?",
         "The folder is deleted from this computer with what’s in it, but a linked file or folder stays where it is "
         "on your computer. This can’t be undone."},
        {{"page", "linkedFile"},
         false,
         "Delete 2 items forever?",
         "1 item is deleted from this computer with what’s in it; a linked file or folder stays where it is on your "
         "computer. This can’t be undone."},
        {{"page", "plans", "box"},
         false,
         "Delete 3 items forever?",
         "3 items are deleted from this computer with what’s in them; 2 linked files and folders stay where they are "
         "on your computer. This can’t be undone."},
        {{"linkedFile"},
         false,
         "Delete “out.txt” forever?",
         "Corbelia forgets it: the file stays where it is on your computer. This can’t be undone."},
        {{"linkedFolder"},
         false,
         "Delete “Music” forever?",
         "Corbelia forgets it: the folder and its files stay where they are on your computer. What was added to it in "
         "Corbelia is deleted. This can’t be undone."},
        {{"linkedFile", "linkedFolder"},
         false,
         "Delete 2 items forever?",
         "Corbelia forgets them: their files and folders stay where they are on your computer. What was added to "
         "them in Corbelia is deleted. This can’t be undone."},
        {{"page", "boxNote"},
         false,
         "Delete 2 items forever?",
         "These 2 items are deleted from this computer, with everything in them. This can’t be undone."},
        {{"page"},
         true,
         "Empty the Trash?",
         "The item in the Trash is deleted from this computer, with everything in them. This can’t be undone."},
        {{"page", "boxNote"},
         true,
         "Empty the Trash?",
         "All 2 items in the Trash are deleted from this computer, with everything in them. This can’t be undone."},
        {{"page", "linkedFile"},
         true,
         "Empty the Trash?",
         "1 item is deleted from this computer with what’s in it; a linked file or folder stays where it is on your "
         "computer. This can’t be undone."},
    };
    for (const Case& c : cases) {
        QList<Node> nodes;
        for (const QString& id : c.ids) nodes.push_back(at(id));
        // The question for the whole trash is made without nodes, so the message below is handed
        // them separately.
        const TrashForeverAsk ask = c.all ? TrashForeverAsk::everything() : TrashForeverAsk::some(nodes);
        EXPECT_EQ(TrashForever::title(ask), c.title);
        EXPECT_EQ(TrashForever::message(nodes, c.all, library), c.sentence) << c.title.toStdString();
    }
    // The same page 1,234 times over: the count is of list entries, not of distinct ids.
    QList<Node> many(1234, page);
    EXPECT_EQ(TrashForever::title(TrashForeverAsk::some(many)), "Delete 1,234 items forever?");
    EXPECT_EQ(TrashForever::message(many, false, library),
              "These 1,234 items are deleted from this computer, with everything in them. This can’t be undone.");
}

TEST_F(TrashForeverTest, AConfirmReachesTheDeleteActionOnlyForTheQuestionAsked)
{
    TrashForever& forever = TrashForever::shared();
    int deleted = 0;
    // Dismissing inside the action closes the question, so the second confirm of it below finds
    // nothing to answer.
    const auto remove = [&](const TrashForeverAsk&) {
        ++deleted;
        forever.dismiss(); // as the screen's action does, first
    };
    const TrashForeverAsk asked = TrashForeverAsk::some({page});
    forever.ask(
        asked, nullptr, [] { return QList<Node>{}; }, remove);
    // With no question open, the count of 0 below would hold for the wrong reason, so the test
    // stops here.
    ASSERT_TRUE(forever.asking());
    // Asks about another node than the open question does; it must neither delete nor close that
    // question, which the next confirm still answers.
    forever.confirm(TrashForeverAsk::some({linkedFile}));
    EXPECT_EQ(deleted, 0) << "a different question";
    forever.confirm(asked);
    forever.confirm(asked); // Return pressed twice
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(forever.asking());

    // Asking the same again tells no one; a new question does.
    int told = 0;
    // Connected only after the first question has closed, so the count starts with the asks below.
    QObject::connect(&forever, &TrashForever::askingChanged, &forever, [&] { ++told; });
    forever.ask(TrashForeverAsk::everything(), nullptr, {}, remove);
    forever.ask(TrashForeverAsk::everything(), nullptr, {}, remove);
    EXPECT_EQ(told, 1);
    forever.dismiss();
    // Nothing is open by now, so only the first dismiss is told: one opening and one closing make
    // 2.
    forever.dismiss();
    EXPECT_EQ(told, 2);
    // The shared object outlives this test and the slot holds a reference to a local, so the
    // connection must go before the test returns. The null arguments drop every connection from
    // this object's signals.
    QObject::disconnect(&forever, nullptr, nullptr, nullptr);
}

} // namespace
} // namespace corbelia
