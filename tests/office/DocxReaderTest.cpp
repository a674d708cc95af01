/*
 * Feeds Word packages to DocxReader and checks the blocks, flags and refusals that come back. Most
 * tests write the body as XML text, wrap it with wordPackage() and read it with previewOf(), which
 * opens the package and then makes the blocks. Others go through blocks() or firstBlocks() with a
 * path, where the blocks are made while the body is being read; the last tests hold the two ways
 * against each other. textOf() and findBlock() find a block by its text, so that the checks on
 * fixture files don't depend on positions.
 */
#include "office/word/DocxReader.h"
#include "office/ReadBudget.h"
#include "office/document/DocPicture.h"
#include "office/document/DocPlainText.h"
#include "WordPackage.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;
using corbelia::test::relationshipsXML;
using corbelia::test::wordPackage;
using corbelia::test::wordXML;

namespace {

QString fixture(const char* name)
{
    return test::sourcePath(u"tests/office/fixtures/") + QString::fromLatin1(name);
}

// Joins the runs of a paragraph, so a sentence split by bold or link marks compares as one string.
// A check box adds no text of its own.
QString textOf(const std::vector<DocInline>& inlines)
{
    QString text;
    for (const DocInline& in : inlines) text += in.text;
    return text;
}

// Looks at the blocks given and not inside their table cells or children, and returns the first
// match or null. Case counts, so "Apples" passes over "Green apples". The pointer leads into the
// caller's vector and is good only as long as that vector lives unchanged.
const DocBlock* findBlock(const std::vector<DocBlock>& blocks, const QString& text)
{
    for (const DocBlock& b : blocks)
        if (textOf(b.inlines).contains(text)) return &b;
    return nullptr;
}

// A refused package is recorded as a failure and gives an empty list, so the size check that
// follows in the test stops it before an index is used.
std::vector<DocBlock> previewOf(const QByteArray& package)
{
    const auto opened = DocxReader::open(package);
    EXPECT_TRUE(opened.has_value());
    return opened ? DocxReader::blocks(*opened) : std::vector<DocBlock>{};
}

// The text and the paragraph properties are inserted as raw XML; the properties take the whole
// content of w:pPr.
QString para(const QString& text, const QString& props = {})
{
    return QStringLiteral("<w:p>") + (props.isEmpty() ? QString() : QStringLiteral("<w:pPr>") + props + QStringLiteral("</w:pPr>")) +
           QStringLiteral("<w:r><w:t xml:space=\"preserve\">") + text + QStringLiteral("</w:t></w:r></w:p>");
}

// The blocks with each picture's data left out: two reads of one file give
// pictures equal but not the same.
std::vector<DocBlock> unpictured(std::vector<DocBlock> blocks)
{
    for (DocBlock& b : blocks) {
        for (DocInline& in : b.inlines) in.picture.reset();
        // Pictures can sit at any depth, so children and table cells are walked too. Each list is
        // moved into the call and its result moved back, which avoids copying the tree at every
        // level.
        b.children = unpictured(std::move(b.children));
        for (DocRow& row : b.rows)
            for (DocCell& cell : row.cells) cell.blocks = unpictured(std::move(cell.blocks));
    }
    return blocks;
}

// The target starts at the package root and names document2.xml, so a reader that assumed
// word/document.xml would find no body.
const QString documentRels =
    QStringLiteral("<Relationship Id=\"rIdDoc\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                   "Target=\"/word/document2.xml\"/>");

} // namespace

// The same document as written by the npm docx package and as saved again
// by LibreOffice reads into the same structure.
TEST(DocxReaderTest, ProducersDocumentsReadIntoTheirStructure)
{
    for (const char* name : {"npm-docx-features.docx", "libreoffice-features.docx"}) {
        SCOPED_TRACE(name);
        const auto blocks = DocxReader::blocks(fixture(name));
        ASSERT_TRUE(blocks.has_value());
        const DocBlock* title = findBlock(*blocks, "Quarterly Report");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->kind, DocBlock::Kind::paragraph);
        // A heading is a paragraph with a level above 0; it has no kind of its own.
        EXPECT_EQ(title->level, 1);
        ASSERT_TRUE(findBlock(*blocks, "Section Two"));
        EXPECT_EQ(findBlock(*blocks, "Section Two")->level, 2);

        struct Item {
            const char* text;
            bool ordered;
            qint64 depth, number;
        };
        // Bulleted items are counted as well as numbered ones, and each depth counts for itself:
        // "Green apples" starts at 1 one level down, and "Pears" goes on with 2 after it.
        for (const Item& item : {Item{"Apples", false, 0, 1}, Item{"Green apples", false, 1, 1}, Item{"Pears", false, 0, 2},
                                 Item{"First step", true, 0, 1}, Item{"Second step", true, 0, 2},
                                 Item{"Inner step", true, 1, 1}}) {
            const DocBlock* b = findBlock(*blocks, item.text);
            ASSERT_TRUE(b) << item.text;
            EXPECT_EQ(b->kind, DocBlock::Kind::item) << item.text;
            EXPECT_EQ(b->ordered, item.ordered) << item.text;
            EXPECT_EQ(b->depth, item.depth) << item.text;
            EXPECT_EQ(b->number, item.number) << item.text;
        }

        const DocBlock* visit = findBlock(*blocks, "the docs");
        ASSERT_TRUE(visit);
        bool linked = false;
        // The link belongs to the run and not to the block, so the run with the linked words has
        // to be found first.
        for (const DocInline& in : visit->inlines)
            if (in.text.contains("the docs")) linked = in.marks.link == QStringLiteral("https://example.com/docs");
        EXPECT_TRUE(linked);
        EXPECT_EQ(textOf(visit->inlines), "Visit the docs today.");

        const DocBlock* bold = findBlock(*blocks, "Plain and");
        ASSERT_TRUE(bold);
        EXPECT_TRUE(textOf(bold->inlines).startsWith("Plain and bold and italic words with a note[1] and another[2]."));
        for (const DocInline& in : bold->inlines) {
            if (in.text == u"bold") {
                EXPECT_TRUE(in.marks.bold);
            }
            // The mark of a note is a run of its own, raised and linked.
            if (in.text == u"[1]") {
                EXPECT_TRUE(in.marks.sup);
                EXPECT_EQ(in.marks.link, QStringLiteral("#"));
            }
        }

        // Tracked changes read as accepted.
        EXPECT_TRUE(findBlock(*blocks, "Kept text inserted words end."));
        EXPECT_FALSE(findBlock(*blocks, "deleted words"));

        const DocBlock* table = nullptr;
        const DocBlock* picture = nullptr;
        // The table and the picture are found by kind, since a table block has no text of its own
        // to search for and the picture's place differs from the text around it.
        for (const DocBlock& b : *blocks) {
            if (b.kind == DocBlock::Kind::table) table = &b;
            for (const DocInline& in : b.inlines)
                if (in.kind == DocInline::Kind::picture) picture = &b;
        }
        ASSERT_TRUE(table);
        ASSERT_EQ(table->rows.size(), 4u);
        EXPECT_TRUE(table->rows[0].header);
        // The first cell of this row also covers the row below, which therefore lists two cells
        // and not three. In the last row one cell covers two columns, so two cells fill the width
        // again.
        ASSERT_EQ(table->rows[1].cells.size(), 3u);
        EXPECT_EQ(table->rows[1].cells[0].rowSpan, 2);
        EXPECT_EQ(table->rows[2].cells.size(), 2u);
        ASSERT_EQ(table->rows[3].cells.size(), 2u);
        EXPECT_EQ(table->rows[3].cells[0].colSpan, 2);
        EXPECT_EQ(textOf(table->rows[3].cells[1].blocks.at(0).inlines), "46");

        ASSERT_TRUE(picture);
        // The picture must be the first inline of its block; its size and its alternative text
        // come from the document.
        const DocPicture& image = *picture->inlines.front().picture;
        EXPECT_EQ(image.contentType, QStringLiteral("image/png"));
        EXPECT_EQ(image.width, 40);
        EXPECT_EQ(image.height, 30);
        EXPECT_EQ(image.alt, QStringLiteral("A red box"));

        // The notes close the document as one numbered list.
        const DocBlock& last = blocks->back();
        const DocBlock& before = (*blocks)[blocks->size() - 2];
        EXPECT_EQ(before.kind, DocBlock::Kind::item);
        EXPECT_EQ(before.number, 1);
        // After the text of a note comes an arrow, which is the link back.
        EXPECT_EQ(textOf(before.inlines), QStringLiteral("First note text. \u2191"));
        EXPECT_EQ(last.number, 2);
        EXPECT_EQ(textOf(last.inlines), QStringLiteral("Second note text. \u2191"));
        EXPECT_EQ(last.inlines.back().marks.link, QStringLiteral("#"));

        // Opened again because blocks() returns the blocks alone; the flags are on the opened
        // document.
        const auto opened = DocxReader::open(fixture(name));
        ASSERT_TRUE(opened);
        EXPECT_TRUE(opened->tracked);
        EXPECT_FALSE(opened->charts);
        EXPECT_FALSE(opened->equations);
    }
}

TEST(DocxReaderTest, UnreadablePackagesGiveNothingAndEmptyBodiesGiveNoBlocks)
{
    // Each refusal has another cause: no zip at all, no main part in the package, XML that ends
    // with its elements still open, and no file at the path.
    EXPECT_FALSE(DocxReader::open(QByteArray("not a zip at all")));
    ZipWriter noMain;
    noMain.add("word/other.xml", "<x/>");
    EXPECT_FALSE(DocxReader::open(noMain.finish()));
    ZipWriter broken;
    broken.add("word/document.xml", "<w:document><w:body><w:p>");
    EXPECT_FALSE(DocxReader::open(broken.finish()));
    EXPECT_FALSE(DocxReader::blocks(fixture("missing.docx")));

    // previewOf() also checks that the package opens, so an empty result here means a readable
    // document in which no paragraph has any text.
    const auto empty = previewOf(wordPackage("<w:p/><w:p><w:r><w:t></w:t></w:r></w:p>"));
    EXPECT_TRUE(empty.empty());
}

TEST(DocxReaderTest, MainPartAndItsRelationshipsComeFromThePackageRelationships)
{
    const QString body = QStringLiteral("<w:p><w:hyperlink r:id=\"rId9\" w:anchor=\"part\"><w:r><w:t>Moved</w:t></w:r>"
                                        "</w:hyperlink></w:p>");
    // The last argument puts the main part at word/document2.xml. Its relationships must then be
    // read from the file named after it, document2.xml.rels, or rId9 would have no target.
    const QByteArray package = wordPackage(
        body,
        {{"_rels/.rels", relationshipsXML(documentRels)},
         {"word/_rels/document2.xml.rels",
          relationshipsXML("<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships/hyperlink\" Target=\"https://example.org/a#old\" TargetMode=\"External\"/>")}},
        "word/document2.xml");
    const auto blocks = previewOf(package);
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].inlines.size(), 1u);
    // The anchor on the hyperlink replaces the fragment of the target: "a#old" with the anchor
    // "part" gives "a#part".
    EXPECT_EQ(blocks[0].inlines[0].marks.link, QStringLiteral("https://example.org/a#part"));
    EXPECT_EQ(DocxReader::mainPartPath(*ZipArchive::open(package)), QStringLiteral("word/document2.xml"));
}

TEST(DocxReaderTest, DeletedParagraphMarksJoinTheNextParagraph)
{
    // A w:del inside the properties of the paragraph mark deletes the mark and not the text, so
    // the paragraph runs on into the next one. A w:del around a run removes the text of that run.
    const QString body = QStringLiteral(
        "<w:p><w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"a\"/></w:rPr></w:pPr><w:r><w:t xml:space=\"preserve\">One </w:t></w:r></w:p>"
        "<w:p><w:r><w:t>two</w:t></w:r><w:del w:id=\"2\" w:author=\"a\"><w:r><w:delText> gone</w:delText></w:r></w:del>"
        "<w:ins w:id=\"3\" w:author=\"a\"><w:r><w:t xml:space=\"preserve\"> added</w:t></w:r></w:ins></w:p>");
    const QByteArray package = wordPackage(body);
    const auto blocks = previewOf(package);
    ASSERT_EQ(blocks.size(), 1u);
    // Pieced together from "One ", "two" and the inserted " added"; the deleted " gone" is left
    // out.
    EXPECT_EQ(textOf(blocks[0].inlines), "One two added");
    EXPECT_TRUE(DocxReader::open(package)->tracked);
}

TEST(DocxReaderTest, FieldsSymbolsAndCheckBoxes)
{
    // A field runs from begin to end. What stands before the separate mark is its instruction, and
    // what stands after it is the result that is shown. The six paragraphs cover a web link, a
    // link to a bookmark, a form check box, symbols, a check box as a content control, and breaks.
    const QString body = QStringLiteral(
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> HYPERLINK \"https://field.example/x\" "
        "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>field link</w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t xml:space=\"preserve\"> plain</w:t></w:r></w:p>"
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>HYPERLINK \\l \"bm\"</w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>inside</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:checkBox><w:default w:val=\"1\"/></w:checkBox></w:ffData>"
        "</w:fldChar></w:r><w:r><w:instrText> FORMCHECKBOX </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
        "<w:r><w:t xml:space=\"preserve\"> Done</w:t></w:r></w:p>"
        "<w:p><w:r><w:sym w:font=\"Wingdings\" w:char=\"F0FC\"/><w:sym w:font=\"Symbol\" w:char=\"F0B7\"/>"
        "<w:sym w:font=\"Symbol\" w:char=\"F041\"/><w:sym w:font=\"Arial\" w:char=\"0041\"/></w:r></w:p>"
        "<w:p><w:sdt><w:sdtPr><w14:checkbox><w14:checked w14:val=\"1\"/></w14:checkbox></w:sdtPr><w:sdtContent>"
        "<w:r><w:t>\u2612</w:t></w:r></w:sdtContent></w:sdt><w:r><w:t xml:space=\"preserve\"> Boxed</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>page</w:t><w:br w:type=\"page\"/><w:t>after</w:t><w:br/><w:t>line</w:t></w:r></w:p>");
    const auto blocks = previewOf(wordPackage(body));
    ASSERT_EQ(blocks.size(), 6u);
    ASSERT_EQ(blocks[0].inlines.size(), 2u);
    // The text after the end mark is plain again, so the paragraph splits into a linked run and
    // one without a link.
    EXPECT_EQ(blocks[0].inlines[0].text, "field link");
    EXPECT_EQ(blocks[0].inlines[0].marks.link, QStringLiteral("https://field.example/x"));
    EXPECT_FALSE(blocks[0].inlines[1].marks.link);
    // The \l switch names a place in the same document, which becomes a link with nothing before
    // the "#".
    EXPECT_EQ(blocks[1].inlines.at(0).marks.link, QStringLiteral("#bm"));
    ASSERT_EQ(blocks[2].inlines.size(), 2u);
    // This field has no separate mark and no result. The box and its state come from the form
    // data, where the default value of 1 means ticked.
    EXPECT_EQ(blocks[2].inlines[0].kind, DocInline::Kind::checkbox);
    EXPECT_TRUE(blocks[2].inlines[0].checked);
    // Characters of the symbol fonts are mapped to ordinary ones: F0FC in Wingdings is a tick and
    // F0B7 in Symbol a bullet. The last two symbols together leave one character, the A.
    EXPECT_EQ(textOf(blocks[3].inlines), QStringLiteral("\u2713\u2022A"));
    // The box character inside the content control is replaced by the check box, so it doesn't
    // appear in the text a second time.
    EXPECT_EQ(blocks[4].inlines.at(0).kind, DocInline::Kind::checkbox);
    EXPECT_TRUE(blocks[4].inlines.at(0).checked);
    EXPECT_EQ(textOf(blocks[4].inlines), " Boxed");
    ASSERT_EQ(blocks[5].inlines.size(), 3u);
    // A page break leaves no trace and the words on both sides of it join in one run; a plain
    // break becomes an inline of its own. That makes three inlines.
    EXPECT_EQ(blocks[5].inlines[0].text, "pageafter");
    EXPECT_EQ(blocks[5].inlines[1].kind, DocInline::Kind::lineBreak);
}

// The body is let go element by element as it is read; what one element
// leaves open for the next (a field begun, with its check box, a paragraph
// mark deleted) is still there when the next one comes, however far on.
TEST(DocxReaderTest, WhatCarriesAcrossParagraphsOutlivesTheParagraph)
{
    // Three paragraphs stand between the start of a field and its end, so the state has to survive
    // several elements.
    const QString filler = QStringLiteral("<w:p><w:r><w:t>between</w:t></w:r></w:p>").repeated(3);
    const QString body =
        QStringLiteral("<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:checkBox><w:default w:val=\"1\"/>"
                       "</w:checkBox></w:ffData></w:fldChar></w:r><w:r><w:instrText> FORMCHECKBOX </w:instrText></w:r></w:p>") +
        filler +
        QStringLiteral("<w:p><w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t xml:space=\"preserve\"> Ticked</w:t>"
                       "</w:r></w:p>"
                       "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> HYPERLINK "
                       "\"https://field.example/far\" </w:instrText></w:r></w:p>") +
        filler +
        QStringLiteral("<w:p><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>far link</w:t></w:r>"
                       "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
                       "<w:p><w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"a\"/></w:rPr></w:pPr><w:r>"
                       "<w:t xml:space=\"preserve\">Joined </w:t></w:r></w:p><w:p><w:r><w:t>on</w:t></w:r></w:p>");
    const auto blocks = previewOf(wordPackage(body));
    // The two paragraphs that only begin a field give no block, but the filler inside an open
    // field does. So 0 to 2 are filler, 3 is the ticked box, 4 to 6 are filler, 7 is the link and
    // 8 is the joined pair.
    ASSERT_EQ(blocks.size(), 9u);
    const DocBlock& ticked = blocks[3];
    ASSERT_FALSE(ticked.inlines.empty());
    EXPECT_EQ(ticked.inlines[0].kind, DocInline::Kind::checkbox);
    EXPECT_TRUE(ticked.inlines[0].checked);
    EXPECT_EQ(textOf(ticked.inlines), " Ticked");
    const DocBlock& linked = blocks[7];
    ASSERT_FALSE(linked.inlines.empty());
    EXPECT_EQ(linked.inlines[0].text, "far link");
    EXPECT_EQ(linked.inlines[0].marks.link, QStringLiteral("https://field.example/far"));
    EXPECT_EQ(textOf(blocks[8].inlines), "Joined on");
}

TEST(DocxReaderTest, VerticalMergesBecomeRowSpans)
{
    // Builds a table cell; the properties hold its merges and its column span.
    auto cell = [](const QString& text, const QString& props = {}) {
        return QStringLiteral("<w:tc><w:tcPr>") + props + QStringLiteral("</w:tcPr>") + para(text) + QStringLiteral("</w:tc>");
    };
    // Word writes a vertical merge cell by cell: "restart" opens it, and a vMerge with no value
    // carries on the cell above.
    const QString restart = QStringLiteral("<w:vMerge w:val=\"restart\"/>"), cont = QStringLiteral("<w:vMerge/>");
    const QString body = QStringLiteral("<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid>") +
                         "<w:tr><w:trPr><w:tblHeader/></w:trPr>" + cell("A", restart) + cell("B") + "</w:tr>" +
                         "<w:tr>" + cell("", cont) + cell("C") + "</w:tr>" + "<w:tr>" + cell("", cont) + cell("D") + "</w:tr>" +
                         "<w:tr><w:trPr><w:del w:id=\"1\" w:author=\"a\"/></w:trPr>" + cell("gone") + "</w:tr>" +
                         "<w:tr>" + cell("wide", "<w:gridSpan w:val=\"2\"/>") + "</w:tr></w:tbl>";
    const auto blocks = previewOf(wordPackage(body));
    ASSERT_EQ(blocks.size(), 1u);
    const auto& rows = blocks[0].rows;
    // Five rows are written, but the one marked as deleted is dropped with its text.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].header);
    EXPECT_FALSE(rows[1].header);
    // The opening cell counts itself and the two that carry it on, which makes 3.
    EXPECT_EQ(rows[0].cells[0].rowSpan, 3);
    // The cells that carry on a merge are taken out of their rows, so the first cell left in this
    // row is "C", and in the next row it is "D".
    EXPECT_EQ(rows[1].cells.size(), 1u);
    EXPECT_EQ(textOf(rows[2].cells[0].blocks.at(0).inlines), "D");
    EXPECT_EQ(rows[3].cells[0].colSpan, 2);
}

TEST(DocxReaderTest, FlagsTellWhatTheBodyDoesNotHold)
{
    const QString headerRel = QStringLiteral(
        "<Relationship Id=\"rIdH\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
        "Target=\"header1.xml\"/>");
    // A header that holds nothing but spaces must not raise the flag, while a drawing in it does,
    // even an empty one.
    const QString blankHeader = wordXML("hdr", "<w:p><w:r><w:t xml:space=\"preserve\">   </w:t></w:r></w:p>");
    const QString pictureHeader = wordXML("hdr", "<w:p><w:r><w:drawing/></w:r></w:p>");
    const QString chart = QStringLiteral("<w:p><w:r><w:drawing><wp:inline><a:graphic><a:graphicData "
                                         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"/></a:graphic>"
                                         "</wp:inline></w:drawing></w:r></w:p>");
    // The Choice has nothing in it, so the equation is found only if the Fallback is read.
    const QString equation = QStringLiteral("<w:p><mc:AlternateContent><mc:Choice Requires=\"x\"/><mc:Fallback><m:oMath/>"
                                            "</mc:Fallback></mc:AlternateContent></w:p>");
    const QString comments = wordXML("comments", "<w:comment w:id=\"0\"><w:p/></w:comment>");

    // The header is reached through a relationship of the main part, so both the relationship and
    // the header file have to be in the package.
    const auto plain = DocxReader::open(wordPackage(para("x"), {{"word/_rels/document.xml.rels", relationshipsXML(headerRel)},
                                                                {"word/header1.xml", blankHeader}}));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->headers || plain->comments || plain->charts || plain->equations || plain->tracked);

    const auto rich = DocxReader::open(wordPackage(para("x") + chart + equation,
                                                   {{"word/_rels/document.xml.rels", relationshipsXML(headerRel)},
                                                    {"word/header1.xml", pictureHeader},
                                                    {"word/comments.xml", comments}}));
    ASSERT_TRUE(rich);
    EXPECT_TRUE(rich->headers);
    EXPECT_TRUE(rich->comments);
    EXPECT_TRUE(rich->charts);
    EXPECT_TRUE(rich->equations);
}

TEST(DocxReaderTest, ListLevelsFollowNumberingStylesAndCountPerDepth)
{
    // Numbering 3 has no levels of its own and points to the style "Linked", which leads to the
    // decimal numbering 2. Numbering 4 points to the style "Loop", which leads back to numbering
    // 4, so following it has to stop by itself.
    const QString numbering = wordXML(
        "numbering",
        "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl>"
        "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"3\"><w:numStyleLink w:val=\"Linked\"/></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"4\"><w:numStyleLink w:val=\"Loop\"/></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId w:val=\"2\"/></w:num>"
        "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"3\"/></w:num><w:num w:numId=\"4\"><w:abstractNumId w:val=\"4\"/></w:num>");
    // The id Heading1 is defined twice and the second definition has another name; the title must
    // still come out at level 1.
    const QString styles = wordXML(
        "styles",
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"second\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Odd\"><w:name w:val=\"heading 7\"/></w:style>"
        "<w:style w:type=\"numbering\" w:styleId=\"Linked\"><w:pPr><w:numPr><w:numId w:val=\"2\"/></w:numPr></w:pPr></w:style>"
        "<w:style w:type=\"numbering\" w:styleId=\"Loop\"><w:pPr><w:numPr><w:numId w:val=\"4\"/></w:numPr></w:pPr></w:style>");
    auto item = [](const char* text, int numId, int level) {
        return para(text, QStringLiteral("<w:numPr><w:ilvl w:val=\"%1\"/><w:numId w:val=\"%2\"/></w:numPr>").arg(level).arg(numId));
    };
    // Eleven paragraphs are written and the empty one gives no block, which leaves ten.
    const QString body = item("a", 1, 0) + item("b", 1, 1) + item("c", 1, 1) + "<w:p/>" + item("d", 1, 0) +
                         para("Title", "<w:pStyle w:val=\"Heading1\"/>") + item("e", 1, 0) + item("linked", 3, 0) +
                         item("cycle", 4, 0) + para("seven", "<w:pStyle w:val=\"Odd\"/>") + item("deep", 1, 5);
    const auto blocks = previewOf(wordPackage(body, {{"word/numbering.xml", numbering}, {"word/styles.xml", styles}}));
    ASSERT_EQ(blocks.size(), 10u);
    // For a, b, c and d. The inner items b and c count 1 and 2 and don't disturb the outer count,
    // and neither does the empty paragraph, so d is number 2.
    const std::vector<std::pair<qint64, qint64>> depthAndNumber = {{0, 1}, {1, 1}, {1, 2}, {0, 2}};
    for (size_t i = 0; i < depthAndNumber.size(); ++i) {
        EXPECT_EQ(blocks[i].kind, DocBlock::Kind::item) << i;
        EXPECT_EQ(blocks[i].depth, depthAndNumber[i].first) << i;
        EXPECT_EQ(blocks[i].number, depthAndNumber[i].second) << i;
    }
    EXPECT_EQ(blocks[4].level, 1); // Heading1 by its id
    EXPECT_EQ(blocks[5].number, 1); // the heading restarted the count
    EXPECT_TRUE(blocks[6].ordered); // through the numbering style
    EXPECT_EQ(blocks[6].number, 1);
    EXPECT_EQ(blocks[7].kind, DocBlock::Kind::paragraph); // the link cycle ends with no level
    EXPECT_EQ(blocks[8].level, 0);                         // heading 7 is no heading
    EXPECT_EQ(blocks[9].kind, DocBlock::Kind::paragraph);  // too deep for a list
}

TEST(DocxReaderTest, WhiteSpaceTidiesAcrossRunsAndUnderlineIsNotShown)
{
    // The three runs have spaces at each end, so every place where spaces can meet is covered: the
    // start of the paragraph, the join of two runs, and both sides of a line break.
    const QString body = QStringLiteral(
        "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">  a </w:t></w:r><w:r><w:rPr><w:u w:val=\"single\"/></w:rPr>"
        "<w:t xml:space=\"preserve\"> b  </w:t></w:r><w:r><w:br/><w:t xml:space=\"preserve\">   c</w:t></w:r></w:p>");
    const auto blocks = previewOf(wordPackage(body));
    ASSERT_EQ(blocks.size(), 1u);
    const auto& in = blocks[0].inlines;
    ASSERT_EQ(in.size(), 4u);
    // The spaces at the start go, and where the runs meet only the one at the end of the first
    // stays. "b" loses its trailing spaces because a break follows, and "c" its leading ones
    // because it opens a line.
    EXPECT_EQ(in[0].text, "a ");
    EXPECT_TRUE(in[0].marks.bold);
    EXPECT_EQ(in[1].text, "b");
    EXPECT_FALSE(in[1].marks.underline);
    EXPECT_EQ(in[2].kind, DocInline::Kind::lineBreak);
    EXPECT_EQ(in[3].text, "c");
}

TEST(DocxReaderTest, HostilePackagesAreRefusedWhole)
{
    const QString paragraph = QStringLiteral("<w:p><w:r><w:t>deep</w:t></w:r></w:p>");
    // Wraps one paragraph in the given number of content controls. The paragraph stays the same,
    // so only the depth decides whether the package opens.
    auto contentControls = [&](int depth) {
        return QStringLiteral("<w:sdt><w:sdtContent>").repeated(depth) + paragraph +
               QStringLiteral("</w:sdtContent></w:sdt>").repeated(depth);
    };
    // Nested content controls read to the text while the tree stays within
    // its depth (the envelope takes two levels and each control two more).
    const auto shallow = DocxReader::open(wordPackage(contentControls(100)));
    ASSERT_TRUE(shallow);
    // The blocks are a temporary, and the pointer into them is tested before the statement ends;
    // it must not be stored.
    EXPECT_TRUE(findBlock(DocxReader::blocks(*shallow), "deep"));

    struct Case {
        const char* name;
        QByteArray package;
    };
    const QString drawing = QStringLiteral(
        "<w:p><w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"rId9\"/>"
        "</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>");
    // The first three packages go too deep, in the body or in a note; the others hold too many
    // elements. At two levels each, 5,000 controls make 10,000 levels. In the last case each half
    // is within the limit by itself, and the elements wrapped around both carry the sum past it.
    const Case cases[] = {
        {"content controls past the depth", wordPackage(contentControls(5'000))},
        {"bare elements far past the depth", wordPackage(QStringLiteral("<w:p>").repeated(100'000))},
        {"deep notes", wordPackage(paragraph, {{"word/footnotes.xml", wordXML("footnotes", "<w:footnote w:id=\"1\">" +
                                                                            contentControls(5'000) + "</w:footnote>")}})},
        // Each part stays small, but the paragraphs outnumber what one file may hold.
        {"a flood of empty paragraphs", wordPackage(QStringLiteral("<w:p/>").repeated(ReadBudget::defaultElements + 1))},
        // The relationship part counts towards the file as the body does.
        {"relationships that add up with the body",
         wordPackage(QStringLiteral("<w:p/>").repeated(ReadBudget::defaultElements / 2),
                     {{"word/_rels/document.xml.rels",
                       relationshipsXML(QStringLiteral("<Relationship/>").repeated(ReadBudget::defaultElements / 2))}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A package past a limit gives nothing at all, not the part that was read before the limit
        // was met.
        EXPECT_FALSE(DocxReader::open(c.package));
    }

    // One picture shown many times is read (and charged) once, so the file
    // reads though its uses would add up past the budget.
    const QString rels = relationshipsXML(
        "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
        "Target=\"media/p.png\"/>");
    // 3 MiB of text stands in for the image. Charged once it is small, but charged for each of the
    // 200 drawings it would come to 600 MiB.
    const QString picture(3 * 1024 * 1024, u'x');
    const auto pictured = DocxReader::open(
        wordPackage(drawing.repeated(200), {{"word/_rels/document.xml.rels", rels}, {"word/media/p.png", picture}}));
    ASSERT_TRUE(pictured);
    // One node for each paragraph with a drawing, so none was dropped for showing the same picture
    // again.
    EXPECT_EQ(pictured->nodes.size(), 200u);
}

// The first blocks of a long document hold what all of its blocks begin
// with, up to the characters asked for, whatever lies where the reading
// stops; only a document shorter than that is read whole, notes and all.
TEST(DocxReaderTest, FirstBlocksBeginAsTheWholeDocumentDoes)
{
    const QString words = QStringLiteral("harbour ledger minutes revenue tender survey lantern meadow orchard ");
    const QString prose = para(words.repeated(2));
    const QString noted = QStringLiteral("<w:p><w:r><w:t>noted</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r>"
                                         "<w:r><w:t xml:space=\"preserve\"> and on</w:t></w:r></w:p>");
    const QString table = QStringLiteral("<w:tbl><w:tr><w:tc>") + prose + QStringLiteral("</w:tc><w:tc>") + prose +
                          QStringLiteral("</w:tc></w:tr></w:tbl>");
    const QString loose = QStringLiteral("<w:r><w:t>loose run</w:t></w:r>");
    const QString notes = wordXML("footnotes", "<w:footnote w:id=\"1\"><w:p><w:r><w:t>the note</w:t></w:r></w:p></w:footnote>");
    // The body, the characters to ask for, and whether the document is shorter than that, in which
    // case it must be read to its end.
    struct Case {
        const char* name;
        QString body;
        qsizetype characters;
        bool whole;
    };
    // The bodies differ in what lies where the reading stops: a plain paragraph, a note mark, a
    // table, loose runs that belong to no paragraph, or the middle of the first table.
    const Case cases[] = {
        {"prose", prose.repeated(400), 2'000, false},
        {"note marks in every paragraph", (noted + prose).repeated(200), 3'000, false},
        {"tables between paragraphs", (table + prose + prose).repeated(100), 2'500, false},
        {"loose runs where the reading stops", (prose + loose + loose).repeated(200), 1'000, false},
        {"stopping inside the first table", table.repeated(50), 100, false},
        {"shorter than asked", noted + table + loose, 20'000, true},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".docx"));
        ASSERT_TRUE(test::writeFile(path, wordPackage(c.body, {{"word/footnotes.xml", notes}})));
        const auto all = DocxReader::blocks(path);
        const auto first = DocxReader::firstBlocks(path, c.characters);
        ASSERT_TRUE(all && first);
        const QString allText = docPlainText(*all), firstText = docPlainText(*first);
        // Checks the case itself: a document meant to be cut must really be longer than the
        // characters asked for, and the other one must not be. Otherwise the comparisons below
        // would prove little.
        ASSERT_EQ(allText.size() > c.characters, !c.whole);
        // Only this many characters are compared, because the reading may stop further on and the
        // two texts can differ from there.
        EXPECT_EQ(firstText.left(c.characters), allText.left(c.characters));
        if (c.whole) {
            EXPECT_EQ(firstText, allText);
            EXPECT_TRUE(firstText.contains(QStringLiteral("the note")));
        } else {
            // Fewer than a quarter of the blocks shows that the reading did stop early, and did
            // not make all of the blocks only to cut them.
            EXPECT_LT(first->size(), all->size() / 4);
        }
    }
    // A file that can't be read gives no result, which differs from a document with no blocks.
    EXPECT_FALSE(DocxReader::firstBlocks(dir.filePath(QStringLiteral("missing.docx")), 100));

    // Read only so far, the document says so and leaves its notes unread.
    std::vector<size_t> added;
    // The callback sees the nodes gathered so far after each element of the body, and returning
    // true ends the reading. Here that is the third call.
    const auto opened = DocxReader::open(wordPackage((noted + prose).repeated(50), {{"word/footnotes.xml", notes}}),
                                         [&](const std::vector<DNode>& nodes) {
                                             added.push_back(nodes.size());
                                             return added.size() == 3;
                                         });
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->partial);
    // One node came with each call, and nothing was read after the call that asked to stop.
    EXPECT_EQ(opened->nodes.size(), 3u);
    EXPECT_TRUE(opened->notes.isEmpty());
    // The same package without a callback is read to its end, so what was left out above is down
    // to the early stop.
    const auto whole = DocxReader::open(wordPackage((noted + prose).repeated(50), {{"word/footnotes.xml", notes}}));
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->partial);
    EXPECT_EQ(whole->notes.size(), 1);
}

// The blocks of a file are made as its body is read, one element at a time,
// and come out as those of the whole body read first: list counters, loose
// runs and note marks carry across the elements, and the notes follow.
TEST(DocxReaderTest, BlocksMadeAsTheBodyIsReadAreThoseOfTheWholeBody)
{
    // Level 0 is decimal and level 1 bulleted, so the items below carry two counters of different
    // kinds.
    const QString numbering = wordXML(
        "numbering", "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
                     "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
                     "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num>");
    const auto item = [](const char* text, int level) {
        return para(text, QStringLiteral("<w:numPr><w:ilvl w:val=\"%1\"/><w:numId w:val=\"1\"/></w:numPr>").arg(level));
    };
    const QString noted = QStringLiteral("<w:p><w:r><w:t>noted</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>");
    const QString notes = wordXML("footnotes", "<w:footnote w:id=\"1\"><w:p><w:r><w:t>the note</w:t></w:r></w:p></w:footnote>");
    const QString loose = QStringLiteral("<w:r><w:t>loose run</w:t></w:r>");
    const QString table = QStringLiteral("<w:tbl><w:tr><w:tc>") + item("in a cell", 0) + QStringLiteral("</w:tc></w:tr></w:tbl>");
    // Puts between the list items whatever could upset a state carried from one element to the
    // next: empty paragraphs, two loose runs in a row, a note, and a table with an item of the
    // same list in its cell. It ends on a loose run, which no later element closes.
    const QString body = item("one", 0) + "<w:p/>" + item("two", 0) + item("under", 1) + item("three", 0) + loose + loose +
                         "<w:p/>" + noted + item("after", 0) + table + item("again", 0) + noted + loose;
    QTemporaryDir dir;
    QStringList paths = {fixture("npm-docx-features.docx"), fixture("libreoffice-features.docx"),
                         dir.filePath(QStringLiteral("made.docx"))};
    ASSERT_TRUE(test::writeFile(paths.last(),
                                wordPackage(body, {{"word/numbering.xml", numbering}, {"word/footnotes.xml", notes}})));
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        // The first way keeps the nodes of the whole body and makes the blocks from them at the
        // end; the second makes the blocks as each element is read.
        const auto opened = DocxReader::open(path);
        const auto streamed = DocxReader::blocks(path);
        ASSERT_TRUE(opened && streamed);
        // Two empty lists would compare as equal, so the result must have something in it.
        EXPECT_FALSE(streamed->empty());
        EXPECT_EQ(unpictured(*streamed), unpictured(DocxReader::blocks(*opened)));
    }

    // What the reader of the body takes of each element's nodes is not kept.
    const auto taken = DocxReader::open(paths.last(), [](std::vector<DNode>& added) {
        added.clear();
        return false;
    });
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->nodes.empty());
    EXPECT_FALSE(taken->partial);
    // The notes are still read after a body whose nodes were taken away, and the one note counts
    // once although the body refers to it twice.
    EXPECT_EQ(taken->notes.size(), 1);
}
