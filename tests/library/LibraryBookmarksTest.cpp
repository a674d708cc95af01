/*
 * Checks how bookmarks of linked files are kept in the library's database and how a bookmark finds
 * its file again. The fixture builds nodes by hand and reads the link_bookmarks table back, so
 * storing is judged by the rows it leaves. In the first test the steps build on one another: the
 * outside folder is vouched for before anything is stored, and the later counts rely on the two
 * rows of the first call. The second test needs no library and resolves one bookmark's bytes again
 * after each change on disk.
 */
#include "LibraryFixture.h"
#include "support/TestSupport.h"

#include "library/VouchedPlaces.h"
#include "platform/Bookmark.h"

#include <QDir>
#include <QFile>

namespace corbelia::test {

namespace {

class LibraryBookmarksTest : public LibraryFixture {
protected:
    Node linked(const QString& id, const std::optional<QString>& path)
    {
        Node n;
        n.id = id;
        n.path = path;
        return n;
    }
    std::vector<QByteArray> rows()
    {
        // The order by node_id ties positions to items: rows()[0] belongs to "a" and rows()[1] to
        // "b".
        return library->db()->query<QByteArray>(QStringLiteral("SELECT bookmark FROM link_bookmarks ORDER BY node_id"),
                                                {}, [](SQLite::Statement& s) { return *s.data(0); });
    }
};

} // namespace

TEST_F(LibraryBookmarksTest, StoresOneRowPerBookmarkableItem)
{
    const QString outside = dir.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        ASSERT_TRUE(writeFile(outside + u'/' + QString::fromLatin1(name), "x"));
    // With c.txt removed, "c" has a path without a file, while "d" has no path at all. Neither
    // gets a row, so four nodes leave two.
    ASSERT_TRUE(QFile::remove(outside + QStringLiteral("/c.txt")));
    VouchedPlaces::vouch({outside});
    const QList<Node> nodes = {linked(QStringLiteral("a"), outside + QStringLiteral("/a.txt")),
                               linked(QStringLiteral("b"), outside + QStringLiteral("/b.txt")),
                               linked(QStringLiteral("c"), outside + QStringLiteral("/c.txt")),
                               linked(QStringLiteral("d"), std::nullopt)};
    library->linkSync().storeLinkBookmarks(nodes, *library->db());
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(Bookmark::resolve(rows()[0])->path, outside + QStringLiteral("/a.txt"));

    // Storing again replaces the row; inside a transaction that rolls back, nothing stays.
    ASSERT_TRUE(QFile::rename(outside + QStringLiteral("/b.txt"), outside + QStringLiteral("/moved.txt")));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/b.txt"), "new file"));
    library->linkSync().storeLinkBookmarks({nodes[1]}, *library->db());
    ASSERT_EQ(rows().size(), 2u);
    // The first bookmark of "b" was made for the file now called moved.txt and would come back
    // stale here, so a fresh result shows that the row was replaced.
    EXPECT_FALSE(Bookmark::resolve(rows()[1])->stale);
    try {
        library->db()->transaction([&] {
            // a.txt exists, so "e" would be a third row. The count stays at two only if the store
            // writes inside the caller's transaction.
            library->linkSync().storeLinkBookmarks({linked(QStringLiteral("e"), outside + QStringLiteral("/a.txt"))},
                                        *library->db());
            throw SQLite::Failure(SQLite::Failure::Kind::step, QStringLiteral("later step"));
        });
    } catch (const SQLite::Failure&) {
    }
    EXPECT_EQ(rows().size(), 2u);
}

TEST(BookmarkTest, ResolvesByPathThenByIdentity)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/docs");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/deeper")));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/report.txt"), "x"));
    const QByteArray data = *Bookmark::data(folder + QStringLiteral("/report.txt"));
    EXPECT_EQ(Bookmark::resolve(data)->path, folder + QStringLiteral("/report.txt"));

    // Moved within its folder tree: found again by identity.
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/report.txt"), folder + QStringLiteral("/deeper/renamed.txt")));
    const auto moved = Bookmark::resolve(data);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->path, folder + QStringLiteral("/deeper/renamed.txt"));
    EXPECT_TRUE(moved->stale);

    // Another file at the path wins, marked stale; a file gone for good is none.
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/report.txt"), "replaced"));
    EXPECT_EQ(Bookmark::resolve(data)->path, folder + QStringLiteral("/report.txt"));
    EXPECT_TRUE(Bookmark::resolve(data)->stale);
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/report.txt")));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/deeper/renamed.txt")));
    EXPECT_FALSE(Bookmark::resolve(data));

    EXPECT_FALSE(Bookmark::data(QStringLiteral("relative/path")));
    EXPECT_FALSE(Bookmark::data(folder + QStringLiteral("/none")));
    EXPECT_FALSE(Bookmark::read(QByteArray("garbage")));
    // Bytes cut short give no result, just as unreadable ones do.
    EXPECT_FALSE(Bookmark::resolve(data.left(data.size() / 2)));
}

} // namespace corbelia::test
