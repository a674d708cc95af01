/*
 * Checks what opening a library does to an older database and its thumbnails, and tests a few of
 * the helpers involved by themselves. Most tests write the old tables by hand with a chosen
 * user_version, open a Library on that root, wait for the upkeep pass and then read rows and files
 * back. The version decides which upgrades run, while the thumbnail passes are held to one run by
 * flags in Defaults whose keys contain the root path. Seeding has to come before the opening, and
 * a library must be reset before its root is opened again. The last two tests need no library:
 * they cover the comment inside a JPEG and the check for blank pictures.
 */
#include "LibraryFixture.h"
#include "support/LibraryStandIns.h"
#include "support/TestSupport.h"

#include "library/PictureStore.h"
#include "library/Upkeep.h"
#include "pages/document/PageServices.h"
#include "platform/Defaults.h"
#include "platform/JPEGComment.h"
#include "search/WorkspaceIndex.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>

namespace corbelia::test {

namespace {

// The tables as an earlier version wrote them: no notes column on links, no
// file identity columns on nodes, and the old search table.
const char* const oldSchema =
    "CREATE TABLE spaces (id TEXT PRIMARY KEY, slug TEXT NOT NULL, name TEXT NOT NULL, mode TEXT NOT NULL DEFAULT "
    "'local', folder TEXT NOT NULL, created_at REAL NOT NULL);"
    "CREATE TABLE nodes (id TEXT PRIMARY KEY, space_id TEXT NOT NULL, parent_id TEXT, kind TEXT NOT NULL, title TEXT "
    "NOT NULL, icon TEXT, color TEXT NOT NULL DEFAULT 'gray', x REAL NOT NULL DEFAULT 0, y REAL NOT NULL DEFAULT 0, "
    "position TEXT NOT NULL, path TEXT, created_at REAL NOT NULL, updated_at REAL NOT NULL, deleted_at REAL, mime TEXT, "
    "byte_size INTEGER, width INTEGER, height INTEGER, url TEXT);"
    "CREATE TABLE pages (node_id TEXT PRIMARY KEY, doc TEXT NOT NULL, updated_at REAL NOT NULL);"
    "CREATE TABLE links (node_id TEXT PRIMARY KEY, url TEXT NOT NULL, final_url TEXT, excerpt TEXT, readable TEXT);"
    "CREATE TABLE node_text (node_id TEXT PRIMARY KEY, source TEXT, text TEXT);"
    "CREATE TABLE forgotten_links (path TEXT PRIMARY KEY);"
    "CREATE TABLE edit_originals (node_id TEXT PRIMARY KEY, path TEXT NOT NULL, bookmark BLOB, file_id INTEGER);"
    "CREATE TABLE fan_members (node_id TEXT PRIMARY KEY, fan_id TEXT NOT NULL, position INTEGER NOT NULL);"
    "CREATE TABLE search_body (node_id TEXT PRIMARY KEY, body TEXT);";

// As plain text this document is "first\nsecond". The tests expect that as the page's text and as
// a link's notes, and two lines in the kept excerpt.
const char* const twoParagraphs =
    R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"first"}]},)"
    R"({"type":"paragraph","content":[{"type":"text","text":"second"}]}]})";

// Every row lands at the top level of space s1, with the same position and times, as no test here
// looks at those. Mind the order of the values: they follow the columns of the statement, where
// deleted_at comes before mime, while the parameters have mime first.
void node(SQLite& db, const QString& id, const char* kind, const QString& title, const std::optional<QString>& path,
          const std::optional<QString>& mime = std::nullopt, const std::optional<double>& deletedAt = std::nullopt)
{
    db.run(QStringLiteral("INSERT INTO nodes (id, space_id, kind, title, position, path, created_at, updated_at, "
                          "deleted_at, mime) VALUES (?, 's1', ?, ?, 'a0', ?, 1, 1, ?, ?)"),
           {id, kind, title, path, deletedAt, mime});
}

// An old library with one of each thing the upgrades and repairs look at.
void writeOldLibrary(const QString& root, int version)
{
    // ASSERT needs a function that returns void, and it leaves just this helper: the calling test
    // goes on after a failure here.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/.corbelia")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/My Space")));
    // The connection closes when the function returns, before a test opens the library on the same
    // file.
    SQLite db(root + QStringLiteral("/.corbelia/library.sqlite"));
    db.exec(QString::fromLatin1(oldSchema));
    db.run(QStringLiteral("INSERT INTO spaces VALUES ('s1', 'personal', 'My Space', 'local', 'My Space', 1)"));
    // Rows alone are written, no files. A test that needs a file on disk makes it itself.
    node(db, QStringLiteral("zip"), "file", QStringLiteral("a.docx"), QStringLiteral("My Space/a.docx"));
    node(db, QStringLiteral("pdf-markers"), "file", QStringLiteral("m.pdf"), QStringLiteral("My Space/m.pdf"));
    node(db, QStringLiteral("pdf-word"), "file", QStringLiteral("w.pdf"), QStringLiteral("My Space/w.pdf"));
    node(db, QStringLiteral("pdf-long"), "file", QStringLiteral("l.pdf"), QStringLiteral("My Space/l.pdf"));
    node(db, QStringLiteral("photo"), "file", QStringLiteral("p.jpg"), QStringLiteral("My Space/p.jpg"),
         QStringLiteral("image/jpeg"));
    node(db, QStringLiteral("page"), "page", QStringLiteral("Plan"), std::nullopt);
    node(db, QStringLiteral("link-empty"), "link", QStringLiteral("Site"), std::nullopt);
    node(db, QStringLiteral("link-set"), "link", QStringLiteral("Other"), std::nullopt);
    // The node_modules folder in the path is what makes this file a vendored one.
    node(db, QStringLiteral("vendored"), "file", QStringLiteral("x.js"), QStringLiteral("My Space/app/node_modules/x.js"));
    // Two edit copies, to be matched by name with the forgotten links added further down.
    // Budget.xlsx occurs there once, so its original is known; Notes.txt occurs under a and under
    // b, so it stays open which one is meant.
    node(db, QStringLiteral("copy-one"), "file", QStringLiteral("Budget.xlsx"),
         QStringLiteral(".corbelia/edits/copy-one/Budget.xlsx"));
    node(db, QStringLiteral("copy-two"), "file", QStringLiteral("Notes.txt"),
         QStringLiteral(".corbelia/edits/copy-two/Notes.txt"));
    // Names that start with "~$" are those of Office lock files. One lies in the space and has to
    // go, the other is already in the Trash and has to stay.
    node(db, QStringLiteral("lock"), "file", QStringLiteral("~$port.docx"), QStringLiteral("My Space/~$port.docx"));
    node(db, QStringLiteral("lock-trashed"), "file", QStringLiteral("~$old.docx"),
         QStringLiteral(".corbelia/Trash/lock-trashed/~$old.docx"), std::nullopt, 5.0);
    // Gives the lock file a row in a second table, to see that removing the node takes this one
    // along.
    db.run(QStringLiteral("INSERT INTO fan_members VALUES ('lock', 'f1', 0)"));

    const auto text = [&](const char* id, const char* source, const QString& body) {
        db.run(QStringLiteral("INSERT INTO node_text VALUES (?, ?, ?)"), {id, source, body});
    };
    text("zip", "text", QStringLiteral("PK\u0003\u0004rest"));
    // Page markers with no word between them count as junk. The next PDF has one word and is kept.
    text("pdf-markers", "pdf", QStringLiteral("[page 1]\n[page 2]\n"));
    text("pdf-word", "pdf", QStringLiteral("[page 1]\nword\n[page 2]"));
    // No words here either, but at 20,008 characters the text is too long to be dropped as junk:
    // the first upgrade keeps it.
    text("pdf-long", "pdf", QStringLiteral("[page 1]") + QString(20000, u' '));
    text("photo", "ocr", QStringLiteral("recognised"));
    text("page", "page", QStringLiteral("outdated text"));
    text("vendored", "text", QStringLiteral("module.exports"));
    // The time 42.5 comes back as the stamp of the kept excerpt, so its fraction must survive the
    // way through the library.
    db.run(QStringLiteral("INSERT INTO pages VALUES ('page', ?, 42.5)"), {QString::fromLatin1(twoParagraphs)});
    // Both links have their notes in a page document. link-set matters from version 1 on, where
    // its own notes differ from that document.
    db.run(QStringLiteral("INSERT INTO pages VALUES ('link-empty', ?, 7)"), {QString::fromLatin1(twoParagraphs)});
    db.run(QStringLiteral("INSERT INTO pages VALUES ('link-set', ?, 7)"), {QString::fromLatin1(twoParagraphs)});
    db.run(QStringLiteral("INSERT INTO links VALUES ('link-empty', 'https://a.org', NULL, 'excerpt', NULL)"));
    db.run(QStringLiteral("INSERT INTO links VALUES ('link-set', 'https://b.org', NULL, NULL, NULL)"));
    db.run(QStringLiteral("INSERT INTO forgotten_links VALUES ('/home/me/Budget.xlsx')"));
    db.run(QStringLiteral("INSERT INTO forgotten_links VALUES ('/home/me/a/Notes.txt')"));
    db.run(QStringLiteral("INSERT INTO forgotten_links VALUES ('/home/me/b/Notes.txt')"));
    db.run(QStringLiteral("INSERT INTO search_body VALUES ('page', 'old')"));
    db.exec(QStringLiteral("PRAGMA user_version = ") + QString::number(version));
    if (version >= 1) {
        // What the first upgrade did once: the notes column and a set link's notes.
        db.exec(QStringLiteral("ALTER TABLE links ADD COLUMN notes TEXT"));
        // "mine" differs from the text of the link's page document, so a second run of the first
        // upgrade that replaced it would be seen.
        db.run(QStringLiteral("UPDATE links SET notes = 'mine' WHERE node_id = 'link-set'"));
    }
}

// Nothing is opened in SetUp, so a test can first write the database and thumbnails it wants the
// library to find.
class LibraryUpkeepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Both calls run again for each test, possibly in the same process, so registering has to
        // bear being repeated.
        WorkspaceIndex::registerWithLibrary();
        PageServices::registerWithLibrary();
        root = dir.path() + QStringLiteral("/Old");
    }

    // Opens whatever root names at the moment. The new Library is built before the assignment
    // destroys the old one, so a test that opens a root again calls library.reset() first;
    // otherwise two would hold it for a while. The wait relies on the node "page", which
    // writeOldLibrary adds, so a root seeded without it would run into the time limit.
    void openAndWait()
    {
        library = std::make_unique<Library>(root);
        library->open();
        ASSERT_TRUE(library->db()) << library->loadError().value_or(QString()).toStdString();
        // The pass ends by keeping the excerpt of the one live page.
        ASSERT_TRUE(waitUntil([&] { return library->keptExcerpts().contains(QStringLiteral("page")); },
                              std::chrono::seconds(20)));
    }

    // Reads the first column of the first row as text, so counts are compared with strings such as
    // "0". No row and a NULL both give nullopt; queries that must tell them apart use coalesce
    // with 'NULL'.
    std::optional<QString> value(const QString& sql)
    {
        auto rows = library->db()->query<std::optional<QString>>(sql, {},
                                                                 [](SQLite::Statement& s) { return s.text(0); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    }
    // Joins source and text, as in "page:outdated text". A row without text reads "none:NULL", and
    // nullopt means that there is no row. The id goes into the SQL as it is, so it must not
    // contain a quote.
    std::optional<QString> textOf(const char* id)
    {
        return value(QStringLiteral("SELECT source || ':' || coalesce(text, 'NULL') FROM node_text WHERE node_id = '") +
                     QString::fromLatin1(id) + u'\'');
    }

    // Members are destroyed in reverse order: the library closes its database before the directory
    // holding it is removed. Keep dir above library.
    QTemporaryDir dir;
    QString root;
    std::unique_ptr<Library> library;
};

} // namespace

TEST_F(LibraryUpkeepTest, VersionZeroUpgradesTwiceAndRepairs)
{
    writeOldLibrary(root, 0);
    openAndWait();
    EXPECT_EQ(value(QStringLiteral("PRAGMA user_version")), QStringLiteral("2"));
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'search_body'")), QStringLiteral("0"));

    // First upgrade: junk texts gone, real ones kept, page texts rewritten.
    EXPECT_EQ(textOf("zip"), std::nullopt);
    // These are the cases seeded above: markers alone are dropped, one word is enough to stay, and
    // so is great length.
    EXPECT_EQ(textOf("pdf-markers"), std::nullopt);
    EXPECT_EQ(textOf("pdf-word"), QStringLiteral("pdf:[page 1]\nword\n[page 2]"));
    EXPECT_TRUE(textOf("pdf-long"));
    EXPECT_EQ(textOf("photo"), std::nullopt);
    // The stored "outdated text" is replaced by the words of the page document.
    EXPECT_EQ(textOf("page"), QStringLiteral("page:first\nsecond"));
    // Link notes moved out of page documents; the link text follows them.
    EXPECT_EQ(value(QStringLiteral("SELECT notes FROM links WHERE node_id = 'link-empty'")),
              QStringLiteral("first\nsecond"));
    // The link's text is its notes followed by its excerpt, so it can be right only if the notes
    // were filled in first.
    EXPECT_EQ(textOf("link-empty"), QStringLiteral("link:first\nsecond\nexcerpt"));
    // The page document is still there: the notes were copied from it.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM pages WHERE node_id = 'link-empty'")), QStringLiteral("1"));

    // Second upgrade: the words of vendored files are dropped.
    EXPECT_EQ(textOf("vendored"), QStringLiteral("none:NULL"));

    // Edit copies get an original only from exactly one forgotten link.
    EXPECT_EQ(value(QStringLiteral("SELECT path || '|' || coalesce(bookmark, 'NULL') FROM edit_originals WHERE "
                                   "node_id = 'copy-one'")),
              QStringLiteral("/home/me/Budget.xlsx|NULL"));
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM edit_originals WHERE node_id = 'copy-two'")),
              QStringLiteral("0"));

    // Office lock files outside the Trash are gone from the database and memory.
    EXPECT_FALSE(library->node(QStringLiteral("lock")));
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM nodes WHERE id = 'lock'")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM fan_members")), QStringLiteral("0"));
    // The same kind of name, but trashed: the repair leaves it to the Trash.
    EXPECT_TRUE(library->node(QStringLiteral("lock-trashed")));

    // The excerpt read by the pass matched the loaded stamp.
    EXPECT_EQ(library->keptExcerpts().value(QStringLiteral("page")).stamp, 42.5);
    // One line for each paragraph of the document.
    EXPECT_EQ(library->keptExcerpts().value(QStringLiteral("page")).lines.size(), 2);
}

TEST_F(LibraryUpkeepTest, VersionOneRunsOnlyTheSecondUpgrade)
{
    writeOldLibrary(root, 1);
    openAndWait();
    EXPECT_EQ(value(QStringLiteral("PRAGMA user_version")), QStringLiteral("2"));
    // Texts that the first upgrade would have dropped are still there, which shows that it did not
    // run. The same goes for the old search table below.
    EXPECT_EQ(textOf("zip"), QStringLiteral("text:PK\u0003\u0004rest"));
    EXPECT_EQ(textOf("pdf-markers"), QStringLiteral("pdf:[page 1]\n[page 2]\n"));
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'search_body'")), QStringLiteral("1"));
    // The page back-fill never replaces an existing row, even an outdated one.
    EXPECT_EQ(textOf("page"), QStringLiteral("page:outdated text"));
    // Notes from the earlier upgrade are kept, and link-empty gets none although its page document
    // has text: that copying belongs to the first upgrade.
    EXPECT_EQ(value(QStringLiteral("SELECT notes FROM links WHERE node_id = 'link-set'")), QStringLiteral("mine"));
    EXPECT_EQ(value(QStringLiteral("SELECT coalesce(notes, 'NULL') FROM links WHERE node_id = 'link-empty'")),
              QStringLiteral("NULL"));
    EXPECT_EQ(textOf("vendored"), QStringLiteral("none:NULL"));
}

TEST_F(LibraryUpkeepTest, AFailedSecondUpgradeIsTriedAgain)
{
    // Works on a bare database without a Library, to call the upgrade directly and control which
    // tables exist.
    ASSERT_TRUE(QDir().mkpath(root));
    const QString path = root + QStringLiteral("/plain.sqlite");
    {
        SQLite db(path);
        db.exec(QString::fromLatin1(oldSchema));
        db.exec(QStringLiteral("PRAGMA user_version = 1"));
        // No index tables: clearing the texts cannot prepare its statements.
        Upkeep::upgradeToVersion2(db);
        // The version must stay at 1 after a failure. It is the sole record that the upgrade is
        // still due, so raising it too early would mean that it is never tried again.
        EXPECT_EQ(db.query<qint64>(QStringLiteral("PRAGMA user_version"), {},
                                   [](SQLite::Statement& s) { return s.int_(0); })
                      .front(),
                  1);
        // With the index tables in place the very same call succeeds and moves the version to 2.
        WorkspaceIndex::createIndexSchema(db);
        Upkeep::upgradeToVersion2(db);
        EXPECT_EQ(db.query<qint64>(QStringLiteral("PRAGMA user_version"), {},
                                   [](SQLite::Statement& s) { return s.int_(0); })
                      .front(),
                  2);
    }
    // A pass on a database that cannot be opened still ends with nothing to keep.
    EXPECT_TRUE(Upkeep::runUpkeep(dir.path() + QStringLiteral("/missing/none.sqlite")).empty());
}

namespace {

// Encodes in memory. The bytes carry no user comment, so a thumbnail made from them looks like one
// from before the marking until withUserComment adds it.
QByteArray jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.write(image);
    return bytes;
}

// A new QImage has undefined pixels, so it has to be filled before use.
QImage filled(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

TEST_F(LibraryUpkeepTest, OutdatedPDFThumbnailsAreRemadeOnce)
{
    // Starting at version 2 leaves the upgrades out, so what changes in the thumbs folder comes
    // from the thumbnail pass.
    writeOldLibrary(root, 2);
    {
        SQLite db(root + QStringLiteral("/.corbelia/library.sqlite"));
        // Each id is also the name of its PDF, which lets the drawn files be told apart by name.
        // The upper-case extension checks that case does not matter.
        for (const char* id : {"current", "old-size", "blank", "marked", "missing-file"})
            node(db, QString::fromLatin1(id), "file", QString::fromLatin1(id) + QStringLiteral(".PDF"),
                 QStringLiteral("My Space/") + QString::fromLatin1(id) + QStringLiteral(".PDF"));
    }
    const QString thumbs = root + QStringLiteral("/.corbelia/thumbs/");
    ASSERT_TRUE(QDir().mkpath(thumbs));
    // missing-file is left out on purpose. It has a row and a thumbnail but no PDF to draw from,
    // so it must not reach the drawer.
    for (const char* id : {"current", "old-size", "blank", "marked"})
        writeFile(root + QStringLiteral("/My Space/") + QString::fromLatin1(id) + QStringLiteral(".PDF"), "%PDF-1.4");
    // Entirely white, so it would pass for blank; the comment inside marks it as up to date and
    // keeps it from being drawn again.
    const QByteArray current =
        *JPEGComment::withUserComment(jpeg(filled(1040, 1300, Qt::white)), QStringLiteral("Corbelia"));
    writeFile(thumbs + QStringLiteral("current.jpg"), current);
    // The same 1040 by 1300 as the current one, but without the comment, so it has to be remade.
    writeFile(thumbs + QStringLiteral("old-size.jpg"), jpeg(filled(1040, 1300, Qt::darkGray)));
    writeFile(thumbs + QStringLiteral("blank.jpg"), jpeg(filled(300, 200, QColor(250, 250, 250))));
    writeFile(thumbs + QStringLiteral("missing-file.jpg"), jpeg(filled(300, 200, Qt::white)));
    // A .none file stands in place of a thumbnail. The pass removes it but draws nothing for it.
    writeFile(thumbs + QStringLiteral("marked.none"), "");

    // Stands in for the real drawing. It notes the name of each file it is asked for and returns a
    // picture of 120 by 150, a size none of the seeded thumbnails has, so a remade one is easy to
    // recognise.
    struct Drawer : DocumentThumbnails {
        QStringList drawn;
        std::optional<QImage> thumbnail(const QString& file) override
        {
            drawn.push_back(QFileInfo(file).completeBaseName()); // one worker: no lock needed for the test
            return filled(120, 150, Qt::red);
        }
    } drawer;
    const QStringList& drawn = drawer.drawn;
    // Has to be in place before the library opens, as the pass draws through it.
    const ScopedProvider<DocumentThumbnails> drawing(&drawer);
    openAndWait();
    const QString key = QStringLiteral("pdfThumbnails.v1.") + root;
    // openAndWait waits for the excerpt, which says nothing about the thumbnails. The flag for
    // this root is what tells that they are done.
    ASSERT_TRUE(waitUntil([&] { return Defaults::shared().boolean(key); }));
    Provided<DocumentThumbnails>::set(nullptr); // no more drawing into `drawn`

    EXPECT_EQ(drawn, (QStringList{QStringLiteral("blank"), QStringLiteral("old-size")})); // blank ones first
    EXPECT_EQ(readFile(thumbs + QStringLiteral("current.jpg")), current);
    for (const char* id : {"old-size", "blank"}) {
        const QByteArray remade = readFile(thumbs + QString::fromLatin1(id) + QStringLiteral(".jpg"));
        // Remade thumbnails carry the comment, so they can be told from outdated ones later.
        EXPECT_EQ(JPEGComment::userComment(remade), QStringLiteral("Corbelia")) << id;
        EXPECT_EQ(QImage::fromData(remade).size(), QSize(120, 150));
    }
    EXPECT_FALSE(QFileInfo::exists(thumbs + QStringLiteral("marked.none")));
    // No hidden picture may be left beside the finished ones. Names that start with a dot are
    // listed only with QDir::Hidden.
    EXPECT_TRUE(QDir(thumbs).entryList({QStringLiteral(".*.jpg")}, QDir::Hidden | QDir::Files).isEmpty());

    // Once done for this library, a reopening leaves every thumbnail alone.
    writeFile(thumbs + QStringLiteral("old-size.jpg"), jpeg(filled(1040, 1300, Qt::darkGray)));
    const QByteArray before = readFile(thumbs + QStringLiteral("old-size.jpg"));
    library.reset();
    openAndWait();
    EXPECT_EQ(readFile(thumbs + QStringLiteral("old-size.jpg")), before);
}

TEST_F(LibraryUpkeepTest, PresentationThumbnailsAreDroppedOncePerRoot)
{
    // Maps a thumbnail to the marker beside it: "thumbs/deck.jpg" becomes "thumbs/deck.none". The
    // pass needs it to find the marker of deck-marked, which has no picture.
    struct Markers : PicturesOver {
        QString noneMarker(const QString& thumb) override
        {
            return QFileInfo(thumb).path() + u'/' + QFileInfo(thumb).completeBaseName() + QStringLiteral(".none");
        }
    } markers;
    const ScopedProvider<PictureStore> marking(&markers);
    // Writes a library with two presentations and a spreadsheet at the given root and returns its
    // thumbs folder. As it returns a value it cannot use ASSERT, hence EXPECT.
    const auto seed = [&](const QString& at) {
        writeOldLibrary(at, 2);
        SQLite db(at + QStringLiteral("/.corbelia/library.sqlite"));
        // The upper-case extension must count as a presentation too.
        node(db, QStringLiteral("deck"), "file", QStringLiteral("Deck.PPTX"), QStringLiteral("My Space/Deck.PPTX"));
        node(db, QStringLiteral("deck-marked"), "file", QStringLiteral("b.pptx"), QStringLiteral("My Space/b.pptx"));
        node(db, QStringLiteral("sheet"), "file", QStringLiteral("c.xlsx"), QStringLiteral("My Space/c.xlsx"));
        const QString thumbs = at + QStringLiteral("/.corbelia/thumbs/");
        EXPECT_TRUE(QDir().mkpath(thumbs));
        const QByteArray picture = jpeg(filled(1040, 1300, Qt::darkGray)); // the current size: no other pass removes it
        writeFile(thumbs + QStringLiteral("deck.jpg"), picture);
        writeFile(thumbs + QStringLiteral("deck-marked.none"), "");
        writeFile(thumbs + QStringLiteral("sheet.jpg"), picture);
        return thumbs;
    };
    const QString thumbs = seed(root);
    const QString key = QStringLiteral("pptxThumbnails.v1.") + root;
    // The flag lives in Defaults, outside the library. Were it already set for this root, the pass
    // would not run and the wait below would end at once.
    ASSERT_FALSE(Defaults::shared().boolean(key));
    openAndWait();
    ASSERT_TRUE(waitUntil([&] { return Defaults::shared().boolean(key); }));
    EXPECT_FALSE(QFileInfo::exists(thumbs + QStringLiteral("deck.jpg")));
    EXPECT_FALSE(QFileInfo::exists(thumbs + QStringLiteral("deck-marked.none")));
    EXPECT_TRUE(QFileInfo::exists(thumbs + QStringLiteral("sheet.jpg"))); // only presentations
    EXPECT_GT(library->revision(), 0);

    // A second opening of the same root leaves a presentation's new thumbnail alone.
    writeFile(thumbs + QStringLiteral("deck.jpg"), jpeg(filled(1040, 1300, Qt::red)));
    library.reset();
    openAndWait();
    EXPECT_TRUE(QFileInfo::exists(thumbs + QStringLiteral("deck.jpg")));

    // Another root has its own flag and runs the pass once.
    library.reset();
    // openAndWait reads root, so it has to change before the next opening. The key changes with
    // it, and the flag of the first root does not count here.
    root = dir.path() + QStringLiteral("/Other");
    const QString others = seed(root);
    openAndWait();
    ASSERT_TRUE(waitUntil([&] { return Defaults::shared().boolean(QStringLiteral("pptxThumbnails.v1.") + root); }));
    EXPECT_FALSE(QFileInfo::exists(others + QStringLiteral("deck.jpg")));
}

TEST(JPEGCommentTest, WritesAndReadsTheUserComment)
{
    const QByteArray plain = jpeg(filled(8, 8, Qt::blue));
    EXPECT_EQ(JPEGComment::userComment(plain), std::nullopt);
    const std::optional<QByteArray> marked = JPEGComment::withUserComment(plain, QStringLiteral("Corbelia"));
    ASSERT_TRUE(marked);
    EXPECT_EQ(JPEGComment::userComment(*marked), QStringLiteral("Corbelia"));
    EXPECT_FALSE(QImage::fromData(*marked).isNull());
    // A picture that already has a comment is refused rather than given a second one, and bytes
    // that are no JPEG are refused as well. The caller has to be ready for nullopt.
    EXPECT_EQ(JPEGComment::withUserComment(*marked, QStringLiteral("again")), std::nullopt);
    EXPECT_EQ(JPEGComment::withUserComment(QByteArray("not a jpeg"), QStringLiteral("x")), std::nullopt);
    // Truncated and damaged bytes read as having no comment.
    for (qsizetype cut : {3, 10, 30, 60})
        EXPECT_NO_FATAL_FAILURE((void)JPEGComment::userComment(marked->left(cut)));
    // A copy, so that marked keeps its bytes. Two bytes near the start are overwritten, and the
    // result of reading is ignored: the point is that reading copes with them.
    QByteArray damaged = *marked;
    damaged[30] = char(0xFF);
    damaged[31] = char(0xFF);
    EXPECT_NO_FATAL_FAILURE((void)JPEGComment::userComment(damaged));
}

TEST(ThumbnailBlankTest, CountsNearWhitePixels)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/t.jpg");
    // Grey 245 is not pure white but has to count as near enough. Of 400 by 100 pixels, 8 columns
    // are 800 of 40,000, or 2 %; the 40 columns further down are 4,000, or 10 %. The limit lies
    // between the two. JPEG works in blocks of 8 by 8, and both bars end on a block edge, so
    // little dark spills into the light part.
    QImage mostly = filled(400, 100, QColor(245, 245, 245));
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 100; ++y) mostly.setPixel(x, y, qRgb(0, 0, 0)); // 2 % dark: still blank
    writeFile(path, jpeg(mostly));
    EXPECT_TRUE(Upkeep::thumbnailLooksBlank(path));
    QImage half = filled(400, 100, Qt::white);
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 100; ++y) half.setPixel(x, y, qRgb(0, 0, 0)); // 10 % dark
    writeFile(path, jpeg(half));
    EXPECT_FALSE(Upkeep::thumbnailLooksBlank(path));
    // A file that is not there is not blank, so a missing thumbnail is not mistaken for an empty
    // one.
    EXPECT_FALSE(Upkeep::thumbnailLooksBlank(dir.path() + QStringLiteral("/none.jpg")));
}

} // namespace corbelia::test
