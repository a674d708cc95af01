/*
 * Checks how page nodes, given as JSON, become attachments with pictures and heights, how tall
 * embedded library items are drawn, and how nodes turn into document blocks. The picture tests
 * encode their own PNGs in memory, wrap them in data URLs and feed them through image nodes, so no
 * picture fixtures are needed. The embed tests build a small library in a temporary folder, and
 * its nodes count once they are handed over with setNodes. Remembered page heights and the
 * markdown measurer live outside the fixture, so the tests that change them must put them back.
 */
#include "library/Library.h"
#include "office/document/DocPicture.h"
#include "pages/document/EmbedMeasure.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageDocBlocks.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <gtest/gtest.h>

#include "pages/PageTestSupport.h"

namespace corbelia::test {
namespace {

// The picture is one flat colour and PNG is lossless, so tests can compare the bytes and the pixel
// size exactly.
QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// With an empty alt the key is left out altogether, so the node looks like one that never had a
// description.
QJsonObject imageNode(const QString& src, const QString& alt = {}) {
    QJsonObject attrs{{QStringLiteral("src"), src}};
    if (!alt.isEmpty()) attrs.insert(QStringLiteral("alt"), alt);
    return {{QStringLiteral("type"), QStringLiteral("image")}, {QStringLiteral("attrs"), attrs}};
}

// The type goes in as given, unchecked against the bytes, so a caller can label PNG bytes as
// something else.
QString dataURL(const QByteArray& bytes, const QString& type = QStringLiteral("image/png")) {
    return QStringLiteral("data:") + type + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
}

// A type that makes no attachment, a missing type and a type that is a number all give an empty
// result, so callers must test it before use.
TEST(PageBlockAttachment, KindsComeFromTheNodeType) {
    EXPECT_EQ(PageBlockAttachment::make(object(R"({"type":"table"})"))->kind(), PageBlockAttachment::Kind::table);
    EXPECT_EQ(PageBlockAttachment::make(object(R"({"type":"image"})"))->kind(), PageBlockAttachment::Kind::image);
    EXPECT_EQ(PageBlockAttachment::make(object(R"({"type":"embed","attrs":{"id":"a"}})"))->embedID(), u"a");
    EXPECT_FALSE(PageBlockAttachment::make(object(R"({"type":"paragraph"})")));
    EXPECT_FALSE(PageBlockAttachment::make(object(R"({"attrs":{}})")));
    EXPECT_FALSE(PageBlockAttachment::make(object(R"({"type":7})")));
}

// The reported type is the URL's own text between "data:" and ";base64", parameters included; the
// bytes are not consulted, so PNG data labelled image/jpeg stays image/jpeg. With no type named,
// image/png is taken.
TEST(PageBlockAttachment, DataURLsDecodeWithTheirTypes) {
    const QByteArray bytes = png(30, 12);
    const QString base64 = QString::fromLatin1(bytes.toBase64());
    struct Case {
        QString src;
        std::optional<QString> mime; // none: no bytes
    };
    const Case cases[] = {
        {dataURL(bytes), QStringLiteral("image/png")},
        {QStringLiteral("data:;base64,") + base64, QStringLiteral("image/png")},  // no type named
        {QStringLiteral("data:image/jpeg;base64,") + base64, QStringLiteral("image/jpeg")}, // the URL's word
        {QStringLiteral("data:image/svg+xml;charset=utf-8;base64,") + base64,
         QStringLiteral("image/svg+xml;charset=utf-8")},
        {QStringLiteral("data:image/png,") + base64, std::nullopt}, // not Base64
        {QStringLiteral("image/png;base64,") + base64, std::nullopt}, // no "data:"
        {QStringLiteral("https://example.com/a.png"), std::nullopt},
        {QStringLiteral("data:image/png;base64"), std::nullopt}, // no comma
    };
    for (const Case& c : cases) {
        // The label is cut to 48 characters so that a failure names the case without printing the
        // whole Base64 text.
        SCOPED_TRACE(c.src.left(48).toStdString());
        const auto data = PageBlockAttachment::pictureData(imageNode(c.src));
        // This must stop the test on a mismatch: once it passes, c.mime is known to hold a value
        // whenever data does, and it can be dereferenced below.
        ASSERT_EQ(data.has_value(), c.mime.has_value());
        if (!data) continue;
        EXPECT_EQ(data->second, *c.mime);
        EXPECT_EQ(data->first, bytes);
    }
    // Characters outside the alphabet (line breaks, spaces) are skipped.
    QString broken = base64;
    // Position 10 lies inside a Base64 group of four (characters 8 to 11), so the decoder has to
    // skip the breaks without losing its place in the group.
    broken.insert(10, QStringLiteral("\n \t"));
    EXPECT_EQ(PageBlockAttachment::dataURLBytes(QStringLiteral("data:image/png;base64,") + broken), bytes);
}

TEST(PageBlockAttachment, PictureSizesAndHeightsFollowThePicture) {
    auto a = PageBlockAttachment::make(imageNode(dataURL(png(400, 200))));
    ASSERT_TRUE(a->picture());
    EXPECT_EQ(a->picture()->size, QSizeF(400, 200)); // points are the PNG's pixels
    // The height follows the shape of the picture: 440 × 200 / 400 = 220, so a 400-point picture
    // is enlarged here. At a width of 220 the available width is the limit, and 220 × 200 / 400
    // gives 110.
    EXPECT_DOUBLE_EQ(a->height(600), 220);           // drawn 440 wide
    EXPECT_DOUBLE_EQ(a->height(220), 110);
    // Bytes that are no picture, and a source that is neither, give none.
    EXPECT_FALSE(PageBlockAttachment::make(imageNode(dataURL("not a picture")))->picture());
    EXPECT_FALSE(PageBlockAttachment::make(imageNode(QStringLiteral("mailto:a@b.c")))->picture());
}

TEST(PageBlockAttachment, APictureOpenedAheadIsSmallButKeepsItsSize) {
    const QJsonObject node = imageNode(dataURL(png(3000, 1500)));
    // The attachment is made on a worker thread, with the node captured by value; result() waits
    // until it is finished, so the checks below never see a half-made one.
    auto a = QtConcurrent::run([node] { return PageBlockAttachment::make(node); }).result();
    const auto shown = a->shownPicture();
    ASSERT_TRUE(shown);
    // The size stays that of the source although the decoded image is only 2560 wide. Layout must
    // use size, not the image's own width, or heights would depend on which decoding is at hand.
    EXPECT_EQ(shown->size, QSizeF(3000, 1500));
    EXPECT_EQ(shown->image.width(), 2560);
    EXPECT_EQ(a->picture()->image.width(), 3000); // enlarging uses the whole picture
}

TEST(PageBlockAttachment, PicturesPastThePixelCapAreNotDecoded) {
    const auto encoded = [](int side) {
        // One bit per pixel keeps the large case cheap: 7100 × 7100 takes about 6.3 MB here,
        // against about 200 MB at 32 bits. The cap counts pixels, so the small encoded size does
        // not help the picture through.
        QImage image(side, side, QImage::Format_Mono);
        image.fill(0);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    EXPECT_TRUE(PageBlockAttachment::pictureFromData(encoded(2000)));
    EXPECT_FALSE(PageBlockAttachment::pictureFromData(encoded(7100))); // 50.4 million pixels
}

TEST(PageBlockAttachment, PlaceholderHeightsAreCachedByHalfPoints) {
    // Without ";base64" the source yields no bytes, so the height is that of the placeholder,
    // which is what the cache holds.
    auto a = PageBlockAttachment::make(imageNode(QStringLiteral("data:image/png,xx"), QStringLiteral("A cat")));
    const double h = a->height(600.1);
    EXPECT_GT(h, 1);
    // Widths are rounded to the nearest half point to form the key: 600.1 and 600.2 both become
    // 600.0 and share an entry, while 600.3 becomes 600.5 and adds a second one.
    a->height(600.2);
    EXPECT_EQ(a->heights().size(), 1);
    EXPECT_TRUE(a->heights().contains(600.0));
    a->height(600.3);
    EXPECT_EQ(a->heights().size(), 2);
    EXPECT_TRUE(a->heights().contains(600.5));
}

// Holds one library item for each case that embedHeight tells apart. A test that adds more items
// must call setNodes again, since add fills only the local table.
class EmbedHeights : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(dir.isValid());
        library = std::make_unique<Library>(dir.path());
        add(QStringLiteral("page"), NodeKind::page, QStringLiteral("A page"));
        add(QStringLiteral("folder"), NodeKind::folder, QStringLiteral("A folder"));
        add(QStringLiteral("trash-root"), NodeKind::folder, QStringLiteral("Trash"));
        add(QStringLiteral("pdf"), NodeKind::file, QStringLiteral("paper.pdf"), file("paper.pdf", "%PDF-1.4"));
        add(QStringLiteral("notes"), NodeKind::file, QStringLiteral("notes.txt"),
            file("notes.txt", "0123456789\n0123456789\n0123456789\n"));
        add(QStringLiteral("empty"), NodeKind::file, QStringLiteral("empty.txt"), file("empty.txt", ""));
        add(QStringLiteral("big"), NodeKind::file, QStringLiteral("big.txt"), file("big.txt", QByteArray(8193, 'a')));
        // The path names a file that is never written: the node exists, but its file does not.
        add(QStringLiteral("gone"), NodeKind::file, QStringLiteral("gone.txt"), QStringLiteral("no.txt"));
        add(QStringLiteral("song"), NodeKind::file, QStringLiteral("song.mp3"), file("song.mp3", "ID3"));
        add(QStringLiteral("link"), NodeKind::link, QStringLiteral("A site"));
        Node trashed = add(QStringLiteral("trashed"), NodeKind::page, QStringLiteral("Old"));
        trashed.deletedAt = Date::now();
        // add returned a copy, so the deletion date has to be written back; inserting under the
        // same id replaces the earlier entry.
        nodes.insert(trashed.id, trashed);
        library->setNodes(nodes);
    }
    // Writes a file into the library's folder and gives the path the
    // library stores for it, relative to that folder.
    QString file(const char* name, const QByteArray& bytes) {
        writeFile(dir.filePath(QString::fromLatin1(name)), bytes);
        return QString::fromLatin1(name);
    }
    Node add(const QString& id, NodeKind kind, const QString& title, std::optional<QString> path = std::nullopt) {
        Node n;
        n.id = id;
        n.kind = kind;
        n.title = title;
        n.path = std::move(path);
        nodes.insert(id, n);
        return n;
    }
    // fit is the height the embedded content reports for itself; leaving it out stands for content
    // that has not reported yet.
    double height(const QString& id, std::optional<double> fit = std::nullopt, double width = 600) {
        return EmbedMeasure::embedHeight(*library, id, fit, width);
    }
    // Declared before library so that it is destroyed after it: the folder outlives the library
    // that uses it.
    QTemporaryDir dir;
    std::unique_ptr<Library> library;
    QHash<QString, Node> nodes;
};

TEST_F(EmbedHeights, EstimatesByKind) {
    EXPECT_DOUBLE_EQ(height(QStringLiteral("nothing")), 189.2);
    // A deleted item gets the same height as an id that is not in the library at all.
    EXPECT_DOUBLE_EQ(height(QStringLiteral("trashed")), 189.2);
    EXPECT_DOUBLE_EQ(height(QStringLiteral("pdf"), 120), 475.2); // its report does not count
    EXPECT_DOUBLE_EQ(height(QStringLiteral("gone")), 321.2);
    EXPECT_DOUBLE_EQ(height(QStringLiteral("song")), 274.2);
    EXPECT_DOUBLE_EQ(height(QStringLiteral("link")), 233.2); // no picture taken yet
    EXPECT_DOUBLE_EQ(height(QStringLiteral("big")), 475.2);  // too large to measure
    // 228.8 is what measureTextFile gives for an empty file, and 63.8 is what the embed adds
    // around the measured text; the notes and markdown tests add the same amount.
    EXPECT_DOUBLE_EQ(height(QStringLiteral("empty")), 228.8 + 63.8);
    // A folder has no estimate of its own, so embedHeight falls back to 475.2, the height a page
    // also gets before anything is known about it.
    EXPECT_FALSE(EmbedMeasure::embedEstimate(*library, QStringLiteral("folder"), 600));
    EXPECT_DOUBLE_EQ(height(QStringLiteral("folder")), 475.2);
}

// The order is the report first, then the remembered height, then 475.2. A report of 300 beats the
// remembered 250, and one of 480 is cut to 475.2.
TEST_F(EmbedHeights, PagesTakeTheirReportThenTheRememberedHeight) {
    EXPECT_DOUBLE_EQ(height(QStringLiteral("page")), 475.2);
    EmbedMeasure::rememberedHeights().insert(QStringLiteral("page"), 250);
    EXPECT_DOUBLE_EQ(height(QStringLiteral("page")), 250);
    EXPECT_DOUBLE_EQ(height(QStringLiteral("page"), 300), 300);
    EXPECT_DOUBLE_EQ(height(QStringLiteral("page"), 480), 475.2); // never taller
    // The remembered heights are shared beyond this fixture, so an entry left behind could break a
    // test that expects an unknown page to be 475.2 high.
    EmbedMeasure::rememberedHeights().remove(QStringLiteral("page"));
}

TEST_F(EmbedHeights, PlainTextIsMeasuredInRowsOfTheMonospacedFace) {
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    // Wide enough for 80 columns: three rows, the last line break adds none.
    const double wide = 61.6 + 17.6 + 90 * 14.3;
    // Three rows of 24 plus the fixed 74.8 and 70.4 make 217.2.
    EXPECT_DOUBLE_EQ(*EmbedMeasure::measureTextFile(notes, false, wide), 3 * 24 + 74.8 + 70.4);
    // So narrow that each character takes its own row.
    EXPECT_DOUBLE_EQ(*EmbedMeasure::measureTextFile(notes, false, 61.6 + 17.6 + 1), 30 * 24 + 74.8 + 70.4);
    // An empty file has a height of its own, taller than the three rows above, and does not follow
    // the row formula.
    EXPECT_DOUBLE_EQ(*EmbedMeasure::measureTextFile(dir.filePath(QStringLiteral("empty.txt")), false, 600), 228.8);
    EXPECT_FALSE(EmbedMeasure::measureTextFile(dir.filePath(QStringLiteral("big.txt")), false, 600));
    EXPECT_FALSE(EmbedMeasure::measureTextFile(dir.filePath(QStringLiteral("no.txt")), false, 600));
    // HTML text is never measured as text.
    const QString html = dir.filePath(QStringLiteral("page.html"));
    writeFile(html, "<p>hi</p>");
    EXPECT_FALSE(EmbedMeasure::embedTextHeight(html, false, 600));
    EXPECT_DOUBLE_EQ(height(QStringLiteral("notes"), std::nullopt, wide), 3 * 24 + 74.8 + 70.4 + 63.8);
}

TEST_F(EmbedHeights, MarkdownIsMeasuredByTheDocumentViewers) {
    file("readme.md", "# Title\n\nText");
    // Stored as the library stores its own files: relative to its folder.
    add(QStringLiteral("readme"), NodeKind::file, QStringLiteral("readme.md"), QStringLiteral("readme.md"));
    // The library has to be given the table again, or it would not know the item just added.
    library->setNodes(nodes);
    // The measurer is a shared hook, and the replacement below refers to the local column, so it
    // must not stay installed once this test ends.
    Restore<std::function<std::optional<double>(const QString&, const QString&, double)>> keep(
        EmbedMeasure::markdownMeasure());
    double column = 0;
    EmbedMeasure::markdownMeasure() = [&](const QString& text, const QString&, double c) -> std::optional<double> {
        column = c;
        return text.startsWith(u"# Title") ? std::optional<double>(105.6) : std::nullopt;
    };
    EXPECT_DOUBLE_EQ(height(QStringLiteral("readme")), 105.6 + 63.8);
    // The measurer gets the width left for text, not that of the embed: 600 - 70.4 - 44 = 485.6.
    EXPECT_DOUBLE_EQ(column, 600 - 70.4 - 44);
}

TEST(PageDocBlocks, NodesBecomeDocumentBlocks) {
    const QJsonArray nodes = array(R"([
        {"type":"heading","attrs":{"level":9},"content":[{"type":"text","text":"H"}]},
        {"type":"heading","content":[]},
        {"type":"orderedList","attrs":{"start":3},"content":[
            {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]},
            {"type":"listItem","content":[{"type":"bulletList","content":[
                {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"n"}]}]}]}]},
            {"type":"listItem","content":[{"type":"paragraph"}]}]},
        {"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":"true"},
            "content":[{"type":"paragraph","content":[{"type":"text","text":"t"}]}]}]},
        {"type":"codeBlock","content":[{"type":"text","text":"a"},{"type":"text","text":"b"},{"type":"x"}]},
        {"type":"embed","attrs":{"id":"x"}},
        {"type":"mystery","content":[{"type":"paragraph","content":[{"type":"text","text":"inside"}]}]},
        {"type":"image","attrs":{"src":"https://example.com/a.png"}}
    ])");
    const std::vector<DocBlock> blocks = PageDocBlocks::docBlocks(nodes, 0);
    // Two headings, three list items, one task, one code block and the paragraph inside the
    // unknown node make eight. The embed and the web picture, which carries no bytes, add nothing.
    ASSERT_EQ(blocks.size(), 8u);
    // Level 9 is brought down to 6, and a heading without a level counts as 1.
    EXPECT_EQ(blocks[0].level, 6);
    EXPECT_EQ(blocks[1].level, 1);
    EXPECT_TRUE(blocks[1].inlines.empty()); // an empty heading gets no empty inline
    EXPECT_EQ(blocks[2], DocBlock::item(true, 0, 3, {DocInline::textInline(QStringLiteral("a"))}));
    // The item whose first child is a list gives only the nested item.
    EXPECT_EQ(blocks[3], DocBlock::item(false, 1, 1, {DocInline::textInline(QStringLiteral("n"))}));
    // Numbers start at 3 and the second item uses up 4 although it gives no block of its own, so
    // the third is 5.
    EXPECT_EQ(blocks[4].number, 5);
    // The attribute is the string "true", not a JSON boolean, so the task counts as unchecked.
    EXPECT_EQ(blocks[5], DocBlock::task(false, 0, {DocInline::textInline(QStringLiteral("t"))}));
    EXPECT_EQ(blocks[6], DocBlock::code(QStringLiteral("ab")));
    // An unknown node is dropped but its children are kept, so its text is not lost.
    EXPECT_EQ(blocks[7], DocBlock::paragraph(0, {DocInline::textInline(QStringLiteral("inside"))}));
}

TEST(PageDocBlocks, CellsRowsAndMarks) {
    const QJsonObject table = object(R"({"type":"table","content":[
        {"type":"tableRow","content":[{"type":"tableHeader","content":[]},{"type":"tableCell","attrs":{"colspan":0,"rowspan":-2}}]},
        {"type":"other"},
        {"type":"tableRow","content":[{"type":"tableHeader","content":[{"type":"paragraph"}]}]}]})");
    const std::vector<DocRow> rows = PageDocBlocks::docRows(table);
    // The child that is no tableRow is skipped.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].header); // a header cell beside a plain one
    EXPECT_FALSE(rows[1].header); // not the first row
    // Spans of 0 and -2 are raised to 1, so a cell covers at least itself.
    EXPECT_EQ(rows[0].cells[1].colSpan, 1);
    EXPECT_EQ(rows[0].cells[1].rowSpan, 1);
    // A cell with no content and a cell with a bare paragraph both end up with one paragraph
    // holding the empty inline, unlike the empty heading, which stays without inlines.
    const DocBlock empty = DocBlock::paragraph(0, {PageDocBlocks::emptyInline()});
    EXPECT_EQ(rows[0].cells[0].blocks, std::vector<DocBlock>{empty});
    EXPECT_EQ(rows[1].cells[0].blocks, std::vector<DocBlock>{empty});
    // Both conditions hold here: the row has index 0 and consists of header cells.
    EXPECT_TRUE(PageDocBlocks::docRow(object(R"({"content":[{"type":"tableHeader"}]})"), 0).header);

    // Marks are applied in order, and the entry without a type is passed over without undoing the
    // others.
    const auto text = PageDocBlocks::docInline(object(
        R"({"type":"text","text":"x","marks":[{"type":"bold"},{"type":"link","attrs":{"href":"a"}},{"type":"italic"},{"type":"link"},{"attrs":{}}]})"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->marks.bold);
    EXPECT_TRUE(text->marks.italic);
    EXPECT_FALSE(text->marks.link); // the later link without an address wins
    EXPECT_EQ(PageDocBlocks::docInline(object(R"({"type":"hardBreak"})")), DocInline::lineBreak());
    // A mention that has just an id and no text to show gives no inline.
    EXPECT_FALSE(PageDocBlocks::docInline(object(R"({"type":"mention","attrs":{"id":"a"}})")));
}

TEST(PageDocBlocks, StoredPicturesBecomePictureParagraphs) {
    const QByteArray bytes = png(8, 4);
    // PNG bytes are labelled as GIF on purpose: the block must keep the URL's type and the
    // untouched bytes, not a re-encoded picture.
    const QJsonArray nodes{imageNode(QStringLiteral("data:image/gif;base64,") + QString::fromLatin1(bytes.toBase64()))};
    const std::vector<DocBlock> blocks = PageDocBlocks::docBlocks(nodes, 0);
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].inlines.size(), 1u);
    const auto& picture = blocks[0].inlines[0].picture;
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->contentType, u"image/gif");
    EXPECT_EQ(picture->raw, bytes);
    // A picture that cannot be read gives no block at all, not an empty paragraph.
    EXPECT_TRUE(PageDocBlocks::docBlocks(QJsonArray{imageNode(QStringLiteral("data:image/png,zz"))}, 0).empty());
}

} // namespace
} // namespace corbelia::test
