/*
 * Runs the importer on an export and its uploads, then checks the counts it returns, the rows of
 * the SQLite database it wrote and the files on disk. The fixture points an Importer at a root
 * inside a temporary folder, and tests swap the export, the uploads or the root before they call
 * run(). A root that already holds a library is refused, so a second successful run in one test
 * needs a fresh root or one whose earlier run did not complete. Two tests start the built program
 * as a child process instead and hand it the root through its environment. Dates and command-line
 * arguments are checked without the fixture.
 */
#include "support/TestSupport.h"
#include "support/SourcePlaces.h"

#include "library/Importer.h"
#include "library/Library.h"
#include "library/Upkeep.h"
#include "library/SQLite.h"
#include "platform/FileClone.h"
#include "search/WorkspaceIndex.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corbelia::test {

namespace {

const QString fixture = test::sourcePath(u"tests/library/fixtures/import");
// Writes n as twelve hexadecimal digits padded with zeros, so id(11) ends in 00000000000b and
// id(300) in 00000000012c. Distinct numbers give distinct ids, which lets the tests name nodes by
// number.
QString id(int n)
{
    return QStringLiteral("6f1a0c4e-0000-4000-8000-%1").arg(n, 12, 16, QChar(u'0'));
}

// `root` is only a path at first: nothing creates the folder before a test or the import does. The
// importer has its own copy of the path, so a test that changes `importer.root` leaves `root`, and
// with it value() and column(), on the old place.
class ImporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // unusable folder.
        ASSERT_TRUE(dir.isValid());
        WorkspaceIndex::registerWithLibrary();
        root = dir.path() + QStringLiteral("/Imported");
        importer.exportFile = fixture + QStringLiteral("/export.json");
        importer.uploads = fixture + QStringLiteral("/uploads");
        importer.root = root;
    }

    // Opens the database under `root` anew for each query and closes it on return, so no
    // connection of the test stays open across a run. A query without rows gives no value; the
    // queries that expect a null column turn it into the text 'NULL', which tells it apart from a
    // missing row.
    std::optional<QString> value(const QString& sql)
    {
        SQLite db(root + QStringLiteral("/.corbelia/library.sqlite"));
        auto rows = db.query<std::optional<QString>>(sql, {}, [](SQLite::Statement& s) { return s.text(0); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    }
    // `what` is pasted into the statement as an SQL expression, not just a column name, so one
    // call can join several columns into one text to compare.
    std::optional<QString> column(const char* what, int node)
    {
        return value(QStringLiteral("SELECT ") + QString::fromLatin1(what) + QStringLiteral(" FROM nodes WHERE id = '") +
                     id(node) + u'\'');
    }

    // The real executable, as a person runs it from a terminal, importing
    // into `root`.
    void startImport(QProcess& process, const QString& exportFile, const QString& home)
    {
        // The home and XDG folders lead into the test's own folder, so the child does not use the
        // settings of whoever runs the tests. `root` is read at the time of the call: a test that
        // changes it first sends the next child to the new place. The process is merely started
        // here, and the caller has to wait for it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("CORBELIA_LIBRARY"), root);
        env.insert(QStringLiteral("CORBELIA_BACKGROUND"), QStringLiteral("1"));
        // Qt's offscreen platform needs no display, so this also runs on a machine without one.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(program(), {QStringLiteral("--import"), exportFile, QStringLiteral("--uploads"),
                                  fixture + QStringLiteral("/uploads")});
    }
    static QString program() { return buildDir() + QStringLiteral("/src/app/corbelia"); }

    QTemporaryDir dir;
    QString root;
    Importer importer;
};

} // namespace

TEST_F(ImporterTest, ImportsAnExportWithItsUploads)
{
    // A file already in the way is never taken over by an imported item.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/work 2")));
    // The second space ends up in this existing folder, so item 11 has to step aside to "Taken
    // 2.txt" while this file keeps its bytes.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/work 2/Taken.txt"), "mine"));

    const Importer::Counts c = importer.run();
    // The database is handed over in the library's write-ahead mode (the
    // file header's read and write versions are 2), whatever the import used.
    QFile database(root + QStringLiteral("/.corbelia/library.sqlite"));
    ASSERT_TRUE(database.open(QIODevice::ReadOnly));
    // The raw bytes are read before value() or Library opens the database, so they show the mode
    // the import left and not one set by a later connection. SQLite keeps the write version at
    // offset 18 and the read version at 19; a 1 there would mean a rollback journal.
    const QByteArray header = database.read(20);
    ASSERT_EQ(header.size(), 20);
    EXPECT_EQ(header[18], 2);
    EXPECT_EQ(header[19], 2);
    database.close();
    EXPECT_EQ(c.folders, 1);
    EXPECT_EQ(c.files, 3);
    EXPECT_EQ(c.links, 1);
    EXPECT_EQ(c.pages, 1);
    EXPECT_EQ(c.inTrash, 2);
    EXPECT_EQ(c.thumbnails, 1);
    EXPECT_EQ(c.websitePictures, 1);
    EXPECT_EQ(c.indexedTexts, 3);
    // No attachment, no upload, an unsafe key, an unsafe id: items only. The
    // unsafe key's thumbnail, refused as well, is no item and counts nowhere.
    EXPECT_EQ(c.missing, 4);
    EXPECT_TRUE(c.summary().startsWith(QStringLiteral("1 folders, 3 files, 1 links, 1 pages, 2 in trash, 1 thumbnails, "
                                                      "1 website pictures, 3 indexed texts, 4 missing — ")));
    EXPECT_TRUE(c.summary().endsWith(u's'));

    // Spaces: folders named alike, compared ignoring case.
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(folder || ':' || slug, ',') FROM (SELECT * FROM spaces ORDER BY "
                                   "id)")),
              QStringLiteral("Work:work,work 2:personal"));

    // Files: the extension appended when missing, alike names made free.
    EXPECT_EQ(column("path", 2), QStringLiteral("Work/Projects/Report.txt"));
    // The number goes in front of the extension, and the extension keeps its capitals. Report.txt
    // and Report.TXT would be two names on a case-sensitive disk, yet they count as alike.
    EXPECT_EQ(column("path", 3), QStringLiteral("Work/Projects/Report 2.TXT"));
    EXPECT_EQ(readFile(root + QStringLiteral("/Work/Projects/Report.txt")), QByteArray("quarterly numbers\n"));
    // 18 is the length of "quarterly numbers" with its newline. In SQL one null operand makes the
    // whole joined text null, hence the coalesce around the height.
    EXPECT_EQ(column("mime || '|' || byte_size || '|' || width || '|' || coalesce(height, 'NULL')", 2),
              QStringLiteral("text/plain|18|1|NULL"));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/.corbelia/thumbs/") + id(2) + QStringLiteral(".jpg")));
    EXPECT_EQ(column("path", 11), QStringLiteral("work 2/Taken 2.txt"));
    EXPECT_EQ(readFile(root + QStringLiteral("/work 2/Taken.txt")), QByteArray("mine"));

    // Defaults of a folder element and the numbers that are not numbers.
    EXPECT_EQ(column("color || x || ',' || y || position", 1), QStringLiteral("blue10.0,20.0a1"));
    // The values when the export gives no usable ones: gray, 0.0 and a0.
    EXPECT_EQ(column("color || x || position", 4), QStringLiteral("gray0.0a0"));

    // The Trash: only the root carries deleted_at, its child lies inside it.
    EXPECT_TRUE(column("deleted_at", 7));
    EXPECT_EQ(column("coalesce(deleted_at, 'NULL')", 8), QStringLiteral("NULL"));
    // The folder inside the Trash is named after the deleted root's id, 7, and the child's path
    // runs through it. The child needs no deletion date of its own, because its place already says
    // that it was deleted with its parent.
    EXPECT_EQ(column("path", 8), QStringLiteral(".corbelia/Trash/") + id(7) + QStringLiteral("/Old/old.txt"));
    EXPECT_TRUE(QFileInfo::exists(root + u'/' + *column("path", 8)));

    // Items without a file, and the fallback folder made for them.
    EXPECT_EQ(column("coalesce(path, 'NULL')", 6), QStringLiteral("NULL"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/My Space")).isDir());
    EXPECT_EQ(column("coalesce(path, 'NULL')", 9), QStringLiteral("NULL"));
    EXPECT_EQ(column("coalesce(path, 'NULL')", 10), QStringLiteral("NULL"));
    // The item with the unsafe id is dropped altogether, with no row and no file, while the other
    // missing ones keep a row without a path.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM nodes WHERE id LIKE '%outside%'")), QStringLiteral("0"));
    EXPECT_FALSE(QDir(root).entryList().contains(QStringLiteral("secret.txt")));

    // Pages, links, notes and texts.
    EXPECT_EQ(column("url", 5), QStringLiteral("https://example.com/"));
    EXPECT_EQ(value(QStringLiteral("SELECT notes || '|' || final_url FROM links")),
              QStringLiteral("read later|https://example.com/"));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/.corbelia/shots/") + id(5) + QStringLiteral(".webp")));
    // A link's searchable text is its notes followed by a further line.
    EXPECT_EQ(value(QStringLiteral("SELECT text FROM node_text WHERE node_id = '") + id(5) + u'\''),
              QStringLiteral("read later\nAn example"));
    // The expected text is computed from the stored document, so it holds whatever form the
    // document was saved in. The text that the export carries for this page must not win over it,
    // as the next check shows.
    EXPECT_EQ(value(QStringLiteral("SELECT source || ':' || text FROM node_text WHERE node_id = '") + id(4) + u'\''),
              QStringLiteral("page:") + PageSaving::indexText(*value(QStringLiteral("SELECT doc FROM pages WHERE node_id = '") +
                                                                  id(4) + u'\'')));
    EXPECT_NE(value(QStringLiteral("SELECT text FROM node_text WHERE node_id = '") + id(4) + u'\''),
              QStringLiteral("stale page text"));
    EXPECT_EQ(value(QStringLiteral("SELECT coalesce(source, 'NULL') FROM node_text WHERE node_id = '") + id(3) + u'\''),
              QStringLiteral("NULL"));
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM pages")), QStringLiteral("2"));

    // The result opens as a library.
    Library library(root);
    library.open();
    ASSERT_TRUE(library.db());
    // Waited for before the count, so the nodes are not counted while that work is still running.
    Upkeep::waitForUpkeep();
    // Ids 1 to 11 were all read above, the two in the Trash and the items without a path among
    // them.
    EXPECT_EQ(library.nodes().size(), 11);
}

TEST_F(ImporterTest, APictureCountsOnlyWhenItWasCopied)
{
    if (ranAsUnprivileged()) return; // a file its owner cannot read binds no root
    // The uploads as exported, but the two pictures cannot be read.
    const QString uploads = dir.path() + QStringLiteral("/uploads");
    // A copy is made because the modes are changed next, which must not happen to the fixture in
    // the source tree. A result of 0 means success.
    ASSERT_EQ(FileClone::copyItem(fixture + QStringLiteral("/uploads"), uploads), 0);
    // Mode 0 leaves the files in place but unreadable, so they are found and then fail to copy.
    // That is a different case from an upload that is not there.
    for (const char* picture : {"u1/report-thumb.jpg", "u1/shot.webp"})
        ASSERT_EQ(::chmod(QFile::encodeName(uploads + u'/' + QString::fromLatin1(picture)).constData(), 0), 0);
    importer.uploads = uploads;

    const Importer::Counts c = importer.run();
    EXPECT_EQ(c.thumbnails, 0);
    EXPECT_EQ(c.websitePictures, 0);
    // The items the pictures belong to are still imported and counted as in the full import.
    EXPECT_EQ(c.files, 3);
    EXPECT_EQ(c.links, 1);
    EXPECT_EQ(c.missing, 4) << "a picture that failed to copy is not missing either";
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/.corbelia/thumbs/") + id(2) + QStringLiteral(".jpg")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/.corbelia/shots/") + id(5) + QStringLiteral(".webp")));
}

TEST_F(ImporterTest, FailuresEndTheImport)
{
    // This run succeeds and leaves a library behind, which is what the second one has to stumble
    // over.
    importer.run();
    try {
        importer.run();
        // Reached only when nothing was thrown; without it a second run that succeeds would pass
        // unnoticed.
        ADD_FAILURE() << "a second run into one root must fail";
    } catch (const Importer::Failure& failure) {
        EXPECT_EQ(failure.description(), QStringLiteral("A library already exists at ") + root);
    }

    // Three ways to be no export: JSON that breaks off, valid JSON whose top level is a list and
    // not an object, and no bytes at all.
    const struct {
        const char* name;
        QByteArray bytes;
    } damaged[] = {{"truncated.json", "{\"spaces\": [{\"id\": "}, {"list.json", "[1, 2]"}, {"empty.json", ""}};
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        importer.exportFile = dir.path() + u'/' + QString::fromLatin1(d.name);
        ASSERT_TRUE(writeFile(importer.exportFile, d.bytes));
        // All three cases share this root. The check after each run matters for the next one,
        // since a library left there would make it fail for another reason.
        importer.root = dir.path() + QStringLiteral("/Damaged");
        EXPECT_THROW(importer.run(), Importer::Failure);
        EXPECT_FALSE(QFileInfo::exists(importer.root + QStringLiteral("/.corbelia/library.sqlite")));
    }
    // Never written, so here the reading itself fails and not the parsing.
    importer.exportFile = dir.path() + QStringLiteral("/none.json");
    EXPECT_THROW(importer.run(), Importer::Failure);

    // Wrong types count as missing members; two nodes with one id fail on the key.
    importer.exportFile = dir.path() + QStringLiteral("/twice.json");
    ASSERT_TRUE(writeFile(importer.exportFile,
                          "{\"spaces\": 5, \"nodes\": [{\"id\": \"6f1a0c4e-0000-4000-8000-0000000000aa\", \"space_id\": "
                          "\"s\", \"kind\": \"page\"}, {\"id\": \"6f1a0c4e-0000-4000-8000-0000000000aa\", "
                          "\"space_id\": \"s\", \"kind\": \"page\"}]}"));
    importer.root = dir.path() + QStringLiteral("/Twice");
    EXPECT_THROW(importer.run(), Importer::Failure);
    // Nothing half-written stays in the way of the next run.
    EXPECT_FALSE(QFileInfo::exists(importer.root + QStringLiteral("/.corbelia/library.sqlite")));
    ASSERT_TRUE(writeFile(importer.exportFile, "{\"nodes\": [{\"id\": \"6f1a0c4e-0000-4000-8000-0000000000aa\", "
                                               "\"space_id\": \"s\", \"kind\": \"page\"}]}"));
    // Goes into the same root where the run before failed, so success shows that nothing of it
    // blocks the way. The page counts although its space is listed nowhere in the export.
    EXPECT_EQ(importer.run().pages, 1);
}

TEST_F(ImporterTest, WritesNothingThroughLinksAlreadyInTheRoot)
{
    // Each place the import writes into, replaced by a link to a folder
    // outside the root (or, for the database, by a dangling link there).
    const struct {
        const char* name;
        // Has to hold the link's parent folder, because QFile::link does not create it. An empty
        // text makes just the root.
        const char* real; // folders made before the link, relative to the root
        const char* link; // relative to the root
        bool toFolder;    // the link leads to an existing folder, else to nothing
    } cases[] = {
        {"the data folder", "", ".corbelia", true},
        {"the thumbnails", ".corbelia", ".corbelia/thumbs", true},
        {"the Trash", ".corbelia", ".corbelia/Trash", true},
        {"the database", ".corbelia", ".corbelia/library.sqlite", false},
        {"a space folder", "", "Work", true},
        {"a folder in a space", "Work", "Work/Projects", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new place for each case, so a link from one cannot make the next one fail.
        QTemporaryDir place;
        ASSERT_TRUE(place.isValid());
        const QString outside = place.path() + QStringLiteral("/outside");
        ASSERT_TRUE(QDir().mkpath(outside));
        // Somebody's journal beside the link's target: no failed run may take it.
        ASSERT_TRUE(writeFile(outside + QStringLiteral("/library.sqlite-wal"), "theirs"));
        importer.root = place.path() + QStringLiteral("/Imported");
        ASSERT_TRUE(QDir().mkpath(importer.root + u'/' + QString::fromLatin1(c.real)));
        const QString link = importer.root + u'/' + QString::fromLatin1(c.link);
        // For the database case nothing is created at the target. Should the import write through
        // the link, the file would appear there and show in the listing below.
        const QString target = c.toFolder ? outside : outside + QStringLiteral("/library.sqlite");
        ASSERT_TRUE(QFile::link(target, link));

        EXPECT_THROW(importer.run(), Importer::Failure);
        // Hidden and System are included so that dot files and broken links would show up too. The
        // list must hold the journal and nothing else.
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("library.sqlite-wal")});
        // The link must survive as a link: the run may neither remove it nor put a folder in its
        // place.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }

    // A journal left in a real data folder is not the run's to reuse or remove.
    importer.root = dir.path() + QStringLiteral("/Journal");
    ASSERT_TRUE(QDir().mkpath(importer.root + QStringLiteral("/.corbelia")));
    const QString journal = importer.root + QStringLiteral("/.corbelia/library.sqlite-wal");
    ASSERT_TRUE(writeFile(journal, "theirs"));
    try {
        importer.run();
        ADD_FAILURE() << "a journal in the way must end the run";
    } catch (const Importer::Failure& failure) {
        // The message is the same as for a finished library, though only a journal lies there: its
        // presence alone is enough to refuse the root.
        EXPECT_EQ(failure.description(), QStringLiteral("A library already exists at ") + importer.root);
    }
    EXPECT_EQ(readFile(journal), QByteArray("theirs"));
    // The refusal comes before anything is written under the library's name.
    EXPECT_FALSE(QFileInfo::exists(importer.root + QStringLiteral("/.corbelia/library.sqlite")));
}

TEST_F(ImporterTest, DeepChainsAndCyclesOfParents)
{
    // Node n's parent is n - 1 in a chain and n + 1 round a cycle; the
    // deepest comes first, so no parent is known before its children.
    enum Shape { Chain, Cycle };
    // Lists the nodes from the highest number down. With three items a chain gives 2 under 1, 1
    // under 0, and 0 without a parent; a cycle gives 2 under 0, 1 under 2, and 0 under 1.
    // `deleted` marks one node by its number, and -1 matches none.
    const auto exportOf = [](Shape shape, int items, int deleted, const char* kind) {
        QByteArray out = "{\"spaces\": [{\"id\": \"s\", \"name\": \"Work\"}], \"nodes\": [";
        for (int i = items - 1; i >= 0; --i) {
            out += "{\"id\": \"" + id(i).toLatin1() + "\", \"space_id\": \"s\", \"kind\": \"" + kind +
                   "\", \"title\": \"N" + QByteArray::number(i) + '"';
            if (shape == Chain && i > 0) out += ", \"parent_node_id\": \"" + id(i - 1).toLatin1() + '"';
            // The remainder closes the ring: the last node gets node 0 as its parent, and in a
            // cycle of one, (0 + 1) % 1 is 0, so the node is its own parent.
            if (shape == Cycle) out += ", \"parent_node_id\": \"" + id((i + 1) % items).toLatin1() + '"';
            if (i == deleted) out += ", \"deleted_at\": \"2024-03-01T10:00:00Z\"";
            out += i > 0 ? "}, " : "}";
        }
        return out + "]}";
    };
    const struct {
        const char* name;
        Shape shape;
        int items;
        int deleted; // the one deleted node, or -1
        // A page counts in one of the two, never in both, so they add up to `items` in each case.
        // One deleted node takes along everything below it: all 300 under a deleted top, and all
        // 300 in a cycle, where following the parents from any node comes to number 150.
        int pages, inTrash;
    } cases[] = {
        {"a chain far deeper than any walk", Chain, 3000, -1, 3000, 0},
        {"a chain under a deleted top", Chain, 300, 0, 0, 300},
        {"a cycle", Cycle, 3000, -1, 3000, 0},
        {"a cycle with a deleted node", Cycle, 300, 150, 0, 300},
        {"a cycle of one", Cycle, 1, -1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        importer.exportFile = dir.path() + QStringLiteral("/shape.json");
        ASSERT_TRUE(writeFile(importer.exportFile, exportOf(c.shape, c.items, c.deleted, "page")));
        // The case's name serves as the folder name, so each run gets a root without a library.
        importer.root = dir.path() + u'/' + QString::fromLatin1(c.name);
        const Importer::Counts counts = importer.run();
        EXPECT_EQ(counts.pages, c.pages);
        EXPECT_EQ(counts.inTrash, c.inTrash);
    }

    // Folders listed deepest first still nest: each parent is made first.
    importer.exportFile = dir.path() + QStringLiteral("/folders.json");
    ASSERT_TRUE(writeFile(importer.exportFile, exportOf(Chain, 5, -1, "folder")));
    importer.root = dir.path() + QStringLiteral("/Folders");
    EXPECT_EQ(importer.run().folders, 5);
    // N4 comes first in the export and N0 last, yet the path runs from N0 down. If folders were
    // made in the order listed, N4 would have no parent folder to go into.
    EXPECT_TRUE(QFileInfo(importer.root + QStringLiteral("/Work/N0/N1/N2/N3/N4")).isDir());
}

TEST(ImporterDates, InternetDateTimes)
{
    // Dates become seconds since the start of 1970 in UTC, with the fraction kept.
    EXPECT_EQ(Importer::date(QJsonValue(QStringLiteral("1970-01-01T00:00:10Z"))), 10.0);
    EXPECT_EQ(Importer::date(QJsonValue(QStringLiteral("1970-01-01T00:00:10.500Z"))), 10.5);
    // One o'clock at an offset of +01:00 is midnight UTC, hence 0.0. That is a real date and
    // differs from having no value.
    EXPECT_EQ(Importer::date(QJsonValue(QStringLiteral("1970-01-01T01:00:00+01:00"))), 0.0);
    // A day without a time is no date here, and neither is a JSON number, as the next line checks.
    EXPECT_EQ(Importer::date(QJsonValue(QStringLiteral("1970-01-01"))), std::nullopt);
    EXPECT_EQ(Importer::date(QJsonValue(12)), std::nullopt);
}

TEST(ImporterCommandLine, ArgumentsAndTildes)
{
    // Without an export there is nothing to import, whether `--import` lacks its value, as here,
    // or is absent, as in the next check.
    EXPECT_FALSE(Importer::fromArguments({QStringLiteral("corbelia"), QStringLiteral("--import")}, QStringLiteral("/r")));
    EXPECT_FALSE(Importer::fromArguments({QStringLiteral("corbelia"), QStringLiteral("--uploads"), QStringLiteral("/u")},
                                         QStringLiteral("/r")));
    // `--uploads` stands last without a value, which is no error: the uploads fall back to a
    // folder in the home folder. The root comes from the second parameter and not from the
    // arguments.
    const auto a = Importer::fromArguments(
        {QStringLiteral("corbelia"), QStringLiteral("--import"), QStringLiteral("~/e.json"), QStringLiteral("--uploads")},
        QStringLiteral("/r"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->exportFile, QDir::homePath() + QStringLiteral("/e.json"));
    EXPECT_EQ(a->uploads, QDir::homePath() + QStringLiteral("/corbelia-web/uploads"));
    EXPECT_EQ(a->root, QStringLiteral("/r"));
}

// The real executable, as a person runs it from a terminal.
TEST_F(ImporterTest, TheCommandLineImportsAndReports)
{
    // Stops with the expected path in the message, since the runs below mean nothing when the
    // program has not been built.
    ASSERT_TRUE(QFileInfo(program()).isExecutable()) << program().toStdString();
    const QString home = dir.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    // Starts the program, waits up to a minute and returns the exit code with both outputs. EXPECT
    // is used because GoogleTest's ASSERT macros return without a value, which a lambda with a
    // result does not allow.
    const auto runImport = [&](const QString& exportFile) {
        QProcess process;
        startImport(process, exportFile, home);
        EXPECT_TRUE(process.waitForFinished(60000));
        return std::make_tuple(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                               QString::fromUtf8(process.readAllStandardError()));
    };

    const auto [status, out, err] = runImport(fixture + QStringLiteral("/export.json"));
    EXPECT_EQ(status, 0) << err.toStdString();
    EXPECT_TRUE(out.startsWith(QStringLiteral("Imported into ") + root + QStringLiteral(": 1 folders, 3 files, ")))
        << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Work/Projects/Report.txt")));

    // The same command again, now with the library of the first run in the way. The failure shows
    // in the exit code and on standard error, while standard output stays empty.
    const auto [again, out2, err2] = runImport(fixture + QStringLiteral("/export.json"));
    EXPECT_EQ(again, 1);
    EXPECT_TRUE(out2.isEmpty());
    // Looks for the message anywhere in the text, so other lines on standard error do no harm.
    EXPECT_TRUE(err2.contains(QStringLiteral("Import failed: A library already exists at ") + root + u'\n'))
        << err2.toStdString();

    // startImport() passes `root` on, so this run gets a place without a library and can fail only
    // over the damaged export, not over the one from before.
    root = dir.path() + QStringLiteral("/Fresh");
    const QString damaged = dir.path() + QStringLiteral("/damaged.json");
    ASSERT_TRUE(writeFile(damaged, "{\"nodes\": [ {"));
    const auto [bad, out3, err3] = runImport(damaged);
    EXPECT_EQ(bad, 1);
    EXPECT_TRUE(err3.contains(QStringLiteral("Import failed: "))) << err3.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/.corbelia/library.sqlite")));
}

// The database appears under its own name only whole: a run killed while it
// writes leaves no library for the application to open, and the next run
// clears what the killed one left and imports everything.
TEST_F(ImporterTest, AKilledRunLeavesNoHalfWrittenLibrary)
{
    // A large number, so that the writing lasts long enough for the loop below to catch it under
    // way.
    constexpr int pages = 30000;
    QByteArray json = "{\"nodes\": [";
    for (int n = 0; n < pages; ++n) {
        if (n) json += ',';
        json += "{\"id\": \"" + id(n).toLatin1() + "\", \"space_id\": \"s\", \"kind\": \"page\", \"title\": \"Page "
                + QByteArray::number(n) + "\"}";
    }
    json += "]}";
    const QString exportFile = dir.path() + QStringLiteral("/many.json");
    ASSERT_TRUE(writeFile(exportFile, json));
    const QString home = dir.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    const QString database = root + QStringLiteral("/.corbelia/library.sqlite");

    QProcess process;
    startImport(process, exportFile, home);
    ASSERT_TRUE(process.waitForStarted(30000));
    // Killed as soon as the write has begun. Whenever the kill lands, the
    // library's database is either not there or whole.
    QElapsedTimer deadline;
    deadline.start();
    // Ends when the child exits by itself, when a minute has passed, or when one of the two files
    // is seen. The final name is checked as well because the import may finish between two looks,
    // and the .importing file is then gone.
    while (process.state() == QProcess::Running && deadline.elapsed() < 60000) {
        if (QFileInfo::exists(database + QStringLiteral(".importing")) || QFileInfo::exists(database)) {
            // On Unix this sends SIGKILL, which a process cannot catch, so the child gets no
            // chance to tidy up after itself.
            process.kill();
            break;
        }
        // Does two jobs: it pauses for up to a millisecond, and it lets QProcess notice that the
        // child has ended. No event loop runs here, so state() would otherwise keep saying
        // Running.
        process.waitForFinished(1);
    }
    // The files are looked at only once the child is gone, so nothing can still change them.
    ASSERT_TRUE(process.waitForFinished(60000));
    // The kill came too late and the import was complete. All 30000 rows must then be there, and
    // the test ends, because the next run would be refused over the finished library.
    if (QFileInfo::exists(database)) {
        try {
            EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM nodes")), QString::number(pages));
        } catch (const SQLite::Failure& failure) {
            ADD_FAILURE() << "a torn database: " << failure.description().toStdString();
        }
        return;
    }
    // A journal under the library's own name would make the next run refuse the root, as a journal
    // in the data folder does in the test of links.
    EXPECT_FALSE(QFileInfo::exists(database + QStringLiteral("-wal")));

    importer.exportFile = exportFile;
    // Runs in this process on the root the killed child was using, with whatever it left there.
    EXPECT_EQ(importer.run().pages, pages);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM nodes")), QString::number(pages));
    // The temporary database and the names SQLite derives from it for its rollback journal,
    // write-ahead log and shared memory. None may remain, whether it came from the killed run or
    // from this one.
    for (const char* side : {".importing", ".importing-journal", ".importing-wal", ".importing-shm"})
        EXPECT_FALSE(QFileInfo::exists(database + QString::fromLatin1(side))) << side;
}

} // namespace corbelia::test
