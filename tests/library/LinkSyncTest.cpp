// The linked roots' event filter, batch merging and the path functions.

#include "library/DiskPlan.h"
#include "library/LinkSync.h"
#include "library/LinkedPaths.h"
#include "platform/FileEvents.h"
#include "platform/VolumeMounts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Follows a file event from a watched folder to the work it causes: keepsEvent judges one path,
// filterEvents turns a list of events into at most one batch, and merged joins a new batch to what
// is already waiting. A batch holds either a set of paths or no set, which asks for the whole
// root, and the tests keep that apart from having no batch at all. The last two tests cover the
// path functions and the reading of the mount table.
const QString watched = QStringLiteral("/home/me/Docs");
// The library lies inside the watched folder, so a watch on Docs also covers the library's own
// files, whose ordinary events have to be dropped.
const QString libraryRoot = QStringLiteral("/home/me/Docs/Library");

} // namespace

TEST(LinkSyncTest, KeepsOrDropsEvents)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("env/venv")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("plain/venv")));
    // Both folders are called venv, but one alone holds pyvenv.cfg: that file on disk, not the
    // folder's name, decides whether lib.py below it is dropped.
    ASSERT_TRUE(test::writeFile(dir.path() + QStringLiteral("/env/venv/pyvenv.cfg"), "home = /usr"));
    struct Case {
        QString path;
        quint32 flags;
        QString watchedPath;
        bool kept;
    };
    // Flags can outweigh the path: x.txt under the library root is dropped with itemCreated but
    // kept with mustScanSubDirs, since dropping that event would lose the scan it asks for.
    const Case cases[] = {
        {watched, 0, watched, true},                                              // the watched folder itself
        {watched + QStringLiteral("/notes.txt"), 0, watched, true},
        {libraryRoot + QStringLiteral("/x.txt"), FileEvents::mustScanSubDirs, watched, true},
        {libraryRoot + QStringLiteral("/x.txt"), FileEvents::itemCreated, watched, false},
        {libraryRoot, 0, watched, false},
        {watched + QStringLiteral("/~$report.docx"), 0, watched, false},
        {watched + QStringLiteral("/notes.txt~"), 0, watched, false},
        {watched + QStringLiteral("/a/.DS_Store"), 0, watched, false},
        {watched + QStringLiteral("/file.crdownload"), 0, watched, false},
        {watched + QStringLiteral("/Movie.PART"), 0, watched, false},
        {watched + QStringLiteral("/Icon\r"), 0, watched, false},
        {watched + QStringLiteral("/x.sb-12ab/y"), 0, watched, false},
        {watched + QStringLiteral("/.git/objects/ab"), 0, watched, false},
        {watched + QStringLiteral("/app/node_modules/x.js"), 0, watched, false},
        {watched + QStringLiteral("/app/node_modules"), 0, watched, true}, // only ancestors count
        {dir.path() + QStringLiteral("/env/venv/lib.py"), 0, dir.path(), false},
        {dir.path() + QStringLiteral("/plain/venv/lib.py"), 0, dir.path(), true},
        {QStringLiteral("/elsewhere/x"), 0, watched, true},
        {watched + QStringLiteral("/.hidden"), FileEvents::rootChanged, watched, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkSync::keepsEvent(c.path, c.flags, c.watchedPath, libraryRoot), c.kept) << c.path.toStdString();
}

TEST(LinkSyncTest, FilterMakesOneBatch)
{
    LinkSync::HiddenCache cache;
    const QString a = watched + QStringLiteral("/a.txt");
    const QString b = watched + QStringLiteral("/b.txt");
    const QString junk = watched + QStringLiteral("/b.tmp");

    auto batch = LinkSync::filterEvents({{a, FileEvents::itemCreated}, {junk, 0}, {b, FileEvents::itemModified}},
                                        watched, libraryRoot, cache);
    // Two optionals are nested: the outer says whether there is a batch, the inner whether it
    // names paths. Both must be filled before the double dereference below.
    ASSERT_TRUE(batch && *batch);
    EXPECT_EQ(**batch, (QSet<QString>{a, b}));

    // With both events dropped the outer optional itself is empty; the result is no batch, not a
    // batch with an empty set.
    EXPECT_FALSE(LinkSync::filterEvents({{junk, 0}, {libraryRoot + QStringLiteral("/y"), 0}}, watched, libraryRoot,
                                        cache));

    // A must-rescan under the library root asks for the whole root.
    batch = LinkSync::filterEvents({{a, 0}, {libraryRoot + QStringLiteral("/y"), FileEvents::mustScanSubDirs}},
                                   watched, libraryRoot, cache);
    // There is a batch, but it names no paths: the request for the whole root replaces the set
    // that a.txt would have started.
    ASSERT_TRUE(batch);
    EXPECT_FALSE(*batch);
    batch = LinkSync::filterEvents({{a, FileEvents::kernelDropped}}, watched, libraryRoot, cache);
    ASSERT_TRUE(batch);
    EXPECT_FALSE(*batch);
}

TEST(LinkSyncTest, MergesBatches)
{
    const LinkSync::Batch a = QSet<QString>{QStringLiteral("a")};
    const LinkSync::Batch b = QSet<QString>{QStringLiteral("b")};
    // As the first argument a bare nullopt means that nothing is waiting; as the second it is a
    // batch for the whole root. So nullopt with a gives a, while Batch() with a stays the whole
    // root: adding paths does not narrow it.
    EXPECT_EQ(LinkSync::merged(std::nullopt, a), a);
    EXPECT_EQ(LinkSync::merged(std::nullopt, std::nullopt), LinkSync::Batch());
    EXPECT_EQ(LinkSync::merged(a, b), (LinkSync::Batch(QSet<QString>{QStringLiteral("a"), QStringLiteral("b")})));
    EXPECT_EQ(LinkSync::merged(a, std::nullopt), LinkSync::Batch());
    EXPECT_EQ(LinkSync::merged(LinkSync::Batch(), a), LinkSync::Batch());
}

TEST(LinkSyncTest, PathFunctions)
{
    EXPECT_EQ(DiskPlan::parentPath(QStringLiteral("/a")), QStringLiteral("/"));
    EXPECT_EQ(DiskPlan::parentPath(QStringLiteral("/a/b")), QStringLiteral("/a"));
    EXPECT_EQ(DiskPlan::parentPath(QStringLiteral("name")), QString());

    // "/ab" begins with "/a" as text, so a plain prefix comparison would be wrong; a separator has
    // to follow the folder's path.
    EXPECT_FALSE(isInside(QStringLiteral("/ab"), QStringLiteral("/a")));
    EXPECT_FALSE(isInside(QStringLiteral("/a"), QStringLiteral("/a")));
    EXPECT_TRUE(isInside(QStringLiteral("/a/b"), QStringLiteral("/a")));

    const QSet<QString> roots{QStringLiteral("/"), QStringLiteral("/a")};
    EXPECT_EQ(nearestAncestor(QStringLiteral("/a/b/c"), roots), QStringLiteral("/a"));
    EXPECT_EQ(nearestAncestor(QStringLiteral("/x/y"), roots), std::nullopt); // "/" is never offered
    EXPECT_EQ(nearestAncestor(QStringLiteral("/a"), roots), std::nullopt);

    // The real root at the front of a path is exchanged for the linked one, and a path outside it
    // stays as it is. The last argument folds case, which turns X.TXT under /Docs into /docs/x.txt
    // below.
    const QStringList keys = pathKeys({QStringLiteral("/real/Docs/x.txt"), QStringLiteral("/other/y")},
                                      QStringLiteral("/real/Docs"), QStringLiteral("/home/me/Docs"), false);
    EXPECT_TRUE(keys.contains(QStringLiteral("/home/me/Docs/x.txt")));
    EXPECT_TRUE(keys.contains(QStringLiteral("/other/y")));
    EXPECT_TRUE(pathKeys({QStringLiteral("/real/Docs/X.TXT")}, QStringLiteral("/real/Docs"),
                         QStringLiteral("/Docs"), true)
                    .contains(QStringLiteral("/docs/x.txt")));
    EXPECT_EQ(joinedPaths({QStringLiteral("n")}, QStringLiteral("/r")), QStringList{QStringLiteral("/r/n")});

    // A walk up a path never runs longer than 512 steps.
    QString deep;
    for (int i = 0; i < 600; ++i) deep += QStringLiteral("/d");
    // "/d" lies 599 steps above this path of 600 parts, beyond the limit, so it is not found. The
    // next search accepts the direct parent, 1198 characters long, which shows that depth alone
    // does not rule a path out.
    EXPECT_EQ(nearestAncestor(deep, [](const QString& p) { return p == u"/d"; }), std::nullopt);
    EXPECT_TRUE(nearestAncestor(deep, [](const QString& p) { return p.size() > 2 * 100; }).has_value());
}

TEST(LinkSyncTest, ReadsMountTable)
{
    // The mount point is the fifth field, not the "/" before it. A space inside it is written as
    // octal \040, which has to be decoded, and a line with too few fields is skipped.
    const QByteArray table = "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
                             "61 22 8:1 / /media/me/My\\040Disk rw - ext4 /dev/sdb1 rw\n"
                             "short line\n";
    EXPECT_EQ(VolumeMounts::mountPoints(table),
              (QStringList{QStringLiteral("/proc"), QStringLiteral("/media/me/My Disk")}));
    EXPECT_TRUE(VolumeMounts::shared().current().contains(QStringLiteral("/")));
}
