/*
 * Covers duplicating cards: the names copies get, then pages, folders, files, fans and links
 * copied through the canvas model, and the scratch folders used on the way. The model tests add
 * their sources, show the top level and duplicate by id or fan key. Copies of pages, folders and
 * links are looked up as soon as the call returns. Files come in through the library a little
 * later, so the tests wait for them, and for a fan that holds them, before checking anything that
 * depends on them.
 */
#include "canvas/CanvasFixture.h"

#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/UndoManager.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUuid>

namespace corbelia::test {

class DuplicateTest : public CanvasFixture {
protected:
    // A file on disk, `name`, added to `folder` (none: the top level), once it arrived.
    Node addFile(const QString& name, const std::optional<QString>& folder = std::nullopt, QPointF at = {})
    {
        const QString source = dir.path() + QStringLiteral("/outside/") + name;
        QDir().mkpath(QFileInfo(source).absolutePath());
        QFile file(source);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("contents of " + name.toUtf8());
        file.close();
        QStringList ids;
        bool came = false;
        // The import hands over its ids through this callback, so `ids` means nothing until `came`
        // is set.
        library->addFiles({source}, folder, true, [&](const QStringList& got) {
            ids = got;
            came = true;
        }, at);
        EXPECT_TRUE(waitUntil([&] { return came; }));
        // Ends the import's undo step here, so that a duplicate made later does not join it.
        library->undo().closeEventGroup();
        EXPECT_EQ(ids.size(), 1);
        return ids.isEmpty() ? Node{} : *library->node(ids.front());
    }
    // Looks at direct children only and returns the first match, so a title has to be unique
    // within its folder for the answer to be certain.
    std::optional<Node> childTitled(const std::optional<QString>& folder, const QString& title) const
    {
        for (const Node& node : library->children(folder))
            if (node.title == title) return node;
        return std::nullopt;
    }
};

TEST_F(DuplicateTest, TitlesOfCopies)
{
    // A number already at the end is counted up instead of a second one being added, and an empty
    // title is numbered as if it were "Corbelia".
    EXPECT_EQ(CanvasModel::duplicateTitle(QStringLiteral("Plan")), QString("Plan (2)"));
    EXPECT_EQ(CanvasModel::duplicateTitle(QStringLiteral("Plan (2)")), QString("Plan (3)"));
    EXPECT_EQ(CanvasModel::duplicateTitle(QString()), QString("Corbelia (2)"));
    // The word "copy" goes before the last dot only, so "a.tar.gz" splits into "a.tar" and "gz".
    // Without a dot it goes at the end.
    EXPECT_EQ(CanvasModel::duplicateFileName(QStringLiteral("Report.pdf")), QString("Report copy.pdf"));
    EXPECT_EQ(CanvasModel::duplicateFileName(QStringLiteral("a.tar.gz")), QString("a.tar copy.gz"));
    EXPECT_EQ(CanvasModel::duplicateFileName(QStringLiteral("README")), QString("README copy"));
}

TEST_F(DuplicateTest, APageBesideItsSourceInOneStep)
{
    const Node plan = add(NodeKind::page, {0, 0}, std::nullopt, QStringLiteral("Plan"));
    ASSERT_TRUE(library->savePage(plan.id, QStringLiteral(R"({"type":"doc","content":[]})")));
    // A higher number is already taken here, yet the copy still gets the free "Plan (2)" and not
    // "Plan (4)".
    add(NodeKind::page, {500, 0}, std::nullopt, QStringLiteral("Plan (3)"));
    showTopLevel();
    model->duplicate({plan.id});
    library->undo().closeEventGroup();
    const std::optional<Node> copy = childTitled(std::nullopt, QStringLiteral("Plan (2)"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(QPointF(copy->x, copy->y), QPointF(208, 0)); // 176 + 32 to the right
    EXPECT_EQ(library->pageDoc(copy->id), library->pageDoc(plan.id));
    EXPECT_EQ(model->selection(), QSet<QString>{copy->id});
    EXPECT_EQ(library->undo().undoActionName(), QString("Duplicate"));
    library->undo().undo();
    EXPECT_FALSE(childTitled(std::nullopt, QStringLiteral("Plan (2)")));
}

TEST_F(DuplicateTest, AFolderWithItsContentsAndFans)
{
    const Node trips = add(NodeKind::folder, {0, 0}, std::nullopt, QStringLiteral("Trips"));
    const Node sub = add(NodeKind::folder, {10, 20}, trips.id, QStringLiteral("Rome"));
    const Node page = add(NodeKind::page, {300, 40}, trips.id, QStringLiteral("Notes"));
    library->savePage(page.id, QStringLiteral(R"({"type":"doc","content":[]})"));
    library->setIcon(page.id, QStringLiteral("🌍"));
    const Node a = addFile(QStringLiteral("a.txt"), trips.id, QPointF(600, 0));
    const Node b = addFile(QStringLiteral("b.txt"), trips.id, QPointF(900, 0));
    // The fan mixes two files with a page on purpose: the page's copy exists at once, the files'
    // copies do not, and the copied fan needs all three.
    ASSERT_TRUE(Fans::shared().make({a.id, b.id, page.id}, QStringLiteral("Bundle"), QPointF(700, 300)));
    library->undo().closeEventGroup();
    showTopLevel();

    model->duplicate({trips.id});
    // No wait is needed for the folder, its subfolder and its page, which exist when duplicate()
    // returns.
    const std::optional<Node> copy = childTitled(std::nullopt, QStringLiteral("Trips copy"));
    ASSERT_TRUE(copy);
    // A folder card is 224 wide, so with the gap of 32 the copy lands at x = 256. What lies inside
    // keeps its own coordinates, as the check on "Rome" shows.
    EXPECT_EQ(copy->x, 224 + 32);
    const std::optional<Node> subCopy = childTitled(copy->id, QStringLiteral("Rome"));
    ASSERT_TRUE(subCopy);
    EXPECT_EQ(QPointF(subCopy->x, subCopy->y), QPointF(10, 20));
    const std::optional<Node> notes = childTitled(copy->id, QStringLiteral("Notes"));
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->icon, QString("🌍"));

    // The files arrive a moment later under their own names; then the fan.
    ASSERT_TRUE(waitUntil([&] {
        // Fans are read again on every poll, so that one made after the files arrived is seen.
        Fans::shared().load();
        return !Fans::shared().fans(copy->id).isEmpty();
    }));
    const Fans::Fan fan = Fans::shared().fans(copy->id).front();
    EXPECT_EQ(fan.title, QString("Bundle"));
    EXPECT_EQ(fan.memberIDs.size(), 3);
    EXPECT_TRUE(childTitled(copy->id, QStringLiteral("a.txt")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/My Space/Trips copy/b.txt")));
    EXPECT_TRUE(Fans::shared().fan(Fans::shared().fans(trips.id).front().id)); // the source keeps its fan
}

TEST_F(DuplicateTest, AFinderFileArrivesAsACopyNamedSo)
{
    const Node report = addFile(QStringLiteral("Report.pdf"));
    showTopLevel();
    model->duplicate({report.id});
    ASSERT_TRUE(waitUntil([&] { return childTitled(std::nullopt, QStringLiteral("Report copy.pdf")).has_value(); }));
    library->undo().closeEventGroup();
    // The step gets its name only once the file's arrival has been recorded, so the name is polled
    // for and not read once.
    EXPECT_TRUE(waitUntil([&] { return library->undo().undoActionName() == u"Duplicate"; }));
    const Node copy = *childTitled(std::nullopt, QStringLiteral("Report copy.pdf"));
    EXPECT_TRUE(model->selection().contains(copy.id));
    QFile file(*library->url(copy));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("contents of Report.pdf"));
}

TEST_F(DuplicateTest, AFanCardGivesLooseCopiesAndALinkKeepsItsAddress)
{
    const Node a = add(NodeKind::page, {0, 0}, std::nullopt, QStringLiteral("A"));
    const Node b = add(NodeKind::page, {300, 0}, std::nullopt, QStringLiteral("B"));
    for (const Node& n : {a, b}) library->savePage(n.id, QStringLiteral(R"({"type":"doc","content":[]})"));
    const QString fan = *Fans::shared().make({a.id, b.id}, QString(), QPointF(0, 0));
    const Node link = add(NodeKind::link, {0, 600}, std::nullopt, QStringLiteral("Site"));
    // The address is stored in two tables, the node's row and its row in links, and both are
    // filled by hand because add() is given only a title. The refresh below follows these direct
    // writes.
    library->db()->run(QStringLiteral("UPDATE nodes SET url = 'https://example.org/' WHERE id = ?"), {link.id});
    library->db()->run(QStringLiteral("INSERT INTO links (node_id, url, excerpt) VALUES (?, 'https://example.org/', 'Hi')"),
                       {link.id});
    refresh();
    showTopLevel();
    const int fansBefore = int(Fans::shared().all().size());
    model->duplicate({CanvasModel::fanKey(fan), link.id});
    EXPECT_TRUE(childTitled(std::nullopt, QStringLiteral("A (2)")));
    EXPECT_TRUE(childTitled(std::nullopt, QStringLiteral("B (2)")));
    EXPECT_EQ(int(Fans::shared().all().size()), fansBefore); // no new fan
    QStringList links;
    // The copy keeps the title "Site", so a search by title could return the source. It is picked
    // out as the link whose id is not the source's.
    for (const Node& n : library->children(std::nullopt))
        if (n.kind == NodeKind::link && n.id != link.id) links.append(n.id);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(library->node(links.front())->url, QString("https://example.org/"));
    EXPECT_EQ(library->node(links.front())->title, QString("Site"));
    const auto excerpt = library->db()->query<QString>(QStringLiteral("SELECT excerpt FROM links WHERE node_id = ?"),
                                                       {links.front()},
                                                       [](SQLite::Statement& s) { return s.string(0); });
    ASSERT_EQ(excerpt.size(), 1u);
    EXPECT_EQ(excerpt.front(), QString("Hi"));
}

// Copies made on the way in (a file from outside duplicated, the files of a
// folder copy, a pasted picture) are written to a scratch folder of their
// own, which goes once the library has taken them in.
TEST_F(DuplicateTest, ScratchCopiesGoOnceTheLibraryTookThemIn)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    // Puts TMPDIR back however the test ends, including a failed ASSERT that returns early. Being
    // declared after `scratch`, it is destroyed first, so the variable no longer names the folder
    // when that is removed.
    struct Restore {
        QByteArray was;
        ~Restore() { was.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", was); }
    } restore{before};
    // Makes sure the redirect took effect, since otherwise the scratch folder would stay empty and
    // the last check would prove nothing. The canonical path is compared because the temporary
    // folder may be reached through a symbolic link.
    ASSERT_EQ(QDir::tempPath(), QDir(scratch.path()).canonicalPath());
    const auto scratchFolders = [&] {
        QStringList made;
        // Only folders whose name parses as a UUID count as scratch folders; fromString gives a
        // null UUID for other names, and those are ignored.
        for (const QString& name : QDir(scratch.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (!QUuid::fromString(name).isNull()) made.append(name);
        return made;
    };

    const Node report = addFile(QStringLiteral("Report.pdf"));
    const Node trips = add(NodeKind::folder, {600, 0}, std::nullopt, QStringLiteral("Trips"));
    addFile(QStringLiteral("ticket.txt"), trips.id);
    showTopLevel();
    model->duplicate({report.id});
    model->duplicate({trips.id});
    QMimeData pasted;
    pasted.setData(QStringLiteral("image/png"), test::pngOf(8, 8, 0xFF0000));
    ASSERT_TRUE(model->paste(pasted, 7001));

    // All three arrivals are awaited first. Checking for an empty scratch folder straight away
    // could succeed before a single copy had been written.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Node> folder = childTitled(std::nullopt, QStringLiteral("Trips copy"));
        bool screenshot = false;
        for (const Node& n : library->children(std::nullopt))
            screenshot = screenshot || n.title.startsWith(QStringLiteral("Screenshot "));
        return childTitled(std::nullopt, QStringLiteral("Report copy.pdf")) && folder &&
               childTitled(folder->id, QStringLiteral("ticket.txt")) && screenshot;
    }));
    // Removal may come a little after the node appears, so this too is polled, and a failure
    // prints the folders left over.
    EXPECT_TRUE(waitUntil([&] { return scratchFolders().isEmpty(); })) << scratchFolders().join(u' ').toStdString();
    // What arrived is the library's own copy, not the scratch one.
    for (const Node& n : library->children(std::nullopt))
        if (n.kind == NodeKind::file) {
            EXPECT_TRUE(QFile::exists(*library->url(n))) << n.title.toStdString();
        }
}

} // namespace corbelia::test
