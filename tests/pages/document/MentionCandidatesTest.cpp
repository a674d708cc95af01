// The items an "@" offers before anything is typed.

#include "library/Library.h"
#include "pages/document/MentionCandidates.h"

#include <gtest/gtest.h>

namespace corbelia {
namespace {

Node item(const char* id, std::optional<QString> parent, double updated, bool trashed = false) {
    Node n;
    n.id = QString::fromLatin1(id);
    n.parentID = std::move(parent);
    n.kind = NodeKind::page;
    n.title = n.id;
    n.position = n.id;
    n.updatedAt = Date::fromSeconds(updated);
    if (trashed) n.deletedAt = Date::fromSeconds(1);
    return n;
}

QStringList ids(const QList<Node>& nodes) {
    QStringList out;
    for (const Node& n : nodes) out << n.id;
    return out;
}

struct Candidates : ::testing::Test {
    void SetUp() override {
        const QString f = QStringLiteral("F");
        QHash<QString, Node> nodes;
        for (const Node& n : {item("F", std::nullopt, 5), item("G", std::nullopt, 50), item("P", f, 1),
                              item("A", f, 10), item("B", f, 30), item("C", f, 20), item("T", f, 99, true),
                              item("old", f, 2), item("Q", QStringLiteral("G"), 3)})
            nodes.insert(n.id, n);
        Library::shared().setNodes(nodes);
        Library::shared().rebuildChildren();
    }
    void TearDown() override {
        Library::shared().setNodes({});
        Library::shared().rebuildChildren();
    }
};

TEST_F(Candidates, SiblingsInTheFanFirstThenByLastChangeThenRecentItems) {
    const Library& library = Library::shared();
    const QList<Node> recent{*library.node(QStringLiteral("A")), *library.node(QStringLiteral("G")),
                             *library.node(QStringLiteral("P")), *library.node(QStringLiteral("Q"))};
    const MentionCandidates c =
        mentionCandidates(library, QStringLiteral("P"), {QStringLiteral("old"), QStringLiteral("X")}, recent);
    // A fan member edited long ago still comes before every other sibling;
    // the page itself and the trashed sibling are never offered.
    EXPECT_EQ(ids(c.near), (QStringList{"old", "B", "C", "A"}));
    EXPECT_EQ(ids(c.recent), (QStringList{"G", "Q"}));

    // Without a page, the top level; recent items leave out only those.
    const MentionCandidates top = mentionCandidates(library, std::nullopt, {}, recent);
    EXPECT_EQ(ids(top.near), (QStringList{"G", "F"}));
    EXPECT_EQ(ids(top.recent), (QStringList{"A", "P", "Q"}));

    // The only child of its folder has nothing beside it.
    EXPECT_TRUE(mentionCandidates(library, QStringLiteral("Q"), {}, {}).near.isEmpty());
}

} // namespace
} // namespace corbelia
