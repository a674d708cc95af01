#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <gtest/gtest.h>
#include <map>

using namespace corbelia;

namespace {

struct Row {
    std::optional<QString> parent;
    QString kind;
    QString title;
    std::optional<QString> path;
    bool trashed = false;
    QString color;
    double x = 0;
    std::optional<QString> icon;
};

std::map<QString, Row> readNodes(const QString& database)
{
    SQLite db(database);
    std::map<QString, Row> rows;
    db.query<int>(QStringLiteral("SELECT id, parent_id, kind, title, path, deleted_at, color, x, icon FROM nodes"), {},
                  [&](SQLite::Statement& s) {
                      rows[s.string(0)] = Row{s.text(1), s.string(2), s.string(3), s.text(4), !s.isNull(5),
                                              s.string(6), s.double_(7), s.text(8)};
                      return 0;
                  });
    return rows;
}

TEST(DriverLibrary, LibLinesMakeRenameMoveTrashRestoreAndUndoThroughTheLibrary)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start());
    const QString space = app.libraryRoot() + QStringLiteral("/My Space");
    const QString folder = app.ask(QStringLiteral("lib folder top Projects"), QStringLiteral("TestDriver lib folder: "));
    const QString archive = app.ask(QStringLiteral("lib folder top Archive"), QStringLiteral("TestDriver lib folder: "));
    const QString page = app.ask(QStringLiteral("lib page top Notes for today"), QStringLiteral("TestDriver lib page: "));
    ASSERT_NE(folder, QStringLiteral("-")) << app.output().toStdString();
    ASSERT_NE(page, QStringLiteral("-"));
    EXPECT_TRUE(QFileInfo(space + QStringLiteral("/Projects")).isDir());
    EXPECT_EQ(readNodes(app.databasePath())[page].title, QStringLiteral("Notes for today"));

    const auto list = [](const QString& id) { return QStringLiteral("[\"") + id + QStringLiteral("\"]"); };
    const QString rename = QStringLiteral("TestDriver lib rename: ");
    EXPECT_EQ(app.ask(QStringLiteral("lib rename ") + page + QStringLiteral(" Plan  for today"), rename), u"true");
    EXPECT_EQ(app.ask(QStringLiteral("lib move ") + page + u' ' + folder, QStringLiteral("TestDriver lib move: ")),
              list(page));
    EXPECT_EQ(app.ask(QStringLiteral("lib rename ") + folder + QStringLiteral(" Work"), rename), u"true");
    EXPECT_EQ(app.ask(QStringLiteral("lib move ") + folder + u' ' + archive, QStringLiteral("TestDriver lib move: ")),
              list(folder));
    EXPECT_EQ(app.ask(QStringLiteral("lib trash ") + page, QStringLiteral("TestDriver lib trash: ")), list(page));
    EXPECT_TRUE(readNodes(app.databasePath())[page].trashed);
    EXPECT_EQ(app.ask(QStringLiteral("lib restore ") + page, QStringLiteral("TestDriver lib restore: ")), list(page));

    // The archive with the folder inside goes to the Trash; undo and redo take the same step.
    EXPECT_EQ(app.ask(QStringLiteral("lib trash ") + archive, QStringLiteral("TestDriver lib trash: ")), list(archive));
    EXPECT_FALSE(QFileInfo::exists(space + QStringLiteral("/Archive")));
    EXPECT_EQ(app.ask(QStringLiteral("lib undo x"), QStringLiteral("TestDriver lib undo: ")), u"done");
    EXPECT_TRUE(QFileInfo(space + QStringLiteral("/Archive/Work")).isDir());
    EXPECT_EQ(app.ask(QStringLiteral("lib redo x"), QStringLiteral("TestDriver lib redo: ")), u"done");
    EXPECT_TRUE(readNodes(app.databasePath())[archive].trashed);
    EXPECT_EQ(app.ask(QStringLiteral("lib undo x"), QStringLiteral("TestDriver lib undo: ")), u"done");

    // Icons, colours (an unknown colour changes nothing) and positions.
    EXPECT_EQ(app.ask(QStringLiteral("lib icon ") + page + QStringLiteral(" 📌"), QStringLiteral("TestDriver lib icon: ")),
              QStringLiteral("📌"));
    EXPECT_EQ(app.ask(QStringLiteral("lib icon ") + page + QStringLiteral(" -"), QStringLiteral("TestDriver lib icon: ")),
              u"-");
    app.append(QStringLiteral("lib color ") + folder + QStringLiteral(" blue"));
    app.append(QStringLiteral("lib color ") + folder + QStringLiteral(" mauve"));
    app.append(QStringLiteral("lib place ") + page + QStringLiteral(" 100 200"));
    EXPECT_TRUE(app.ask(QStringLiteral("lib place-many 10 ") + page + QStringLiteral(" nobody"),
                    QStringLiteral("TestDriver lib place-many: "))
                    .startsWith(u"1 cards moved in "));
    EXPECT_TRUE(app.ask(QStringLiteral("lib place-quiet 0.5 ") + page, QStringLiteral("TestDriver lib place-many: "))
                    .startsWith(u"1 cards moved in "));
    EXPECT_EQ(readNodes(app.databasePath())[page].x, 110.5);
    // The quiet move left no step: this undo takes back the move by 10 (a
    // card half a point from where the step left it still counts as there).
    EXPECT_EQ(app.ask(QStringLiteral("lib undo x"), QStringLiteral("TestDriver lib undo: ")), u"done");

    // A page deleted for good leaves no row.
    const QString spare = app.ask(QStringLiteral("lib page top Spare"), QStringLiteral("TestDriver lib page: "));
    app.ask(QStringLiteral("lib trash ") + spare, QStringLiteral("TestDriver lib trash: "));
    app.append(QStringLiteral("lib forget ") + spare);
    const QString journal = app.ask(QStringLiteral("lib journal x"), QStringLiteral("TestDriver lib journal: "));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^undo: .* \\|\\| redo: .* \\|\\| history next undo “.*” "
                                                  "\\((true|false)\\) redo “.*” \\((true|false)\\)$"))
                    .match(journal)
                    .hasMatch())
        << journal.toStdString();
    EXPECT_TRUE(journal.contains(QStringLiteral("renamed Notes for today→Plan for today"))) << journal.toStdString();
    app.stop();

    std::map<QString, Row> rows = readNodes(app.databasePath());
    EXPECT_EQ(rows.count(spare), 0u);
    const Row& p = rows[page];
    EXPECT_EQ(p.title, QStringLiteral("Plan for today"));
    EXPECT_EQ(p.parent, folder);
    EXPECT_FALSE(p.trashed);
    EXPECT_EQ(p.icon, std::nullopt);
    EXPECT_EQ(p.x, 100);
    const Row& f = rows[folder];
    EXPECT_EQ(f.title, QStringLiteral("Work"));
    EXPECT_EQ(f.parent, archive);
    EXPECT_EQ(f.color, QStringLiteral("blue"));
    EXPECT_EQ(f.path, QStringLiteral("My Space/Archive/Work"));
    EXPECT_FALSE(rows[archive].trashed);
    EXPECT_TRUE(QFileInfo(space + QStringLiteral("/Archive/Work")).isDir());
    EXPECT_FALSE(QFileInfo::exists(space + QStringLiteral("/Projects")));
    EXPECT_FALSE(QFileInfo::exists(space + QStringLiteral("/Work")));
}

TEST(DriverLibrary, LinkedFilesTheTestPictureAndNotesGoThroughTheLibraryAndItsJournal)
{
    test::AppProcess app;
    QTemporaryDir outside;
    // The library copies in only while it would leave a gibibyte free; on a
    // nearly full machine the copies are refused by design, not by a fault.
    if (QStorageInfo(outside.path()).bytesAvailable() < (qint64(3) << 29))
        GTEST_SKIP() << "less than 1.5 GiB free beside the test library";
    const QString temporary = outside.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    app.setEnvironment(QStringLiteral("TMPDIR"), temporary);
    ASSERT_TRUE(test::writeFile(outside.filePath(QStringLiteral("a.txt")), "alpha"));
    ASSERT_TRUE(test::writeFile(outside.filePath(QStringLiteral("b c.txt")), "beta"));
    ASSERT_TRUE(app.start());
    const QString inbox = app.ask(QStringLiteral("lib folder top Inbox"), QStringLiteral("TestDriver lib folder: "));
    app.append(QStringLiteral("lib link ") + inbox + u' ' + outside.filePath(QStringLiteral("a.txt")) + u'|' +
               outside.filePath(QStringLiteral("b c.txt")));
    const QString added = app.ask(QStringLiteral("lib tmpimage top"), QStringLiteral("TestDriver lib tmpimage: "));
    ASSERT_TRUE(added.startsWith(QStringLiteral("[\""))) << app.output().toStdString();
    const QString picture = added.mid(2, added.size() - 4);

    // The copies arrive on the library's own queue.
    std::map<QString, Row> rows;
    QString textID;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            rows = readNodes(app.databasePath());
            int inInbox = 0;
            for (const auto& [id, row] : rows)
                if (row.parent == inbox && row.kind == u"file") {
                    ++inInbox;
                    if (row.title.startsWith(u'a')) textID = id;
                }
            return inInbox == 2 && rows.count(picture);
        },
        std::chrono::seconds(20)));
    // A stored path is relative to the library root, or absolute for a file kept where it was.
    const auto fileOf = [&](const Row& row) {
        const QString path = row.path.value_or(QString());
        return path.startsWith(u'/') ? path : app.libraryRoot() + u'/' + path;
    };
    EXPECT_EQ(test::readFile(fileOf(rows[textID])), "alpha");
    EXPECT_EQ(rows[picture].parent, std::nullopt);
    const QImage image(fileOf(rows[picture]));
    ASSERT_EQ(image.size(), QSize(64, 64));
    EXPECT_EQ(image.pixelColor(10, 50), QColor(48, 176, 199));
    EXPECT_TRUE(QDir(temporary).entryList({QStringLiteral("Pasted *.png")}, QDir::Files).isEmpty());

    app.append(QStringLiteral("lib notes ") + textID + QStringLiteral(" remember  the alpha"));
    const QString journal = app.ask(QStringLiteral("lib journal x"), QStringLiteral("TestDriver lib journal: "));
    EXPECT_TRUE(journal.contains(QStringLiteral("“Edit Notes”"))) << journal.toStdString();
    EXPECT_TRUE(journal.contains(QStringLiteral("“Add Files”"))) << journal.toStdString();

}

// A file dropped on a linked folder's card is kept in that card's own folder
// inside the data folder, never written into the folder that is only linked;
// deleting the card for good takes that folder with it and leaves the linked
// folder where it was.
TEST(DriverLibrary, AFileDroppedOnALinkedFolderIsKeptInItsDropFolderUntilTheFolderGoesForGood)
{
    test::AppProcess app;
    QTemporaryDir outside;
    const QString temporary = outside.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    app.setEnvironment(QStringLiteral("TMPDIR"), temporary);
    const QString music = QDir::cleanPath(outside.filePath(QStringLiteral("Music")));
    ASSERT_TRUE(QDir().mkpath(music));
    ASSERT_TRUE(test::writeFile(music + QStringLiteral("/song.txt"), "la la"));
    ASSERT_TRUE(test::writeFile(temporary + QStringLiteral("/dropped.txt"), "dropped words"));
    ASSERT_TRUE(app.start());
    app.ask(QStringLiteral("background"), QStringLiteral("TestDriver background: ")); // the library is open
    app.append(QStringLiteral("lib link top ") + music);
    QString linked;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const auto& [id, row] : readNodes(app.databasePath()))
                if (row.kind == u"folder" && row.path == music) linked = id;
            return !linked.isEmpty();
        },
        std::chrono::seconds(20)))
        << app.output().toStdString();

    app.append(QStringLiteral("lib link ") + linked + u' ' + temporary + QStringLiteral("/dropped.txt"));
    Row dropped;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const auto& [id, row] : readNodes(app.databasePath()))
                if (row.parent == linked && row.title == u"dropped.txt") dropped = row;
            return dropped.path.has_value();
        },
        std::chrono::seconds(20)))
        << app.output().toStdString();
    const QString place = QStringLiteral(".corbelia/linked/") + linked;
    EXPECT_EQ(dropped.path, place + QStringLiteral("/dropped.txt"));
    EXPECT_EQ(test::readFile(app.libraryRoot() + u'/' + place + QStringLiteral("/dropped.txt")), "dropped words");
    EXPECT_FALSE(QFileInfo::exists(music + QStringLiteral("/dropped.txt"))) << "nothing is written into a linked folder";

    app.ask(QStringLiteral("lib trash ") + linked, QStringLiteral("TestDriver lib trash: "));
    app.append(QStringLiteral("lib forget ") + linked);
    EXPECT_TRUE(test::waitUntil([&] { return readNodes(app.databasePath()).count(linked) == 0; },
                                std::chrono::seconds(20)));
    EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(app.libraryRoot() + u'/' + place); },
                                std::chrono::seconds(20)));
    EXPECT_EQ(test::readFile(music + QStringLiteral("/song.txt")), "la la");
}

} // namespace

namespace {

struct Fanned {
    std::map<QString, std::pair<QString, int>> members; // node id -> (fan id, position)
    std::map<QString, std::pair<double, double>> fans;  // fan id -> x, y
};

Fanned readFans(const QString& database)
{
    SQLite db(database);
    Fanned out;
    db.query<int>(QStringLiteral("SELECT node_id, fan_id, position FROM fan_members"), {}, [&](SQLite::Statement& s) {
        out.members[s.string(0)] = {s.string(1), int(s.int_(2))};
        return 0;
    });
    db.query<int>(QStringLiteral("SELECT id, x, y FROM fans"), {}, [&](SQLite::Statement& s) {
        out.fans[s.string(0)] = {s.double_(1), s.double_(2)};
        return 0;
    });
    return out;
}

} // namespace

// The fan, duplicate and clean-up lines reach the real program's canvas and
// fans store, change the database as they say, and each is one undo step.
TEST(DriverLibrary, FanDuplicateAndCleanUpLinesChangeTheDatabaseAndUndo)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start());
    const QString pagePrefix = QStringLiteral("TestDriver lib page: ");
    const QString a = app.ask(QStringLiteral("lib page top A"), pagePrefix);
    const QString b = app.ask(QStringLiteral("lib page top B"), pagePrefix);
    const QString c = app.ask(QStringLiteral("lib page top C"), pagePrefix);
    ASSERT_NE(c, QStringLiteral("-")) << app.output().toStdString();
    app.append(QStringLiteral("lib place ") + a + QStringLiteral(" 0.5 0"));
    app.append(QStringLiteral("lib place ") + b + QStringLiteral(" 400 0"));
    app.append(QStringLiteral("lib place ") + c + QStringLiteral(" 800 0"));
    const auto sync = [&] { app.ask(QStringLiteral("lib journal x"), QStringLiteral("TestDriver lib journal: ")); };
    const auto undo = [&] {
        EXPECT_EQ(app.ask(QStringLiteral("lib undo x"), QStringLiteral("TestDriver lib undo: ")), u"done");
    };
    const QString db = app.databasePath();

    const QString fan = app.ask(QStringLiteral("lib fan ") + a + u' ' + b, QStringLiteral("TestDriver lib fan: "));
    ASSERT_NE(fan, QStringLiteral("-")) << app.output().toStdString();
    EXPECT_EQ(readFans(db).members[a], std::pair(fan, 0));
    EXPECT_EQ(readFans(db).members[b], std::pair(fan, 1));
    EXPECT_EQ(readNodes(db)[b].x, 0.5); // the cards lie at the stack

    app.append(QStringLiteral("lib fan-add ") + fan + u' ' + c);
    sync();
    EXPECT_EQ(readFans(db).members[c], std::pair(fan, 0));
    EXPECT_EQ(readFans(db).members.size(), 3u);

    app.append(QStringLiteral("lib fan-out ") + c);
    sync();
    EXPECT_EQ(readFans(db).members.count(c), 0u);
    EXPECT_EQ(readNodes(db)[c].x, 0.5 + 176 + 32); // the free spot beside the fan
    undo();
    EXPECT_EQ(readFans(db).members.count(c), 1u);
    EXPECT_EQ(readNodes(db)[c].x, 0.5);

    app.append(QStringLiteral("lib unstack ") + fan);
    sync();
    EXPECT_TRUE(readFans(db).fans.empty());
    EXPECT_TRUE(readFans(db).members.empty());
    undo();
    EXPECT_EQ(readFans(db).fans.count(fan), 1u);
    EXPECT_EQ(readFans(db).members.size(), 3u);
    app.append(QStringLiteral("lib unstack ") + fan);
    sync();

    const auto titled = [&](const QString& title) {
        for (const auto& [id, row] : readNodes(db))
            if (row.title == title && !row.trashed) return std::optional<QString>(id);
        return std::optional<QString>();
    };
    app.append(QStringLiteral("lib dup ") + a);
    sync();
    ASSERT_TRUE(titled(QStringLiteral("A (2)"))) << app.output().toStdString();
    undo();
    EXPECT_FALSE(titled(QStringLiteral("A (2)")));

    std::map<QString, double> before;
    for (const auto& [id, row] : readNodes(db)) before[id] = row.x;
    app.append(QStringLiteral("lib cleanup x"));
    sync();
    bool moved = false;
    for (const auto& [id, row] : readNodes(db)) moved = moved || row.x != before[id];
    EXPECT_TRUE(moved);
    undo();
    for (const auto& [id, row] : readNodes(db)) EXPECT_EQ(row.x, before[id]) << row.title.toStdString();
}
