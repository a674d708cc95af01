#include "onboarding/MacScan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corbelia::test {

namespace {

using Folder = MacScan::Proposal::Folder;

void write(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

// The proposal as text: "Name[files](sub, sub)" with file names only.
QString shape(const Folder& folder)
{
    QStringList files;
    for (const QString& f : folder.files) files.append(f.section(u'/', -1));
    QString out = folder.name + u'[' + files.join(u',') + u']';
    if (!folder.subfolders.isEmpty()) {
        QStringList subs;
        for (const Folder& s : folder.subfolders) subs.append(shape(s));
        out += u'(' + subs.join(QStringLiteral(", ")) + u')';
    }
    return out;
}

QString shape(const MacScan::Proposal& proposal)
{
    QStringList out;
    for (const Folder& f : proposal.folders) out.append(shape(f));
    return out.join(QStringLiteral(" | "));
}

} // namespace

TEST(FolderLookThrough, ProposesTheFirstLayout)
{
    struct Case {
        const char* label;
        std::vector<std::pair<QString, qint64>> files;
        QString expected;
        int looked;
    };
    const std::vector<Case> cases = {
        {"two PDFs make one folder", {{"a.pdf", 10}, {"b.pdf", 10}}, "Picked[a.pdf,b.pdf]", 2},
        {"a PDF and a picture make kind folders",
         {{"a.pdf", 10}, {"p.png", 30000}},
         "Picked[](Documents[a.pdf], Pictures[p.png])", 2},
        {"a small picture is looked at, not proposed", {{"a.pdf", 10}, {"p.png", 19999}}, "Picked[a.pdf]", 2},
        {"a picture of the limit's size is", {{"q.png", 20000}}, "Picked[q.png]", 1},
        {"screenshots by name",
         {{"Screen Shot 2024-01-01.png", 20000},
          {"CleanShot 1.png", 20000},
          {"screenshot.jpg", 20000},
          {"My screenshot.png", 20000}},
         "Picked[](Pictures[My screenshot.png], Screenshots[CleanShot 1.png,Screen Shot 2024-01-01.png,screenshot.jpg])",
         4},
        {"deep documents fold into the second level", {{"A/B/C/D/report.pdf", 10}}, "Picked[](A[](B[report.pdf]))", 1},
        {"package and build folders are not entered, Build is",
         {{"node_modules/x.pdf", 10}, {"build/y.pdf", 10}, {"Build/z.pdf", 10}, {".hidden/h.pdf", 10}},
         "Picked[](Build[z.pdf])", 1},
        {"non-documents and junk count but are not proposed",
         {{"a.pdf", 10}, {"tool.sh", 10}, {".DS_Store", 10}},
         "Picked[a.pdf]", 2},
        {"document packages count as one file each and are not entered",
         {{"Essay.pages/index.xml", 10},
          {"Essay.pages/Data/photo.png", 30000},
          {"Essay.pages/preview.pdf", 10},
          {"Talk.key/Index.zip", 10}},
         "Picked[](Documents[Essay.pages], Slides[Talk.key])",
         2},
        {"files sort with numbers by value", {{"n10.pdf", 1}, {"n9.pdf", 1}, {"N1.pdf", 1}}, "Picked[N1.pdf,n9.pdf,n10.pdf]", 3},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString picked = dir.path() + QStringLiteral("/Picked");
        QDir().mkpath(picked);
        for (const auto& [name, size] : c.files) write(picked + u'/' + name, size);
        std::atomic<bool> stop = false;
        MacScan::Snapshot library;
        library.root = dir.path() + QStringLiteral("/Library");
        const MacScan::Proposal proposal = MacScan::lookThrough({picked}, library, stop);
        EXPECT_EQ(shape(proposal), c.expected) << c.label;
        EXPECT_EQ(proposal.looked, c.looked) << c.label;
    }
}

TEST(FolderLookThrough, LeavesOutRepeatsTheLibraryAndLinks)
{
    QTemporaryDir dir;
    const QString docs = dir.path() + QStringLiteral("/Documents");
    write(docs + QStringLiteral("/a.pdf"), 10);
    write(docs + QStringLiteral("/Inner/b.pdf"), 10);
    // Another library inside the picked folder is not entered.
    write(docs + QStringLiteral("/Other/.corbelia/library.sqlite"), 10);
    write(docs + QStringLiteral("/Other/c.pdf"), 10);
    ASSERT_TRUE(QFile::link(docs + QStringLiteral("/a.pdf"), docs + QStringLiteral("/link.pdf")));
    // Nor a linked folder, a linked picture of a good size, or a pipe named like a document.
    write(dir.path() + QStringLiteral("/Elsewhere/e.pdf"), 10);
    write(dir.path() + QStringLiteral("/big.png"), 30000);
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/Elsewhere"), docs + QStringLiteral("/Linked")));
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/big.png"), docs + QStringLiteral("/big.png")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(docs + QStringLiteral("/pipe.pdf")).constData(), 0600), 0);
    const QString library = dir.path() + QStringLiteral("/Library");
    write(library + QStringLiteral("/d.pdf"), 10);

    EXPECT_EQ(MacScan::cleaned({docs, docs + QStringLiteral("/Inner"), docs + u'/', library}),
              QStringList({docs, library}));
    MacScan::Snapshot snapshot;
    snapshot.root = library;
    std::atomic<bool> stop = false;
    const MacScan::Proposal proposal = MacScan::lookThrough({docs, docs + QStringLiteral("/Inner"), library}, snapshot, stop);
    EXPECT_EQ(shape(proposal), QStringLiteral("Documents[](Inner[b.pdf], Documents[a.pdf])"));
    EXPECT_EQ(proposal.suggested, 2);
    EXPECT_EQ(proposal.looked, 2);

    // Stopped before it starts: nothing.
    stop = true;
    EXPECT_TRUE(MacScan::lookThrough({docs}, snapshot, stop).folders.isEmpty());
}

TEST(FolderLookThrough, StopsAtTheLimitAndNamesTheFolderCut)
{
    QTemporaryDir dir;
    const QString picked = dir.path() + QStringLiteral("/Many");
    QDir().mkpath(picked);
    for (int i = 0; i < MacScan::limit + 20; ++i) {
        QFile file(picked + QStringLiteral("/n%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    MacScan::Snapshot snapshot;
    snapshot.root = dir.path() + QStringLiteral("/Library");
    std::atomic<bool> stop = false;
    QList<int> reports;
    const MacScan::Proposal proposal =
        MacScan::lookThrough({picked}, snapshot, stop, [&reports](int n) { reports.append(n); });
    EXPECT_EQ(proposal.cut, QStringList{QStringLiteral("Many")});
    EXPECT_EQ(proposal.suggested, MacScan::limit);
    EXPECT_EQ(proposal.looked, MacScan::limit);
    EXPECT_EQ(reports.size(), MacScan::limit / 250);
}

TEST(FolderLookThrough, HeldDocumentsSteerTheFolderIntoTheLibrarysOwn)
{
    QTemporaryDir dir;
    const QString picked = dir.path() + QStringLiteral("/Reports");
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) write(picked + u'/' + QString::fromLatin1(name), 10);
    MacScan::Snapshot snapshot;
    snapshot.root = dir.path() + QStringLiteral("/Library");
    snapshot.spaceID = QStringLiteral("s");
    Node folder;
    folder.id = QStringLiteral("X");
    folder.spaceID = QStringLiteral("s");
    folder.kind = NodeKind::folder;
    folder.title = QStringLiteral("Old reports");
    snapshot.nodes.insert(folder.id, folder);
    for (const char* name : {"a.pdf", "b.pdf"}) {
        Node file;
        file.id = QString::fromLatin1(name);
        file.spaceID = QStringLiteral("s");
        file.kind = NodeKind::file;
        file.parentID = QStringLiteral("X");
        file.path = picked + u'/' + QString::fromLatin1(name);
        snapshot.nodes.insert(file.id, file);
    }
    std::atomic<bool> stop = false;
    const MacScan::Proposal proposal = MacScan::lookThrough({picked}, snapshot, stop);
    ASSERT_EQ(proposal.folders.size(), 1);
    EXPECT_EQ(shape(proposal), QStringLiteral("Old reports[c.pdf,d.pdf]"));
    EXPECT_EQ(proposal.folders[0].into, QStringLiteral("X"));
    EXPECT_EQ(proposal.already, 2);
    EXPECT_EQ(proposal.suggested, 2);

    // All held: no folder, but counted.
    QFile::remove(picked + QStringLiteral("/c.pdf"));
    QFile::remove(picked + QStringLiteral("/d.pdf"));
    const MacScan::Proposal none = MacScan::lookThrough({picked}, snapshot, stop);
    EXPECT_TRUE(none.folders.isEmpty());
    EXPECT_EQ(none.already, 2);
}

// A folder on another file system than the picked folder is a mounted
// volume: the walk does not go into it. /dev/shm is such a file system
// inside /dev wherever both are mounted apart, as on this build machine.
TEST(FolderLookThrough, DoesNotGoIntoAMountedVolume)
{
    struct stat outer {};
    struct stat inner {};
    if (::stat("/dev", &outer) != 0 || ::stat("/dev/shm", &inner) != 0 || outer.st_dev == inner.st_dev)
        GTEST_SKIP() << "/dev/shm is not a file system of its own here";
    QTemporaryDir away(QStringLiteral("/dev/shm/corbelia-look-XXXXXX"));
    ASSERT_TRUE(away.isValid());
    write(away.path() + QStringLiteral("/report.pdf"), 10);
    MacScan::Snapshot snapshot;
    snapshot.root = away.path() + QStringLiteral("/Library");
    std::atomic<bool> stop = false;
    // Picked itself, the volume is looked through.
    const MacScan::Proposal there = MacScan::lookThrough({away.path()}, snapshot, stop);
    EXPECT_EQ(shape(there), QFileInfo(away.path()).fileName() + QStringLiteral("[report.pdf]"));
    // Reached from the folder it is mounted in, it is left alone.
    const MacScan::Proposal from = MacScan::lookThrough({QStringLiteral("/dev")}, snapshot, stop);
    EXPECT_TRUE(from.folders.isEmpty()) << shape(from).toStdString();
}

} // namespace corbelia::test
