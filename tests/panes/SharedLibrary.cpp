/*
 * Gives the tests of one process a single library on a temporary folder, opened by the first
 * SetUp() and emptied by the later ones. empty() clears rows, files and undo steps in an order
 * that keeps background work from bringing them back. TearDown() leaves the library's contents
 * alone, so cleaning up is left to the next SetUp().
 */
#include "SharedLibrary.h"

#include "interface/InterfaceServices.h"
#include "interface/Toasts.h"
#include "library/SQLite.h"
#include "library/Upkeep.h"
#include "pages/document/PageServices.h"
#include "platform/UndoManager.h"

#include <QDir>
#include <QTemporaryDir>

namespace corbelia::test {

namespace {

// Removes what a folder holds and keeps the folder.
void clearFolder(const QString& path)
{
    QDir folder(path);
    for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                       QDir::NoDotAndDotDot)) {
        // A link to a folder is removed as a link; going into it would delete files outside the
        // folder.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

} // namespace

void SharedLibrary::SetUp()
{
    // Static, because the library stays on this folder after the test that opened it has ended.
    static QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(dir.isValid());
    InterfaceServices::registerWithLibrary();
    PageServices::registerWithLibrary();
    static bool opened = false;
    if (opened) {
        empty();
    } else {
        const QString root = folder.path() + QStringLiteral("/Library");
        ASSERT_TRUE(QDir().mkpath(root));
        qputenv("CORBELIA_LIBRARY", root.toUtf8());
        library().open();
        ASSERT_TRUE(library().db()) << library().loadError().value_or(QString()).toStdString();
        // empty() deletes files below root(), so a library on any other folder must stop here,
        // before opened is set.
        ASSERT_EQ(library().root(), root);
        opened = true;
    }
    Upkeep::waitForUpkeep();
    Toasts::shared().resetForTesting();
}

void SharedLibrary::TearDown()
{
    Toasts::shared().resetForTesting();
}

void SharedLibrary::empty()
{
    Library& lib = library();
    ASSERT_TRUE(lib.db());
    // Waits first, since a write still under way could put rows or files back after the deletion.
    Upkeep::waitForUpkeep();
    lib.waitForPageWrites();
    // Every table that holds items or what hangs on them; the space and the
    // settings stay, as a new library has them.
    lib.db()->transaction([&] {
        for (const char* table : {"nodes", "node_text", "pages", "page_history", "links", "link_bookmarks", "fans",
                                  "fan_members", "edit_originals", "forgotten_links", "went_away", "undo_journal"})
            lib.db()->run(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
    });
    // Back to the stored spaces first: a test may have set others in memory
    // only, whose folders are not the library's.
    lib.refresh();
    ASSERT_TRUE(lib.nodes().isEmpty());
    for (const Space& space : lib.spaces())
        if (!space.folder.isEmpty() && !space.folder.contains(u'/') && !space.folder.startsWith(u'.'))
            clearFolder(lib.root() + u'/' + space.folder);
    for (const char* sub : {"thumbs", "shots", "Trash", "pages", "versions", "edits"})
        clearFolder(lib.dataDir() + u'/' + QString::fromLatin1(sub));
    lib.undo().removeAllActions();
}

Node SharedLibrary::add(NodeKind kind, const QString& title, const std::optional<QString>& parent)
{
    const std::optional<Node> made = library().newNode(kind, title, parent, QPointF(0, 0));
    // EXPECT, because ASSERT cannot be used in a function that returns a value; on failure the
    // caller gets an empty Node.
    EXPECT_TRUE(made);
    library().undo().closeEventGroup();
    return made ? *library().node(made->id) : Node{};
}

} // namespace corbelia::test
