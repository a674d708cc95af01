#include "LibraryFixture.h"

#include "onboarding/BringingIn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

namespace corbelia::test {

namespace {

using Folder = MacScan::Proposal::Folder;
using Card = BringingIn::Card;

Card folderAt(double x, double y)
{
    return Card{QPointF(x, y), QSizeF(224, 176)};
}

} // namespace

TEST(BringingInSlots, NewFoldersFollowTheCardsInRowsOfFour)
{
    struct Case {
        const char* label;
        QList<Card> top;
        QList<QPointF> expected;
    };
    const std::vector<Case> cases = {
        {"an empty library", {}, {{0, 0}, {256, 0}, {512, 0}, {768, 0}, {0, 264}}},
        {"one card at the origin", {folderAt(0, 0)}, {{256, 0}, {512, 0}, {768, 0}, {0, 264}}},
        {"a full row", {folderAt(0, 0), folderAt(256, 0), folderAt(512, 0), folderAt(768, 0)}, {{0, 264}, {256, 264}}},
        // A wide picture (3000 x 1000 pixels: 300 x 100 drawn) is the last
        // card; the one slot left in its row comes within 12 points of it.
        {"a card in the way is skipped", {folderAt(0, 0), Card{QPointF(430, 0), QSizeF(300, 100)}},
         {{0, 264}, {256, 264}}},
    };
    for (const Case& c : cases) {
        QList<QPointF> got;
        int next = 0;
        for (int i = 0; i < c.expected.size(); ++i) {
            const int s = BringingIn::freeSlot(next, c.top);
            got.append(BringingIn::slot(s, c.top));
            next = s + 1;
        }
        EXPECT_EQ(got, c.expected) << c.label;
    }
}

class BringingIn_ : public LibraryFixture {
protected:
    QString file(const QString& name)
    {
        const QString path = outside.path() + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return path;
    }
    int apply(const MacScan::Proposal& proposal, std::function<bool()> stopped = {})
    {
        std::optional<int> added;
        BringingIn::apply(*library, proposal, [&added](int n) { added = n; }, std::move(stopped));
        QElapsedTimer clock;
        clock.start();
        while (!added && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return added.value_or(-1);
    }
    std::optional<Node> titled(const QString& title, const std::optional<QString>& parent)
    {
        for (const Node& n : library->children(parent))
            if (n.title == title) return n;
        return std::nullopt;
    }
    QTemporaryDir outside;
};

TEST_F(BringingIn_, MakesFoldersWithSubfoldersInAGridAndLinksTheFiles)
{
    Folder top{QStringLiteral("T"), QStringLiteral("Work"), {}, {}, std::nullopt};
    for (const char* name : {"One", "Two", "Three"})
        top.subfolders.append(Folder{QString::fromLatin1(name), QString::fromLatin1(name),
                                     {file(QString::fromLatin1(name) + QStringLiteral(".pdf"))}, {}, std::nullopt});
    for (int i = 0; i < 5; ++i) top.files.append(file(QStringLiteral("f%1.pdf").arg(i)));
    top.files.append(outside.path() + QStringLiteral("/gone.pdf")); // moved away since the look-through
    Folder empty{QStringLiteral("E"), QStringLiteral("Empty"), {outside.path() + QStringLiteral("/gone2.pdf")}, {}, std::nullopt};
    MacScan::Proposal proposal;
    proposal.folders = {top, empty};

    EXPECT_EQ(apply(proposal), 8);
    const std::optional<Node> work = titled(QStringLiteral("Work"), std::nullopt);
    ASSERT_TRUE(work);
    EXPECT_EQ(QPointF(work->x, work->y), QPointF(0, 0));
    EXPECT_FALSE(titled(QStringLiteral("Empty"), std::nullopt));
    const QList<QPointF> expected = {{0, 0}, {256, 0}, {512, 0}};
    const QStringList names = {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")};
    for (int i = 0; i < names.size(); ++i) {
        const std::optional<Node> sub = titled(names[i], work->id);
        ASSERT_TRUE(sub) << names[i].toStdString();
        EXPECT_EQ(QPointF(sub->x, sub->y), expected[i]);
    }
    // The five files fill the row below the subfolders, four to a row.
    const QList<QPointF> filesAt = {{0, 264}, {256, 264}, {512, 264}, {768, 264}, {0, 528}};
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("f%1.pdf").arg(i);
        const std::optional<Node> card = titled(name, work->id);
        ASSERT_TRUE(card) << name.toStdString();
        EXPECT_EQ(QPointF(card->x, card->y), filesAt[i]) << name.toStdString();
    }
}

TEST_F(BringingIn_, PoursIntoTheMatchedFolderAndStopsWhenAsked)
{
    const std::optional<Node> old = library->newNode(NodeKind::folder, QStringLiteral("Old"), std::nullopt, QPointF(),
                                                     std::nullopt, false);
    ASSERT_TRUE(old);
    const qsizetype topCount = library->children(std::nullopt).size();
    MacScan::Proposal proposal;
    proposal.folders = {Folder{QStringLiteral("A"), QStringLiteral("Old"), {file(QStringLiteral("a.pdf"))}, {}, old->id}};
    EXPECT_EQ(apply(proposal), 1);
    EXPECT_EQ(library->children(std::nullopt).size(), topCount);
    EXPECT_TRUE(titled(QStringLiteral("a.pdf"), old->id));

    // Stopped before it starts: nothing is made.
    proposal.folders = {Folder{QStringLiteral("B"), QStringLiteral("New"), {file(QStringLiteral("b.pdf"))}, {}, std::nullopt}};
    EXPECT_EQ(apply(proposal, [] { return true; }), 0);
    EXPECT_FALSE(titled(QStringLiteral("New"), std::nullopt));
    EXPECT_EQ(apply(MacScan::Proposal{}), 0);
}

// Two runs side by side, as when a stopped run is still finishing its last
// batch as the next one starts: stopping the first leaves the second going.
TEST_F(BringingIn_, AStopReachesOnlyItsOwnRun)
{
    const auto twoFolders = [this](const QString& tag) {
        MacScan::Proposal proposal;
        for (const QString& name : {tag + QStringLiteral(" one"), tag + QStringLiteral(" two")})
            proposal.folders.append(Folder{name, name, {file(name + QStringLiteral(".pdf"))}, {}, std::nullopt});
        return proposal;
    };
    auto firstStopped = std::make_shared<bool>(false);
    std::optional<int> first;
    std::optional<int> second;
    // Each run makes its first folder now and waits for that folder's files.
    BringingIn::apply(*library, twoFolders(QStringLiteral("First")), [&first](int n) { first = n; },
                      [firstStopped] { return *firstStopped; });
    BringingIn::apply(*library, twoFolders(QStringLiteral("Second")), [&second](int n) { second = n; },
                      [] { return false; });
    *firstStopped = true;
    QElapsedTimer clock;
    clock.start();
    while ((!first || !second) && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, 1);
    EXPECT_EQ(*second, 2);
    EXPECT_TRUE(titled(QStringLiteral("First one"), std::nullopt));
    EXPECT_FALSE(titled(QStringLiteral("First two"), std::nullopt));
    EXPECT_TRUE(titled(QStringLiteral("Second two"), std::nullopt));
}

} // namespace corbelia::test
