/*
 * Feeds page documents, as JSON, to DocxWriter::write and checks the resulting .docx bytes by
 * unzipping single parts and comparing literal XML fragments. Because the fragments are matched as
 * exact text, a change in attribute order or spacing in the writer breaks them even if the XML
 * means the same. Most results are also opened again with DocxReader, so writer and reader have to
 * agree on what the markup means. Two tests start from fixture files, turned into page documents
 * by DocxEdit. The last one hands the written file to external programs and looks at the text they
 * extract.
 */
#include "office/word/DocxEdit.h"
#include "office/word/DocxReader.h"
#include "office/word/DocxWriter.h"
#include "office/document/DocPicture.h"
#include "platform/ZipArchive.h"
#include "WordPackage.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

QString fixture(const char* name)
{
    return test::sourcePath(u"tests/office/fixtures/") + QString::fromLatin1(name);
}

// Takes just the content array and wraps it in the doc node. Qt turns JSON it can't parse into an
// empty object, so a typo in a test's literal shows up as missing text in the output rather than
// as a parse error.
QJsonObject page(const char* json)
{
    return QJsonDocument::fromJson(QByteArray("{\"type\":\"doc\",\"content\":") + json + "}").object();
}

// A package that doesn't open fails the test here, while a path the package lacks quietly gives an
// empty string. A check that some text is absent therefore also passes when the part is absent, so
// pair it with a check that text is present. EXPECT is used because ASSERT can't return from a
// function with a result.
QString part(const QByteArray& package, const char* path)
{
    const auto zip = ZipArchive::open(package);
    EXPECT_TRUE(zip);
    return zip ? QString::fromUtf8(zip->data(QLatin1String(path)).value_or(QByteArray())) : QString();
}

// The encoding of the bytes and the type named in the URL are separate arguments, so a test can
// make them disagree. Pictures of the same size and format come out as identical bytes, as the
// fill is one colour.
QString dataURL(int width, int height, const char* format = "PNG", const char* type = "image/png")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return QStringLiteral("data:") + QLatin1String(type) + QStringLiteral(";base64,") + QString::fromLatin1(buffer.data().toBase64());
}

// The result includes both markers. The search for the end begins at the start marker itself, so
// "<w:styles" with ">" gives the whole opening tag with its attributes. If either marker is
// missing the result is empty, and contains() is true for empty text.
QString between(const QString& text, const QString& from, const QString& to)
{
    const qsizetype start = text.indexOf(from);
    if (start < 0) return {};
    const qsizetype end = text.indexOf(to, start);
    return end < 0 ? QString() : text.mid(start, end - start + to.size());
}

// A Word document can hold earlier section properties inside paragraphs; the last ones belong to
// the body, so the search runs from the end. With none present, the index -1 makes mid() return
// the whole text.
QString sectionOf(const QString& document)
{
    return document.mid(document.lastIndexOf("<w:sectPr"));
}

} // namespace

TEST(DocxWriterTest, WithoutAnOriginalThePackageIsBuiltFromDefaults)
{
    const QString picture = dataURL(300, 200);
    // The heading level and the second list's start are strings while the first list's start is a
    // number, so both forms have to be accepted. The third list has no start at all and must count
    // from 1.
    const QJsonObject doc = page(QStringLiteral(R"([
        {"type":"heading","attrs":{"level":"3"},"content":[{"type":"text","text":"Plan"}]},
        {"type":"paragraph","content":[
            {"type":"text","text":"one","marks":[{"type":"link","attrs":{"href":"https://a.example/x?a=1&b=2"}}]},
            {"type":"text","text":" two","marks":[{"type":"link","attrs":{"href":"https://a.example/x?a=1&b=2"}}]},
            {"type":"text","text":" mail","marks":[{"type":"link","attrs":{"href":"mailto:someone@example.com"}}]},
            {"type":"text","text":" local","marks":[{"type":"link","attrs":{"href":"notes/page"}}]}]},
        {"type":"image","attrs":{"src":"%1","alt":"Blue"}},
        {"type":"orderedList","attrs":{"start":1},"content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]}]},
        {"type":"orderedList","attrs":{"start":"5"},"content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]},
        {"type":"orderedList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"c"}]}]}]}
    ])").arg(picture).toUtf8().constData());
    // The title contains characters that XML reserves, which the core properties check below
    // expects to see escaped.
    const QByteArray package = DocxWriter::write(doc, std::nullopt, "A & <B>");

    const QString document = part(package, "word/document.xml");
    EXPECT_TRUE(document.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document mc:Ignorable=\"w14 w15 wp14\" xmlns:wpc="));
    // Page sizes are in twentieths of a point: 11906 by 16838 is A4, and margins of 1440 are one
    // inch.
    EXPECT_TRUE(document.endsWith(
        "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\" w:orient=\"portrait\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
        "w:bottom=\"1440\" w:left=\"1440\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/><w:pgNumType/>"
        "<w:docGrid w:linePitch=\"360\"/></w:sectPr></w:body></w:document>"));
    EXPECT_TRUE(document.contains("<w:p><w:pPr><w:pStyle w:val=\"Heading3\"/></w:pPr><w:r><w:t xml:space=\"preserve\">Plan</w:t></w:r></w:p>"));
    // Neighbouring runs with one target share a hyperlink; a relative link stays plain runs.
    EXPECT_TRUE(document.contains("<w:hyperlink w:history=\"1\" r:id=\"rIdLink1\"><w:r><w:rPr><w:rStyle w:val=\"Hyperlink\"/>"
                                  "<w:color w:val=\"0563C1\"/><w:u w:val=\"single\"/></w:rPr><w:t xml:space=\"preserve\">one</w:t>"
                                  "</w:r><w:r>"));
    // Four linked runs give two hyperlinks: the first two share a target and are merged, the mail
    // link gets its own, and "notes/page" gets none.
    EXPECT_EQ(document.count("<w:hyperlink "), 2);
    // Extents are in EMU, 914400 to the inch, which is 9525 per pixel at 96 dpi: 300 x 9525 =
    // 2857500 and 200 x 9525 = 1905000.
    EXPECT_TRUE(document.contains("<wp:extent cx=\"2857500\" cy=\"1905000\"/>")); // 300 x 200 pixels, not enlarged

    const QString rels = part(package, "word/_rels/document.xml.rels");
    // The ampersand in the address has to be escaped in the attribute, and TargetMode="External"
    // keeps the address from being taken for a part inside the package.
    EXPECT_TRUE(rels.contains("<Relationship Id=\"rIdLink1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                              "relationships/hyperlink\" Target=\"https://a.example/x?a=1&amp;b=2\" TargetMode=\"External\"/>"));
    EXPECT_TRUE(rels.contains("Id=\"rIdLink2\""));
    EXPECT_TRUE(rels.contains(QRegularExpression("Id=\"rId7\" Type=\"[^\"]*/image\" Target=\"media/[0-9a-f]{40}\\.png\"")));
    EXPECT_TRUE(rels.contains("Id=\"rId10\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/fontTable\""));

    // Three ordered lists start at 1, 5 and 1. Lists with the same start share an abstract
    // definition, so the first and third use 3, the second uses 4, and no 5 is written.
    const QString numbering = part(package, "word/numbering.xml");
    EXPECT_TRUE(numbering.contains("w:abstractNumId=\"3\""));
    EXPECT_TRUE(numbering.contains("w:abstractNumId=\"4\""));
    EXPECT_FALSE(numbering.contains("w:abstractNumId=\"5\""));
    // Each list still gets its own w:num with a start override. Without that, the third list would
    // carry on counting from the first, since both point to abstract definition 3.
    EXPECT_TRUE(numbering.contains("<w:num w:numId=\"2\"><w:abstractNumId w:val=\"3\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/>"));
    EXPECT_TRUE(numbering.contains("<w:num w:numId=\"3\"><w:abstractNumId w:val=\"4\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"5\"/>"));
    EXPECT_TRUE(numbering.contains("<w:num w:numId=\"4\"><w:abstractNumId w:val=\"3\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/>"));

    EXPECT_TRUE(part(package, "word/styles.xml").contains("<w:rFonts w:ascii=\"Calibri\" w:cs=\"Calibri\" w:eastAsia=\"Calibri\" w:hAnsi=\"Calibri\"/>"));
    const QString core = part(package, "docProps/core.xml");
    EXPECT_TRUE(core.contains("<dc:title>A &amp; &lt;B&gt;</dc:title><dc:creator>Corbelia</dc:creator><cp:lastModifiedBy>Corbelia</cp:lastModifiedBy><cp:revision>1</cp:revision>"));
    // The opening tags may carry attributes, so the text is cut out as what lies between the first
    // '>' and the next '<'. Both times must be the same for a newly built package.
    EXPECT_EQ(between(core, "<dcterms:created", "</dcterms:created>").section('>', 1, 1).section('<', 0, 0),
              between(core, "<dcterms:modified", "</dcterms:modified>").section('>', 1, 1).section('<', 0, 0));

    // Our own reader reads it back.
    const auto opened = DocxReader::open(package);
    ASSERT_TRUE(opened);
    const auto blocks = DocxReader::blocks(*opened);
    // Heading, paragraph, picture and one item from each of the three lists make six blocks. This
    // is an ASSERT because the lines below index into the vector.
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(blocks[0].level, 3);
    EXPECT_EQ(blocks[1].inlines.at(0).marks.link, QStringLiteral("https://a.example/x?a=1&b=2"));
    EXPECT_EQ(blocks[2].inlines.at(0).picture->width, 300);
    EXPECT_EQ(blocks[4].kind, DocBlock::Kind::item);
    EXPECT_TRUE(blocks[4].ordered);

    // Bytes that aren't a package are treated like no original, and a page without content still
    // gets one empty paragraph in the body.
    const QByteArray empty = DocxWriter::write(QJsonObject{}, QByteArray("not a package"), "t");
    EXPECT_TRUE(part(empty, "word/document.xml").contains("<w:body><w:p/><w:sectPr>"));
    // Number 1 is present even when the page has no list, which is why the lists in these tests
    // start at number 2.
    EXPECT_TRUE(part(empty, "word/numbering.xml").endsWith(
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/>"
        "</w:lvlOverride></w:num></w:numbering>"));
}

TEST(DocxWriterTest, BodyBlocksBecomeParagraphsListsTablesAndPictures)
{
    const QString big = dataURL(2000, 1000);
    // Despite the variable's name the bytes are BMP, under a type that doesn't tell what they are.
    const QString webp = dataURL(10, 10, "BMP", "image/x-unknown");
    const QJsonObject doc = page(QStringLiteral(R"([
        {"type":"taskList","content":[
            {"type":"taskItem","attrs":{"checked":true},"content":[{"type":"paragraph","content":[{"type":"text","text":"done"}]}]},
            {"type":"taskItem","attrs":{"checked":false},"content":[{"type":"paragraph"}]}]},
        {"type":"codeBlock","content":[{"type":"text","text":"a\n\nb"}]},
        {"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"\tquoted <&> \u0001end"}]}]},
        {"type":"bulletList","content":[{"type":"listItem","content":[
            {"type":"paragraph","content":[{"type":"text","text":"outer"}]},
            {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"inner"}]}]}]},
            {"type":"paragraph","content":[{"type":"text","text":"more"}]}]}]},
        {"type":"table","content":[
            {"type":"tableRow","content":[
                {"type":"tableHeader","attrs":{"rowspan":3},"content":[{"type":"paragraph","content":[{"type":"text","text":"tall"}]}]},
                {"type":"tableHeader","content":[{"type":"paragraph","content":[{"type":"text","text":"h"}]}]}]},
            {"type":"tableRow","content":[{"type":"tableCell","content":[{"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell"}]}]}]}]},
            {"type":"tableRow","content":[{"type":"tableCell","content":[{"type":"paragraph"}]}]}]},
        {"type":"image","attrs":{"src":"%1","alt":"wide"}},
        {"type":"image","attrs":{"src":"%1","alt":"again"}},
        {"type":"image","attrs":{"src":"%2"}},
        {"type":"image","attrs":{"src":"https://example.com/a.png","alt":"far"}},
        {"type":"horizontalRule"}
    ])").arg(big, webp).toUtf8().constData());
    const QByteArray package = DocxWriter::write(doc, std::nullopt, "t");
    const QString document = part(package, "word/document.xml");

    // A task item is an indented paragraph, not a numbered one; its box is a character in a
    // separate run with a symbol font, so the item's text keeps its own font.
    EXPECT_TRUE(document.contains("<w:p><w:pPr><w:ind w:left=\"720\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Segoe UI Symbol\" "
                                  "w:cs=\"Segoe UI Symbol\" w:eastAsia=\"Segoe UI Symbol\" w:hAnsi=\"Segoe UI Symbol\"/></w:rPr>"
                                  "<w:t xml:space=\"preserve\">\u2612 </w:t></w:r><w:r><w:t xml:space=\"preserve\">done</w:t></w:r></w:p>"));
    // The unchecked item has an empty paragraph, so the box is its single run.
    EXPECT_TRUE(document.contains("<w:t xml:space=\"preserve\">\u2610 </w:t></w:r></w:p>"));
    // Code is split into one paragraph per line. The blank line in "a\n\nb" must survive as a
    // paragraph without runs, with no space before or after so the shaded lines join up.
    EXPECT_TRUE(document.contains("<w:p><w:pPr><w:shd w:fill=\"F4F4F2\" w:color=\"auto\" w:val=\"clear\"/><w:spacing w:after=\"0\" "
                                  "w:before=\"0\" w:line=\"276\"/></w:pPr></w:p>"));
    // The first code line has space before it (120) but none after.
    EXPECT_TRUE(document.contains("<w:spacing w:after=\"0\" w:before=\"120\" w:line=\"276\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Consolas\""));
    // The tab becomes its own element, reserved characters are escaped, and U+0001 is dropped
    // because XML 1.0 doesn't allow it.
    EXPECT_TRUE(document.contains("<w:pBdr><w:left w:val=\"single\" w:color=\"BFBFBF\" w:sz=\"18\" w:space=\"8\"/></w:pBdr><w:ind w:left=\"360\"/>"
                                  "</w:pPr><w:r><w:tab/><w:t xml:space=\"preserve\">quoted &lt;&amp;&gt; end</w:t></w:r>"));
    EXPECT_TRUE(document.contains("<w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr></w:pPr><w:r><w:t xml:space=\"preserve\">outer"));
    // A nested list stays in the outer list's number 2 and moves to level 1 instead of opening a
    // new number.
    EXPECT_TRUE(document.contains("<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"2\"/></w:numPr></w:pPr><w:r><w:t xml:space=\"preserve\">inner"));
    // A further paragraph of the same item is indented without numbering; with numbering it would
    // show a second bullet.
    EXPECT_TRUE(document.contains("<w:p><w:pPr><w:ind w:left=\"720\"/></w:pPr><w:r><w:t xml:space=\"preserve\">more"));

    // The tall header cell leaves continued cells in the two rows below; a
    // cell ending in a table still ends with a paragraph.
    EXPECT_TRUE(document.contains("<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/><w:shd w:fill=\"F2F2F2\""));
    // A rowspan of 3 is one restart cell plus two continued ones.
    EXPECT_EQ(document.count("<w:vMerge w:val=\"continue\"/>"), 2);
    EXPECT_TRUE(document.contains("</w:tbl><w:p/></w:tc>"));
    // The lower rows list one cell each, but the spanning cell counts too, so the grid has two
    // columns: 2 x 4680 = 9360 twips, or 6.5 inches.
    EXPECT_TRUE(document.contains("<w:tblGrid><w:gridCol w:w=\"4680\"/><w:gridCol w:w=\"4680\"/></w:tblGrid>"));

    // 2000 pixels shrink to the 624 of the text width; the same picture is stored once.
    EXPECT_EQ(document.count("<wp:extent cx=\"5943600\" cy=\"2971800\"/>"), 2);
    // The scaled size is 624 x 9525 = 5943600 wide and, in proportion, 312 x 9525 = 2971800 high.
    // Both drawings point to one relationship.
    EXPECT_EQ(document.count("r:embed=\"rId7\""), 2);
    EXPECT_EQ(document.count("r:embed=\"rId8\""), 1); // the unknown type, stored as PNG
    // Ids are collected from the drawings because two drawings of one shared picture must still
    // differ here.
    QStringList ids;
    for (const QRegularExpressionMatch& m : QRegularExpression("<wp:docPr id=\"(\\d+)\"").globalMatch(document)) ids << m.captured(1);
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 3); // each drawing its own id
    // A picture given by a web address becomes grey italic text with its alt text.
    EXPECT_TRUE(document.contains("<w:r><w:rPr><w:i/><w:iCs/><w:color w:val=\"808080\"/></w:rPr><w:t xml:space=\"preserve\">[Image: far]</w:t>"));
    EXPECT_TRUE(document.contains("<w:bottom w:val=\"single\" w:color=\"BFBFBF\" w:sz=\"6\" w:space=\"1\"/>"));

    const auto zip = ZipArchive::open(package);
    ASSERT_TRUE(zip);
    // Four image nodes leave two stored files: the repeated one counts once and the web address
    // isn't stored.
    EXPECT_EQ(zip->paths().filter(QRegularExpression("^word/media/[0-9a-f]{40}\\.png$")).size(), 2);
    // The package reads back with its table spans.
    const auto blocks = DocxReader::blocks(*DocxReader::open(package));
    for (const DocBlock& b : blocks)
        if (b.kind == DocBlock::Kind::table) {
            EXPECT_EQ(b.rows.at(0).cells.at(0).rowSpan, 3);
            EXPECT_TRUE(b.rows.at(0).header);
        }
}

TEST(DocxWriterTest, ThePageSetupStylesAndCorePropertiesOfTheOriginalSurvive)
{
    for (const char* name : {"npm-docx-features.docx", "libreoffice-features.docx"}) {
        SCOPED_TRACE(name);
        const QByteArray original = test::readFile(fixture(name));
        const auto converted = DocxEdit::pageDocument(fixture(name));
        ASSERT_TRUE(std::holds_alternative<DocxEdit::Converted>(converted));
        const QByteArray package = DocxWriter::write(std::get<DocxEdit::Converted>(converted).doc, original, "ignored");

        const QString before = sectionOf(part(original, "word/document.xml"));
        const QString after = sectionOf(part(package, "word/document.xml"));
        // Attributes are compared one by one because their order and number may differ between the
        // original and the written section.
        auto attribute = [](const QString& section, const char* element, const char* name) {
            const QString tag = between(section, QStringLiteral("<w:") + element, ">");
            return QRegularExpression(QStringLiteral("w:%1=\"([^\"]*)\"").arg(name)).match(tag).captured(1);
        };
        for (const char* a : {"w", "h", "orient"}) EXPECT_EQ(attribute(after, "pgSz", a), attribute(before, "pgSz", a)) << a;
        for (const char* a : {"top", "right", "bottom", "left", "header", "footer"})
            EXPECT_EQ(attribute(after, "pgMar", a), attribute(before, "pgMar", a)) << a;
        // The text width between the margins sizes the table columns.
        const qint64 width = attribute(before, "pgSz", "w").toLongLong() - attribute(before, "pgMar", "left").toLongLong() -
                             attribute(before, "pgMar", "right").toLongLong();
        // Integer division gives the column width of a three-column table. A4 with 1440 margins
        // would give 11906 - 2880 = 9026, and 9026 / 3 = 3008.
        EXPECT_TRUE(part(package, "word/document.xml").contains(QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(width / 3)));

        const QString keptStyles = part(original, "word/styles.xml");
        const QString styles = part(package, "word/styles.xml");
        // The root tag is kept whole, since it declares the namespace prefixes that the copied
        // parts of the styles may use.
        EXPECT_TRUE(styles.contains(between(keptStyles, "<w:styles", ">")));
        EXPECT_EQ(styles.count("<w:docDefaults"), 1);
        EXPECT_EQ(styles.count("<w:latentStyles"), keptStyles.count("<w:latentStyles"));
        EXPECT_LE(styles.count("<w:latentStyles"), 1);
        // The schema wants the defaults ahead of the styles.
        EXPECT_LT(styles.indexOf("<w:docDefaults"), styles.indexOf("<w:style "));
        // Without this element between() would give empty text and the comparison would say
        // nothing.
        if (keptStyles.contains("<w:docDefaults>")) {
            EXPECT_TRUE(styles.contains(between(keptStyles, "<w:docDefaults>", "</w:docDefaults>")));
        }
        // The writer's styles and the original's must not both appear under one id. The closing
        // quote in the pattern keeps ids such as "Heading1Char" out of the count.
        EXPECT_EQ(styles.count("w:styleId=\"Heading1\""), 1);
        EXPECT_EQ(styles.count("w:styleId=\"Hyperlink\""), 1);
        EXPECT_TRUE(styles.contains("<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/>"));
        EXPECT_TRUE(styles.contains("w:styleId=\"Normal\"")); // the original's own styles stay

        const QString core = part(package, "docProps/core.xml");
        // The last editor is replaced while the original's other text stays, and the title passed
        // to write() isn't used when the original supplies the properties.
        EXPECT_TRUE(core.contains("<cp:lastModifiedBy>Corbelia</cp:lastModifiedBy>"));
        EXPECT_TRUE(core.contains("Fixture Maker"));
        EXPECT_FALSE(core.contains("ignored"));

        const auto blocks = DocxReader::blocks(*DocxReader::open(package));
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(blocks.front().level, 1);
    }

    // The page setup comes from the main part the package names.
    const QString section = QStringLiteral("<w:p/><w:sectPr><w:pgSz w:w=\"10000\" w:h=\"20000\"/><w:pgMar w:left=\"1000\" w:right=\"2000\"/></w:sectPr>");
    // The root relationships name word/main.xml as the main part, so a lookup fixed to
    // word/document.xml would miss this page setup.
    const QByteArray elsewhere = test::wordPackage(
        section,
        {{"_rels/.rels", test::relationshipsXML("<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                                                "2006/relationships/officeDocument\" Target=\"word/main.xml\"/>")}},
        "word/main.xml");
    const QString written = part(DocxWriter::write(QJsonObject{}, elsewhere, "t"), "word/document.xml");
    // Missing values are filled in one at a time: left 1000 and right 2000 come from the original,
    // while top and bottom fall back to 1440.
    EXPECT_TRUE(written.contains("<w:pgSz w:w=\"10000\" w:h=\"20000\" w:orient=\"portrait\"/><w:pgMar w:top=\"1440\" w:right=\"2000\" "
                                 "w:bottom=\"1440\" w:left=\"1000\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"));
}

// LibreOffice opens what the writer wrote and finds the page's text in it.
TEST(DocxWriterTest, LibreOfficeReadsTheWrittenDocument)
{
    QTemporaryDir dir;
    const auto converted = DocxEdit::pageDocument(fixture("npm-docx-features.docx"));
    ASSERT_TRUE(std::holds_alternative<DocxEdit::Converted>(converted));
    const QString written = dir.filePath("written.docx");
    ASSERT_TRUE(test::writeFile(written, DocxWriter::write(std::get<DocxEdit::Converted>(converted).doc,
                                                           test::readFile(fixture("npm-docx-features.docx")), "t")));
    QProcess soffice;
    // A profile of its own keeps the conversion apart from a LibreOffice already running under the
    // user's normal profile.
    soffice.start("soffice", {"--headless", "-env:UserInstallation=file://" + dir.filePath("profile"), "--convert-to", "pdf",
                              "--outdir", dir.path(), written});
    // This is also false when the program can't be started, so the test needs soffice, and below
    // it pdftotext, on the machine.
    ASSERT_TRUE(soffice.waitForFinished(150000));
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("written.pdf"))) << soffice.readAllStandardError().toStdString();
    QProcess text;
    text.start("pdftotext", {"-layout", dir.filePath("written.pdf"), "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    // Collapsing whitespace keeps line breaks and column padding from splitting the expected
    // phrases.
    const QString out = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    for (const char* expected : {"Quarterly Report", "Section Two", "Green apples", "Inner step", "Visit the docs today.", "North",
                                 "Total", "Kept text inserted words end.", "First note text.", "Second note text."})
        EXPECT_TRUE(out.contains(QLatin1String(expected))) << expected << "\n" << out.toStdString();
    // Text marked as deleted in the original must not come back, while the inserted words above
    // are ordinary text.
    EXPECT_FALSE(out.contains("deleted words"));
}
