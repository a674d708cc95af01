/*
 * Checks how DocxEdit::pageDocument() turns a Word file into a page document in JSON, or refuses
 * it with a Failure. The function takes a path, so the fixture class writes packages made in
 * memory to numbered temporary files first. Expected results are compact JSON text, in which
 * QJsonObject puts the keys in alphabetical order, and find() fetches a node where its place in
 * the tree doesn't matter. The tests go from whole fixture files through single paragraph shapes
 * to the limits on length and pictures.
 */
#include "office/word/DocxEdit.h"
#include "platform/ZipArchive.h"
#include "WordPackage.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;
using corbelia::test::wordPackage;

namespace {

QString fixture(const char* name)
{
    return test::sourcePath(u"tests/office/fixtures/") + QString::fromLatin1(name);
}

// The text goes in as raw XML, so markup characters in it must be escaped by the caller. Empty
// properties leave their element out altogether, and xml:space keeps the leading spaces that the
// code block test relies on.
QString para(const QString& text, const QString& props = {}, const QString& runProps = {})
{
    return QStringLiteral("<w:p>") + (props.isEmpty() ? QString() : QStringLiteral("<w:pPr>") + props + QStringLiteral("</w:pPr>")) +
           QStringLiteral("<w:r>") + (runProps.isEmpty() ? QString() : QStringLiteral("<w:rPr>") + runProps + QStringLiteral("</w:rPr>")) +
           QStringLiteral("<w:t xml:space=\"preserve\">") + text + QStringLiteral("</w:t></w:r></w:p>");
}

// GoogleTest makes a new object of this class for each test, so the folder and the counter start
// afresh and the files go away with the test.
class DocxEditTest : public ::testing::Test {
protected:
    std::variant<DocxEdit::Converted, DocxEdit::Failure> convert(const QByteArray& package)
    {
        // The counter gives each package a file of its own, doc1.docx, doc2.docx and so on, so a
        // test that converts several never reads an earlier one.
        const QString path = dir.filePath(QStringLiteral("doc%1.docx").arg(++made));
        test::writeFile(path, package);
        return DocxEdit::pageDocument(path);
    }
    // For tests that expect success. A failure is recorded without ending the test, since ASSERT
    // can't be used in a function that returns a value; the empty result then fails the caller's
    // own checks.
    DocxEdit::Converted converted(const QByteArray& package)
    {
        auto result = convert(package);
        EXPECT_TRUE(std::holds_alternative<DocxEdit::Converted>(result));
        return std::holds_alternative<DocxEdit::Converted>(result) ? std::get<DocxEdit::Converted>(result) : DocxEdit::Converted{};
    }
    static QJsonArray content(const DocxEdit::Converted& c) { return c.doc.value("content").toArray(); }
    static QString json(const QJsonValue& v)
    {
        // QJsonDocument takes only an object or an array at the top, so the value is wrapped in an
        // array and the two outer brackets are cut off again: ["doc"] prints as "doc" in its
        // quotes.
        return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    }

    QTemporaryDir dir;
    int made = 0;
};

// Searches depth first, a node before its children, and gives an empty object when nothing
// matches. The text may stand anywhere in the node's JSON, nested nodes included, so a search from
// the document gives the outermost match: "Green apples" would find the outer bullet list. To
// reach the inner one, start from the list item.
QJsonObject find(const QJsonValue& node, const QString& type, const QString& text = {})
{
    const QJsonObject object = node.toObject();
    if (object.value("type").toString() == type &&
        (text.isEmpty() || QJsonDocument(object).toJson(QJsonDocument::Compact).contains(text.toUtf8())))
        return object;
    for (const QJsonValue& child : object.value("content").toArray())
        if (const QJsonObject found = find(child, type, text); !found.isEmpty()) return found;
    return {};
}

} // namespace

TEST_F(DocxEditTest, ProducersDocumentsBecomePages)
{
    for (const char* name : {"npm-docx-features.docx", "libreoffice-features.docx"}) {
        SCOPED_TRACE(name);
        const auto result = DocxEdit::pageDocument(fixture(name));
        ASSERT_TRUE(std::holds_alternative<DocxEdit::Converted>(result));
        const auto& c = std::get<DocxEdit::Converted>(result);
        const QJsonObject doc{{"type", "doc"}, {"content", c.doc.value("content")}};
        EXPECT_EQ(c.doc.value("type").toString(), "doc");
        EXPECT_EQ(json(c.doc.value("attrs")), R"({"cover":null,"font":null,"fullWidth":null,"locked":null,"smallText":null})");
        // The flags report what the page can't show: the file had tracked changes, no picture was
        // left out, and its notes were footnotes.
        EXPECT_TRUE(c.tracked);
        EXPECT_EQ(c.omitted, 0);
        EXPECT_EQ(c.notes, QStringList{"footnotes"});

        EXPECT_EQ(json(find(doc, "heading", "Quarterly Report")),
                  R"({"attrs":{"level":1},"content":[{"text":"Quarterly Report","type":"text"}],"type":"heading"})");
        const QJsonObject bullets = find(doc, "bulletList", "Apples");
        ASSERT_FALSE(bullets.isEmpty());
        const QJsonArray items = bullets.value("content").toArray();
        // Two items and not three: the list with "Green apples" belongs inside the first item, as
        // the next check confirms.
        ASSERT_EQ(items.size(), 2);
        EXPECT_FALSE(find(items[0], "bulletList", "Green apples").isEmpty());
        const QJsonObject steps = find(doc, "orderedList", "First step");
        ASSERT_EQ(steps.value("content").toArray().size(), 2);
        EXPECT_EQ(json(steps.value("attrs")), R"({"start":1,"type":null})");
        EXPECT_FALSE(find(steps.value("content").toArray()[1], "orderedList", "Inner step").isEmpty());

        const QJsonObject link = find(doc, "text", "the docs");
        EXPECT_EQ(json(link.value("marks")),
                  R"([{"attrs":{"class":"text-accent-blue underline underline-offset-2","href":"https://example.com/docs","rel":"noopener noreferrer nofollow","target":"_blank"},"type":"link"}])");
        EXPECT_EQ(json(find(doc, "text", "bold")), R"({"marks":[{"type":"bold"}],"text":"bold","type":"text"})");
        // The text must stand unbroken in one text node, so the inserted run has been merged with
        // its neighbours and the deleted words are gone.
        EXPECT_FALSE(find(doc, "paragraph", "Kept text inserted words end.").isEmpty());

        const QJsonObject table = find(doc, "table");
        const QJsonArray rows = table.value("content").toArray();
        ASSERT_EQ(rows.size(), 4);
        EXPECT_EQ(rows[0].toObject().value("content").toArray()[0].toObject().value("type").toString(), "tableHeader");
        // This cell covers two rows. The merge is told by its rowspan, as the wide cell in the
        // last row is told by its colspan.
        const QJsonObject north = rows[1].toObject().value("content").toArray()[0].toObject();
        EXPECT_EQ(json(north.value("attrs")), R"({"align":null,"colspan":1,"colwidth":null,"rowspan":2})");
        EXPECT_EQ(rows[3].toObject().value("content").toArray()[0].toObject().value("attrs").toObject().value("colspan").toInt(), 2);

        const QJsonObject image = find(doc, "image");
        // The picture travels inside the document as a data URL, so the page needs nothing more
        // from the package.
        EXPECT_TRUE(image.value("attrs").toObject().value("src").toString().startsWith("data:image/png;base64,iVBOR"));
        EXPECT_EQ(image.value("attrs").toObject().value("alt").toString(), "A red box");

        // Producers number their notes their own way; the link names the note.
        EXPECT_TRUE(json(find(doc, "text", "[1]")).contains("\"href\":\"#footnote-"));
        // The notes come after the body as one ordered list, in which the second note is the
        // second item.
        const QJsonObject notes = content(c).last().toObject();
        EXPECT_EQ(notes.value("type").toString(), "orderedList");
        ASSERT_EQ(notes.value("content").toArray().size(), 2);
        EXPECT_FALSE(find(notes.value("content").toArray()[1], "text", "Second note text.").isEmpty());
    }
}

TEST_F(DocxEditTest, ShapesOfParagraphsBecomePageBlocks)
{
    // Shading together with a fixed-width font marks a line of code, and a border on the left
    // marks a quotation; no style names are involved.
    const QString shade = QStringLiteral("<w:shd w:val=\"clear\" w:fill=\"EEEEEE\"/>");
    const QString mono = QStringLiteral("<w:rFonts w:ascii=\"Courier New\"/>");
    const QString bar = QStringLiteral("<w:pBdr><w:left w:val=\"single\" w:sz=\"4\"/></w:pBdr>");
    // Numbering 1 is decimal at level 0 and bulleted at level 2, with level 1 undefined; numbering
    // 2 is bulleted. The items below use these to change the kind of list within one level.
    const QString numbering = test::wordXML(
        "numbering", "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
                     "<w:lvl w:ilvl=\"2\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
                     "<w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
                     "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId w:val=\"2\"/></w:num>");
    auto item = [](const char* text, int numId, int level) {
        // The level fills the first place and the numbering id the second, the reverse of the
        // parameter order.
        return para(text, QStringLiteral("<w:numPr><w:ilvl w:val=\"%1\"/><w:numId w:val=\"%2\"/></w:numPr>").arg(level).arg(numId));
    };
    const QString body =
        para("int a;", shade, mono) + "<w:p><w:pPr>" + shade + "</w:pPr></w:p>" + para("  return  a;", shade, mono) +
        para("Quoted", bar) + para("again", bar) +
        "<w:p><w:sdt><w:sdtPr><w14:checkbox><w14:checked w14:val=\"1\"/></w14:checkbox></w:sdtPr><w:sdtContent><w:r><w:t>\u2612</w:t>"
        "</w:r></w:sdtContent></w:sdt><w:r><w:t xml:space=\"preserve\"> Done</w:t></w:r></w:p>" +
        para("plain") + item("deep", 1, 2) + item("one", 1, 0) + item("two", 2, 0) +
        "<w:p><w:r><w:t xml:space=\"preserve\">a   b </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">bold </w:t></w:r>"
        "<w:r><w:t>plain</w:t></w:r></w:p>" +
        "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>";
    const auto c = converted(wordPackage(body, {{"word/numbering.xml", numbering}}));
    const QJsonArray blocks = content(c);
    // Twelve body elements make nine blocks: the three code lines join into one block and the two
    // quoted paragraphs into another.
    ASSERT_EQ(blocks.size(), 9);
    // The empty shaded paragraph counts as a blank line between two lines of code although it has
    // no font, and the double spaces stay as typed.
    EXPECT_EQ(json(blocks[0]), QStringLiteral(R"({"content":[{"text":"int a;\n\n  return  a;","type":"text"}],"type":"codeBlock"})"));
    EXPECT_EQ(json(blocks[1]),
              R"({"content":[{"content":[{"text":"Quoted","type":"text"}],"type":"paragraph"},{"content":[{"text":"again","type":"text"}],"type":"paragraph"}],"type":"blockquote"})");
    // The content control becomes the checked attribute. Its box character is not repeated in the
    // text, and the space that followed it is trimmed.
    EXPECT_EQ(json(blocks[2]),
              R"({"content":[{"attrs":{"checked":true},"content":[{"content":[{"text":"Done","type":"text"}],"type":"paragraph"}],"type":"taskItem"}],"type":"taskList"})");
    EXPECT_EQ(json(blocks[3]), R"({"content":[{"text":"plain","type":"text"}],"type":"paragraph"})");
    // A list item at level 2 opens two outer lists, each with an empty first item.
    EXPECT_EQ(json(blocks[4]),
              R"({"content":[{"content":[{"type":"paragraph"},{"content":[{"content":[{"type":"paragraph"},{"content":[{"content":[{"content":[{"text":"deep","type":"text"}],"type":"paragraph"}],"type":"listItem"}],"type":"bulletList"}],"type":"listItem"}],"type":"bulletList"}],"type":"listItem"}],"type":"bulletList"})");
    // An ordered item then a bulleted one at the same level: two lists.
    EXPECT_EQ(blocks[5].toObject().value("type").toString(), "orderedList");
    EXPECT_EQ(blocks[6].toObject().value("type").toString(), "bulletList");
    // Outside code, a row of spaces shrinks to one: "a   b " becomes "a b ". The space at the end
    // of a run stays because more text follows it.
    EXPECT_EQ(json(blocks[7]),
              R"({"content":[{"text":"a b ","type":"text"},{"marks":[{"type":"bold"}],"text":"bold ","type":"text"},{"text":"plain","type":"text"}],"type":"paragraph"})");
    // A cell without text still holds one empty paragraph, as the document itself does when its
    // body is empty.
    EXPECT_EQ(json(blocks[8]),
              R"({"content":[{"content":[{"attrs":{"align":null,"colspan":1,"colwidth":null,"rowspan":1},"content":[{"type":"paragraph"}],"type":"tableCell"}],"type":"tableRow"}],"type":"table"})");
    EXPECT_TRUE(c.notKept.isEmpty());
    EXPECT_FALSE(c.tracked);
}

TEST_F(DocxEditTest, EmptyDocumentsGiveOneEmptyParagraph)
{
    const auto c = converted(wordPackage(QString()));
    EXPECT_EQ(json(c.doc.value("content")), R"([{"type":"paragraph"}])");
}

TEST_F(DocxEditTest, LongDocumentsAndDamagedFilesAreRefusedWithTheirSentences)
{
    QString body;
    for (int i = 0; i < 6000; ++i) body += QStringLiteral("<w:p/>");
    // 6,000 paragraphs are still accepted, so the refusal below comes from the one table added to
    // them.
    EXPECT_TRUE(std::holds_alternative<DocxEdit::Converted>(convert(wordPackage(body))));
    const auto tooLong = convert(wordPackage(body + "<w:tbl><w:tr><w:tc/></w:tr></w:tbl>"));
    ASSERT_TRUE(std::holds_alternative<DocxEdit::Failure>(tooLong));
    EXPECT_EQ(DocxEdit::message(std::get<DocxEdit::Failure>(tooLong)),
              "This document is too long to edit here. Open it in its app to edit it.");

    // The bytes begin as a zip file does, so the refusal doesn't rest on the first characters
    // alone.
    const auto damaged = convert(QByteArray("PK\x03\x04 broken"));
    ASSERT_TRUE(std::holds_alternative<DocxEdit::Failure>(damaged));
    EXPECT_EQ(std::get<DocxEdit::Failure>(damaged), DocxEdit::Failure::unreadable);
    EXPECT_EQ(DocxEdit::message(DocxEdit::Failure::unreadable),
              QStringLiteral("This document couldn’t be opened for editing. It may be damaged, password protected, or use "
                             "features this editor can’t keep. Open it in its app to edit it."));

    // Notes that refer to each other in a ring end as too long, not in a hang.
    const QString notes = test::wordXML("footnotes", "<w:footnote w:id=\"1\"><w:p><w:r><w:footnoteReference w:id=\"1\"/></w:r>"
                                                     "</w:p></w:footnote>");
    const auto ring = convert(wordPackage("<w:p><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>",
                                          {{"word/footnotes.xml", notes}}));
    ASSERT_TRUE(std::holds_alternative<DocxEdit::Failure>(ring));
    EXPECT_EQ(std::get<DocxEdit::Failure>(ring), DocxEdit::Failure::tooLong);
}

TEST_F(DocxEditTest, PicturesSpendOneBudgetAndOtherKindsAreLeftOut)
{
    // 4,404,018 bytes make 5,872,024 Base64 characters: one short of the
    // budget, so a second picture of three bytes no longer fits.
    const QByteArray large(4'404'018, '\0');
    const QString rels = test::relationshipsXML(
        "<Relationship Id=\"rA\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/a.png\"/>"
        "<Relationship Id=\"rB\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/b.png\"/>"
        "<Relationship Id=\"rC\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/c.tiff\"/>");
    auto drawing = [](const char* id) {
        return QStringLiteral("<w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"p\" descr=\"pic %1\"/><a:graphic><a:graphicData "
                              "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:blipFill><a:blip "
                              "r:embed=\"%1\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>")
            .arg(QLatin1String(id));
    };
    // The order matters: the large picture must come first to use up the budget, and the
    // three-byte one last to find nothing left. The TIFF between them is left out for its kind.
    const QString body = "<w:p>" + drawing("rA") + "</w:p><w:p>" + drawing("rC") +
                         "<w:r><w:t>after</w:t></w:r></w:p><w:p>" + drawing("rB") + "</w:p>";
    ZipWriter zip;
    // The parts of the finished package are copied into a new archive, so that the pictures can be
    // added beside them as raw bytes.
    const QByteArray base = wordPackage(body, {{"word/_rels/document.xml.rels", rels}});
    const auto archive = ZipArchive::open(base);
    // Paths that end in a slash are folder entries and have no data to copy.
    for (const QString& path : archive->paths())
        if (!path.endsWith('/')) zip.add(path, *archive->data(path));
    zip.add("word/media/a.png", large);
    zip.add("word/media/b.png", "abc");
    zip.add("word/media/c.tiff", "II*\0");
    const auto c = converted(zip.finish());
    // Both reasons count together: one picture of a kind not taken and one past the budget.
    EXPECT_EQ(c.omitted, 2);
    const QJsonArray blocks = content(c);
    // The paragraph whose one picture was left out stays, empty.
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(json(blocks[2]), R"({"type":"paragraph"})");
    // A picture alone in its paragraph becomes a block of its own, with no paragraph around it.
    const QJsonObject image = blocks[0].toObject();
    EXPECT_EQ(image.value("type").toString(), "image");
    EXPECT_EQ(image.value("attrs").toObject().value("alt").toString(), "pic rA");
    // 22 is the length of "data:image/png;base64,", which stands before the encoded bytes.
    EXPECT_EQ(image.value("attrs").toObject().value("src").toString().size(), 22 + 5'872'024);
    EXPECT_EQ(json(blocks[1]), R"({"content":[{"text":"after","type":"text"}],"type":"paragraph"})");
}
