// Paths and ids read from the database are outside input: an item whose
// stored path leads out of the library folder is never renamed, saved,
// trashed or scanned out there.

#include "LibraryProbe.h"
#include "EditsFixture.h"

#include "library/DiskSync.h"
#include "library/LinkSync.h"
#include "library/StoredPlace.h"
#include "library/UndoJournal.h"
#include "library/VouchedPlaces.h"

#include <QFile>
#include <QTemporaryDir>

namespace corbelia::test {
namespace {

using StoredPaths = EditsFixture;

// Where a stored path lies, and whether what it holds may be read: an item
// that is itself a link is the library's to move or trash, but read only
// when it leads inside, whether to a file or to a folder.
TEST(StoredPlace, OnlyPlainRelativePathsThatStayInsideAreTaken) {
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Space/Folder")));
    ASSERT_TRUE(writeFile(outside.path() + QStringLiteral("/secret.txt"), "theirs"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/Space/Folder/a.txt"), "ours"));
    ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/Space/away")));
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/secret.txt"), root + QStringLiteral("/Space/secret.txt")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Space/away/secret.txt"), root + QStringLiteral("/Space/by-way.txt")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Space/Folder"), root + QStringLiteral("/Space/here")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Space/Folder/a.txt"), root + QStringLiteral("/Space/near.txt")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/nowhere"), root + QStringLiteral("/Space/dangling")));
    struct Case {
        const char* path;
        bool taken;
        bool read;
    };
    for (const Case& c : {
             Case{"Space/Folder/a.txt", true, true},
             Case{"Space/not yet/made/a.txt", true, true}, // parents to be made below a real folder
             Case{"Space/here/a.txt", true, true},         // a link that stays inside
             Case{"Space/here", true, true},
             Case{"Space/near.txt", true, true},
             Case{"Space/away", true, false},       // the item itself may be a link, to a folder outside
             Case{"Space/secret.txt", true, false}, // or to a file outside
             Case{"Space/by-way.txt", true, false}, // through a link inside to a link out
             Case{"Space/dangling", true, false},   // a dangling link would lead wherever it points
             Case{"../outside/a.txt", false, false}, Case{"Space/../../a.txt", false, false},
             Case{"Space/./a.txt", false, false}, Case{"Space//a.txt", false, false}, Case{"/etc/passwd", false, false},
             Case{"", false, false}, Case{"Space/Folder/", false, false}, Case{"Space/..", false, false},
             Case{"..", false, false}, Case{".", false, false}, Case{"Space/...", true, true},
             Case{"Space/away/a.txt", false, false}, // through a link that leads out
             Case{"Space/away/deeper/a.txt", false, false},
             Case{"Space/dangling/a.txt", false, false},
         }) {
        const QString path = QString::fromUtf8(c.path);
        const std::optional<QString> place = StoredPlace::inside(root, path, QStringLiteral("test"));
        EXPECT_EQ(place.has_value(), c.taken) << c.path;
        if (place) {
            EXPECT_EQ(*place, root + u'/' + path);
        }
        const std::optional<QString> readable = StoredPlace::readable(root, path, QStringLiteral("test"));
        EXPECT_EQ(readable.has_value(), c.read) << c.path;
        if (!path.startsWith(u'/')) {
            EXPECT_EQ(Library::url(path, root).has_value(), c.read) << c.path;
        }
    }
    // A NUL ends the name where the file system reads it.
    for (const QString& path : {QStringLiteral("Space/a") + QChar(0) + QStringLiteral(".txt"),
                                QChar(0) + QStringLiteral("/a.txt"), QStringLiteral("Space/") + QChar(0)})
        EXPECT_FALSE(StoredPlace::isPlainRelative(path));
}

TEST_F(StoredPaths, AnItemWhoseStoredPathLeadsOutIsNeitherRenamedSavedNorTrashed) {
    QTemporaryDir outside;
    ASSERT_TRUE(writeFile(outside.path() + QStringLiteral("/x.txt"), "theirs"));
    ASSERT_TRUE(QFile::link(outside.path(), abs(QStringLiteral("My Space/away"))));
    // From the library's data folder up to the outside folder, by "..".
    const QString climbing =
        QStringLiteral("My Space/") +
        QDir(abs(QStringLiteral("My Space"))).relativeFilePath(outside.path() + QStringLiteral("/x.txt"));
    ASSERT_TRUE(climbing.contains(QStringLiteral("..")));
    for (const QString& path : {climbing, QStringLiteral("My Space/away/x.txt")}) {
        SCOPED_TRACE(path.toStdString());
        Node n;
        n.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        n.spaceID = lib->space()->id;
        n.kind = NodeKind::file;
        n.title = QStringLiteral("x.txt");
        n.position = lib->nextOrderKey(std::nullopt);
        n.path = path;
        n.createdAt = n.updatedAt = Date::now();
        const Node item = store(n);

        EXPECT_FALSE(lib->url(item));
        EXPECT_FALSE(lib->itemPlaces().isOnDisk(item));
        // Each is the library's own business only: nothing on disk moves.
        lib->rename(item.id, QStringLiteral("renamed"));
        EXPECT_ANY_THROW(lib->saveFileNow(item.id, "ours")); // the save's own failure
        lib->moveToTrash({item.id});
        lib->deleteForGood({item.id});
        EXPECT_FALSE(lib->node(item.id));
        EXPECT_EQ(readFile(outside.path() + QStringLiteral("/x.txt")), "theirs");
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("x.txt")});
        EXPECT_FALSE(exists(QStringLiteral(".corbelia/Trash/") + item.id + QStringLiteral("/x.txt")));
    }
}

// An absolute path in the database names a linked item only inside a place
// linked on this computer; any other is a file that is not here: never read,
// watched or walked, and shown missing.
TEST_F(StoredPaths, AnAbsolutePathIsFollowedOnlyInAPlaceLinkedOnThisComputer) {
    QTemporaryDir outsideDir;
    const QString outside = QDir::cleanPath(outsideDir.path());
    for (const char* name : {"linked/kept.txt", "linked/deeper/kept.txt", "linked-too/x.txt", "secret.txt"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(outside + u'/' + QString::fromLatin1(name)).path()));
        ASSERT_TRUE(writeFile(outside + u'/' + QString::fromLatin1(name), "theirs"));
    }
    VouchedPlaces::vouch({outside + QStringLiteral("/linked")});
    struct Case {
        const char* path;
        NodeKind kind;
        bool read;
    };
    QStringList refused;
    for (const Case& c : {
             Case{"linked", NodeKind::folder, true},
             Case{"linked/kept.txt", NodeKind::file, true},
             Case{"linked/deeper/kept.txt", NodeKind::file, true},
             Case{"linked-too/x.txt", NodeKind::file, false}, // a name that only begins like the place
             Case{"linked-too", NodeKind::folder, false},
             Case{"secret.txt", NodeKind::file, false},
             Case{"linked/../secret.txt", NodeKind::file, false},
         }) {
        SCOPED_TRACE(c.path);
        const QString path = outside + u'/' + QString::fromLatin1(c.path);
        const Node item = add(c.kind, QFileInfo(path).fileName(), std::nullopt, path);
        EXPECT_EQ(lib->url(item).has_value(), c.read);
        EXPECT_EQ(Library::url(path, root()).has_value(), c.read);
        EXPECT_EQ(lib->linkSync().isMissing(item), !c.read);
        if (!c.read) refused << path;
    }
    lib->linkSync().watchLinkedRoots();
    for (const QString& path : refused) EXPECT_FALSE(lib->linkSync().roots().contains(path)) << path.toStdString();
    EXPECT_TRUE(lib->linkSync().roots().contains(outside + QStringLiteral("/linked")));
    EXPECT_FALSE(lib->linkSync().roots().contains(outside));
}

TEST_F(StoredPaths, AnItemThatIsItselfALinkIsTrashedAsTheLink) {
    QTemporaryDir outside;
    ASSERT_TRUE(writeFile(outside.path() + QStringLiteral("/x.txt"), "theirs"));
    ASSERT_TRUE(
        QFile::link(outside.path() + QStringLiteral("/x.txt"), abs(QStringLiteral("My Space/shortcut.txt"))));
    const Node item = add(NodeKind::file, QStringLiteral("shortcut.txt"), std::nullopt, std::nullopt);
    db().run(QStringLiteral("UPDATE nodes SET path = 'My Space/shortcut.txt' WHERE id = ?"), {item.id});
    lib->refresh();
    ASSERT_EQ(lib->moveToTrash({item.id}), QStringList{item.id});
    const QFileInfo kept(abs(QStringLiteral(".corbelia/Trash/") + item.id + QStringLiteral("/shortcut.txt")));
    EXPECT_TRUE(kept.isSymLink());
    EXPECT_EQ(readFile(outside.path() + QStringLiteral("/x.txt")), "theirs");
}

TEST_F(StoredPaths, IdsThatAreNoPlainNamesStayInsideTheDataFolder) {
    for (const QString& id :
         {QStringLiteral("../../../outside/photo"), QStringLiteral(".."), QStringLiteral("a/b")}) {
        for (const QString& place : {lib->thumbURL(id), lib->shotURL(id)}) {
            EXPECT_TRUE(place.startsWith(lib->dataDir() + u'/')) << place.toStdString();
            EXPECT_EQ(QDir::cleanPath(place), place) << place.toStdString();
            EXPECT_EQ(place.count(u'/'), lib->dataDir().count(u'/') + 2) << place.toStdString();
        }
    }
}

TEST_F(StoredPaths, AKeptVersionOutsideTheLibraryIsNoLongerKept) {
    QTemporaryDir outside;
    ASSERT_TRUE(writeFile(outside.path() + QStringLiteral("/secret.txt"), "theirs"));
    const QString climbing = QDir(root()).relativeFilePath(outside.path() + QStringLiteral("/secret.txt"));
    EXPECT_EQ(UndoJournal::keptFileURL(climbing, root()), QString());
    EXPECT_EQ(UndoJournal::keptFileURL(QStringLiteral(".corbelia/versions/../../") + climbing, root()),
              QString());
    EXPECT_FALSE(UndoJournal::undoFolderPath(QStringLiteral(".corbelia/versions/../../") + climbing));
    makeFile(QStringLiteral(".corbelia/versions/v1/a.txt"));
    EXPECT_EQ(UndoJournal::keptFileURL(QStringLiteral(".corbelia/versions/v1/a.txt"), root()),
              abs(QStringLiteral(".corbelia/versions/v1/a.txt")));
}

TEST_F(StoredPaths, ASpaceFolderThatLeadsOutIsNeverScanned) {
    QTemporaryDir outside;
    ASSERT_TRUE(writeFile(outside.path() + QStringLiteral("/theirs.txt"), "theirs"));
    const QString climbing = QDir(root()).relativeFilePath(outside.path());
    ASSERT_TRUE(climbing.startsWith(QStringLiteral("..")));
    db().run(QStringLiteral("UPDATE spaces SET folder = ?"), {climbing});
    lib.reset();
    lib = std::make_unique<Library>(dir.path());
    lib->open();
    ASSERT_NE(lib->db(), nullptr);
    DiskSync& sync = lib->diskSync();
    ASSERT_TRUE(waitUntil([&] {
        return lib->watcher() && sync.quiet() && FileArrivals::arrivingPaths().isEmpty();
    }));
    EXPECT_TRUE(lib->nodes().isEmpty());
    EXPECT_EQ(readFile(outside.path() + QStringLiteral("/theirs.txt")), "theirs");
}

} // namespace
} // namespace corbelia::test
