/*
 * Builds a library on disk, lets a Node script drive the app's tool server over it, then reopens
 * the library to see what the calls left behind. Ids and paths travel to the script in a JSON
 * fixture file, and the script answers with one JSON object on its standard output. The test then
 * compares three things with what it expects: the rows in the database, the order of records in
 * the undo log, and the first-page pictures. The order matters: the first Library must be gone
 * before the client starts, and the second is opened only after the client has ended.
 */
#include "library/Library.h"
#include "library/SQLite.h"
#include "media/DocThumbnail.h"
#include "platform/ZipWriter.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// Reads a file of one JSON object per line. A line that does not parse still yields an empty
// object, so positions in the list match the non-empty lines of the file.
QList<QJsonObject> records(const QString& path)
{
    QList<QJsonObject> out;
    for (const QByteArray& line : readFile(path).split('\n'))
        if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
    return out;
}

// `key` names the file's id in the fixture and its picture in the script's answer, so both sides
// must spell it alike. An empty `from` means there is nothing to copy: the test writes bytes of
// its own and later leaves the picture comparison out.
struct OfficeFile {
    QString key, title, from;
};
// Called once to fill the library and again to compare pictures, so it must give the same list
// both times.
std::vector<OfficeFile> officeFiles()
{
    return {{QStringLiteral("docx"), QStringLiteral("Notes.docx"), test::sourcePath(u"tests/office/fixtures/npm-docx-features.docx")},
            {QStringLiteral("xlsx"), QStringLiteral("Crops.xlsx"), test::sourcePath(u"tests/viewers/fixtures/exceljs-basic.xlsx")},
            {QStringLiteral("pptx"), QStringLiteral("Broken.pptx"), QString()}};
}

// A presentation package with no slides to draw, only the picture of its
// first slide that the program that saved it put in.
QByteArray thumbnailOnlyPresentation()
{
    QImage cover(800, 600, QImage::Format_RGB32);
    cover.fill(QColor(0x2a, 0x6f, 0x97));
    {
        // The painter lives in a block of its own, so that painting has ended before the image is
        // saved.
        QPainter painter(&cover);
        painter.fillRect(QRect(80, 80, 640, 120), QColor(0xf4, 0xd3, 0x5e));
        painter.fillRect(QRect(80, 260, 400, 260), Qt::white);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "JPEG", 95);
    ZipWriter zip;
    zip.add(QStringLiteral("[Content_Types].xml"),
            R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
            R"(<Default Extension="jpeg" ContentType="image/jpeg"/></Types>)");
    zip.add(QStringLiteral("docProps/thumbnail.jpeg"), jpeg);
    return zip.finish();
}

// How far apart two pictures of one size are: the mean difference of their
// colour channels (a JPEG of a picture stays within a few levels of it).
double meanDifference(const QImage& a, const QImage& b)
{
    // One common format makes the pixels comparable. The loops run over the size of `a`, so `b`
    // must be as large; the caller asserts equal sizes first.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // Three channels per pixel: if two pictures of 2 by 1 differ by 3 in the red of one pixel, the
    // result is 3 / (3 * 2 * 1) = 0.5. Black against white gives 255.
    return sum / (3.0 * x.width() * x.height());
}

// The official MCP client from npm starts `corbelia --mcp` on a library the
// window made, and calls the tools one after another (the script checks each
// answer); the library's rows and the turn's change log are checked here.
TEST(McpClient, DrivesTheToolServerOverStdio)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString script = test::sourcePath(u"tests/coworker/tools/mcp-client.mjs");
    if (node.isEmpty() || !QFileInfo::exists(test::sourcePath(u"tests/node_modules/@modelcontextprotocol/sdk")))
        GTEST_SKIP() << "node or the npm MCP client is not installed (scripts/test installs them)";
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Library");
    ASSERT_TRUE(QDir().mkpath(root));
    // Serves as the script's input and as the test's own memory of the ids once the first Library
    // is gone. The undo log lies beside the library's folder, not in it.
    QJsonObject fixture{{"library", root}, {"undo", dir.path() + QStringLiteral("/undo-turn.jsonl")}};
    {
        // Lives only in this block, so that this process no longer has the library open when the
        // client works on it.
        Library library(root);
        library.open();
        ASSERT_TRUE(library.db());
        const std::optional<Node> projects = library.newNode(NodeKind::folder, QStringLiteral("Projects"), std::nullopt, {});
        const std::optional<Node> budget = library.newNode(NodeKind::page, QStringLiteral("Budget notes"), std::nullopt, {0, 400});
        ASSERT_TRUE(projects && budget);
        library.savePage(budget->id, QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Rent"}]}]})"));
        QJsonArray pages;
        // The order of these ids counts: further down the first page must be live and the second
        // in the trash.
        for (int i = 0; i < 5; ++i)
            pages.append(library.newNode(NodeKind::page, QStringLiteral("P%1").arg(i), projects->id, {double(i) * 300, 0})->id);
        // A paper whose words the index keeps page by page.
        const QString paper = QStringLiteral("6f1c2a4e-0000-4000-8000-00000000000a");
        // The row names no path and no file is written for it, so the text inserted next is all
        // there is to read of this paper.
        library.db()->run(QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, x, y, position, created_at, "
                                         "updated_at) VALUES (?, 'space', ?, 'file', 'Paper.pdf', 0, 0, 'a', 0, 0)"),
                          {paper, projects->id});
        // The markers jump from page 2 to page 4, so a page number cannot be taken from a marker's
        // place in the text. Page 2 is one long line of 18 + 60 * 9 = 558 characters.
        library.db()->run(QStringLiteral("INSERT INTO node_text (node_id, source, text) VALUES (?, 'pdf', ?)"),
                          {paper, QStringLiteral("[page 1]\nIntroduction\n[page 2]\nElasticity defined") + QStringLiteral(" and used").repeated(60) + QStringLiteral("\n[page 4]\nPrice elasticity of demand\n")});
        fixture.insert(QStringLiteral("paper"), paper);
        // Office files whose first page look draws, and a presentation that does not open.
        for (const auto& [key, title, from] : officeFiles()) {
            const QString at = root + QStringLiteral("/My Space/") + title;
            // The bytes start with the ZIP signature but hold no archive, so the file passes for a
            // package only until it is opened.
            if (from.isEmpty()) ASSERT_TRUE(writeFile(at, QByteArray("PK\x03\x04 not a package")));
            else ASSERT_TRUE(QFile::copy(from, at));
            const std::optional<Node> file = library.newNode(NodeKind::file, title, std::nullopt, {0, 800});
            ASSERT_TRUE(file);
            // The path is kept relative to the library's root: `My Space/Notes.docx` for a file
            // that lies at the root plus `/My Space/Notes.docx`.
            library.db()->run(QStringLiteral("UPDATE nodes SET path = ? WHERE id = ?"), {QStringLiteral("My Space/") + title, file->id});
            fixture.insert(key, file->id);
        }
        {
            const QString at = root + QStringLiteral("/My Space/Cover.pptx");
            ASSERT_TRUE(writeFile(at, thumbnailOnlyPresentation()));
            const std::optional<Node> file = library.newNode(NodeKind::file, QStringLiteral("Cover.pptx"), std::nullopt, {300, 800});
            ASSERT_TRUE(file);
            library.db()->run(QStringLiteral("UPDATE nodes SET path = 'My Space/Cover.pptx' WHERE id = ?"), {file->id});
            fixture.insert(QStringLiteral("cover"), file->id);
            // The absolute path is kept too, because this file has no source among the test
            // fixtures and must be drawn again from here for the comparison.
            fixture.insert(QStringLiteral("coverPath"), at);
        }
        fixture.insert(QStringLiteral("projects"), projects->id);
        fixture.insert(QStringLiteral("budget"), budget->id);
        fixture.insert(QStringLiteral("pages"), pages);
    }
    const QString fixtureFile = dir.path() + QStringLiteral("/fixture.json");
    ASSERT_TRUE(writeFile(fixtureFile, QJsonDocument(fixture).toJson()));

    QProcess client;
    client.start(node, {script, buildDir() + QStringLiteral("/src/app/corbelia"), fixtureFile});
    ASSERT_TRUE(client.waitForFinished(90000));
    // Read before the exit code is asserted, so that a failing script's own messages appear in the
    // test's output.
    const QString errors = QString::fromUtf8(client.readAllStandardError());
    ASSERT_EQ(client.exitCode(), 0) << errors.toStdString();
    // Output that is not one JSON object gives an empty object here, and the check that `plan` is
    // not empty then stops the test.
    const QJsonObject made = QJsonDocument::fromJson(client.readAllStandardOutput().trimmed()).object();
    const QString plan = made[QStringLiteral("plan")].toString();
    const QString link = made[QStringLiteral("link")].toString();
    ASSERT_FALSE(plan.isEmpty());

    // A new Library, so the checks see what the other process wrote to disk and not anything
    // remembered from the set-up.
    Library library(root);
    library.open();
    ASSERT_TRUE(library.db());
    const std::optional<Node> page = library.node(plan);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title, QStringLiteral("Better plan"));
    EXPECT_FALSE(page->parentID.has_value());
    // Exactly one: none would mean the edit was lost, two that it was applied twice.
    EXPECT_EQ(library.pageDoc(plan).value_or(QString()).count(QStringLiteral("Centre line")), 1);
    EXPECT_EQ(library.node(fixture[QStringLiteral("projects")].toString())->color, NodeColor::green);
    const QJsonArray pages = fixture[QStringLiteral("pages")].toArray();
    EXPECT_FALSE(library.node(pages[0].toString())->deletedAt.has_value());
    EXPECT_TRUE(library.node(pages[1].toString())->deletedAt.has_value());
    EXPECT_EQ(library.node(link)->url, std::optional<QString>(QStringLiteral("https://example.com/guide")));
    // One row is expected for the link, so a second row for the same node fails as surely as a
    // missing one.
    const auto notes = library.db()->query<std::optional<QString>>(QStringLiteral("SELECT notes FROM links WHERE node_id = ?"),
                                                                   {link}, [](SQLite::Statement& s) { return s.text(0); });
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front(), std::optional<QString>(QStringLiteral("Read later")));

    QStringList ops;
    const QList<QJsonObject> log = records(fixture[QStringLiteral("undo")].toString());
    for (const QJsonObject& record : log) ops << record[QStringLiteral("op")].toString();
    // Refused and reading calls wrote nothing; make_fan is the window's to record.
    EXPECT_EQ(ops, (QStringList{"trash", "page", "page", "page", "page", "rename", "move", "color", "position", "restore",
                                "trash", "trash", "link-notes"}));
    // Positions follow the list above: 9 is the `restore`, which covers three items, and 11 is the
    // second `trash` of the pair, which names the link alone. A change in the script's order of
    // calls must be carried into these numbers.
    EXPECT_EQ(log[0][QStringLiteral("made")], QJsonValue(true));
    EXPECT_EQ(log[9][QStringLiteral("ids")].toArray().size(), 3);
    EXPECT_EQ(log[11][QStringLiteral("ids")].toArray(), QJsonArray{link});

    // look drew each first page as the file's card shows it.
    const QJsonObject firstPages = made[QStringLiteral("firstPages")].toObject();
    std::vector<OfficeFile> shown = officeFiles();
    shown.push_back({QStringLiteral("cover"), QStringLiteral("Cover.pptx"), fixture[QStringLiteral("coverPath")].toString()});
    for (const OfficeFile& file : shown) {
        // The presentation that does not open has no picture to compare.
        if (file.from.isEmpty()) continue;
        SCOPED_TRACE(file.title.toStdString());
        // A missing or unreadable picture decodes to a null image of size 0 by 0, which the size
        // check below catches.
        const QImage sent = QImage::fromData(QByteArray::fromBase64(firstPages[file.key].toString().toLatin1()), "JPEG");
        // Saved before the checks, so that the picture can be looked at when they fail.
        sent.save(shotPath(QStringLiteral("look-first-page-") + file.key));
        const std::optional<QImage> card = DocThumbnail::documentThumbnail(file.from);
        ASSERT_TRUE(card);
        ASSERT_EQ(sent.size(), card->size());
        // The sent picture has been through JPEG, so equality is too much to ask; a mean of under
        // 4 levels out of 255 is accepted.
        EXPECT_LT(meanDifference(sent, *card), 4.0);
    }
}

} // namespace
} // namespace corbelia::test
