/*
 * Checks how document files turn into preview blocks, from text extraction up to whole files.
 * Tables of small inputs go straight to rtfText and fragmentText; the file test builds archives
 * with ZipWriter in a temporary directory, passes them to previewBlocks and compares the blocks
 * after texts has flattened them into one string. A document with readable content but no words
 * gets a message, whereas an archive without slides or content gives no result. Further tests pin
 * the limits on length and number, and the last ones encode pictures in memory to see which of
 * them DocPicture can display and at what size.
 */
#include "viewers/documents/DocPreview.h"

#include "office/document/DocPicture.h"
#include "platform/ZipWriter.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace corbelia::DocPreview;

namespace {

// Writes each block as a short mark and joins them with " | ": a level 2 block reading "Slide 1"
// becomes "2:Slide 1", and italic runs stand between slashes. An aside shows no text, so its
// wording needs a check of its own. Other marks, such as bold, leave no trace here.
QString texts(const std::vector<DocBlock>& blocks) {
    QStringList out;
    for (const DocBlock& b : blocks) {
        switch (b.kind) {
        case DocBlock::Kind::section:
            out << "§";
            break;
        case DocBlock::Kind::aside:
            out << "aside";
            break;
        case DocBlock::Kind::pre:
            out << "pre:" + b.text;
            break;
        default: {
            QString t = QString::number(b.level) + ":";
            for (const DocInline& in : b.inlines)
                t += in.marks.italic ? "/" + in.text + "/" : in.text;
            out << t;
        }
        }
    }
    return out.join(" | ");
}

// The text is inserted as it stands, so callers pass well-formed, already escaped markup.
QString slideXML(const QString& inside) {
    return "<p:sld xmlns:a=\"a\" xmlns:p=\"p\"><p:cSld><p:spTree>" + inside + "</p:spTree></p:cSld></p:sld>";
}

} // namespace

TEST(RTFTextTest, VisibleTextOnly) {
    const struct {
        const char* rtf;
        const char* text;
    } cases[] = {
        {"{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 Hello\\par World}", "Hello\nWorld"},
        {"{\\rtf1 a\\u8212?b}", "a\u2014b"},
        {"{\\rtf1\\uc0 a\\u8212?b}", "a\u2014?b"},
        {"{\\rtf1 \\u-3844?}", "\U0000F0FC"},
        {"{\\rtf1 caf\\'e9}", "caf\u00E9"},
        {"{\\rtf1 shown{\\*\\unknown hidden}again}", "shownagain"},
        {"{\\rtf1 one\\par\r\ntwo}", "one\ntwo"},
        {"{\\rtf1 one\\par\ntwo}", "one\ntwo"},
        {"{\\rtf1 a}}}b", "ab"}, // text after the document group stays shown
        {"{\\rtf1 text\\par\\par  }", "text"},
        {"{\\rtf1 \\lquote x\\rquote  \\ldblquote y\\rdblquote}", "\u2018x\u2019 \u201Cy\u201D"},
        {"{\\rtf1 a\\tab b\\line c\\emdash\\endash\\bullet}", "a\tb\nc\u2014\u2013\u2022"},
        {"not rtf", ""},
        {"   {\\rtf1 leading space}", "leading space"},
        // Values that are no Unicode scalar give nothing, but still drop
        // their fallback; code points past the first plane come whole.
        {"{\\rtf1 a\\u99999999999?b\\u1114112?c\\u55357?d}", "abcd"},
        {"{\\rtf1 \\u128512?}", "\U0001F600"},
        // Control words between the escape and its fallback use none of it.
        {"{\\rtf1\\uc2 \\u8212\\b\\i xyz}", "\u2014z"},
        // The fallback count is clamped, so a huge one cannot swallow the text.
        {"{\\rtf1\\uc1000 \\u8212 0123456789visible}", "\u2014visible"},
        {"{\\rtf1\\uc-3 \\u8212?}", "\u2014?"},
        // Escaped symbols and hex escapes are fallback characters too.
        {"{\\rtf1\\uc2 \\u8212\\'e9\\{x}", "\u2014x"},
        {"{\\rtf1 a{\\uc3 b}\\u8212?c}", "ab\u2014c"}, // a group's skip ends with it
        {"{\\rtf1 Body{\\footnote Note text}.}", "BodyNote text."},
        {"{\\rtf1 a{\\headerl running}{\\footerf foot}{\\fldinst HYPERLINK}b}", "ab"},
        {"{\\rtf1 a\\~b\\_c\\\\d\\}}", "a\u00A0b\u2011c\\d}"},
        {"{\\rtf1 end\\", "end"},
        {"{\\rtf1 \\'8d\\'80}", "\u20AC"}, // 8D is undefined in the code page
        // Table cells end with a tab and rows with a line break, nested ones too.
        {"{\\rtf1 Head\\par\\trowd\\intbl Name\\cell Joe\\cell\\row\\intbl Age\\cell 42\\cell\\row After}",
         "Head\nName\tJoe\t\nAge\t42\t\nAfter"},
        {"{\\rtf1 \\intbl a\\nestcell b\\nestcell{\\*\\nesttableprops\\nestrow}\\cell\\row end}", "a\tb\t\t\nend"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rtfText(c.rtf), QString::fromUtf8(c.text)) << c.rtf;

    // A table as a word processor writes it reads row by row, a cell apart.
    QFile table(test::sourcePath(u"tests/viewers/fixtures/table.rtf"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QString tableText = rtfText(table.readAll());
    // The fixture holds more than this table, so the test looks for the rows within the text and
    // does not compare the whole.
    EXPECT_TRUE(tableText.contains(QStringLiteral("Name\tJoe Bloggs\t\nAddress\t42 Harbour Road\t\n")))
        << tableText.toStdString();
    EXPECT_TRUE(tableText.startsWith(QStringLiteral("About me\n"))) << tableText.toStdString();

    // A huge document gives a bounded preview.
    const QByteArray huge = "{\\rtf1 " + QByteArray("word ").repeated(100000) + "}";
    EXPECT_LE(rtfText(huge).size(), charactersShown);
    // The pass stops at the cut: what follows it is never read, so an
    // unterminated group after the first 200,000 characters changes nothing.
    const QByteArray cut = "{\\rtf1 " + QByteArray(charactersShown - 1, 'x') + "yz{\\*" + "}";
    EXPECT_EQ(rtfText(cut), QString(charactersShown - 1, u'x') + u'y');
    // Deep nesting neither crashes nor loses the text.
    const QByteArray deep = "{\\rtf1 " + QByteArray(100000, '{') + "deep" + QByteArray(100000, '}') + "}";
    EXPECT_EQ(rtfText(deep), "deep");
}

TEST(DocPreviewTest, Fragments) {
    // Entities are decoded once, so &amp;lt; becomes &lt; and not <. XML allows just a small x in
    // hex references, so &#X41; stays as written. A surrogate or a number beyond Unicode
    // disappears, and a repeated space gives a single one.
    const struct {
        const char* xml;
        const char* text;
    } cases[] = {
        {"a<text:s text:c=\"3\"/>b", "a b"},
        {"a<text:tab/>b<text:line-break/>c", "a\tb\nc"},
        {"&#65;&#x42;", "AB"},
        {"x&#xD800;y", "xy"},
        {"&#X41;", "&#X41;"},
        {"&amp;lt; &lt;", "&lt; <"},
        {"&quot;q&quot; &apos;", "\"q\" '"},
        {"&#99999999999;", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fragmentText(c.xml), QString::fromUtf8(c.text)) << c.xml;
}

TEST(DocPreviewTest, FilesOfEachKind) {
    QTemporaryDir dir;
    // EXPECT is used because ASSERT returns without a value, which a function that returns a path
    // cannot do.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(test::writeFile(path, bytes));
        return path;
    };

    // The capital extension must be recognised as well.
    const auto rtf = previewBlocks(write("Notes.RTF", "{\\rtf1 Hi}"));
    ASSERT_TRUE(rtf);
    EXPECT_EQ(texts(*rtf), "aside | pre:Hi");
    EXPECT_EQ(rtf->front().text, previewNote());
    // A file without the RTF header still gives a preview, with an empty text block, unlike the
    // broken archives at the end of this test.
    EXPECT_EQ(texts(*previewBlocks(write("plain.rtf", "just text"))), "aside | pre:");

    // No presentation part: numeric order, titles by position.
    ZipWriter unordered;
    // Added as 10, 2, 3 and expected as 2, 3, 10; sorting the names as text would put slide10
    // first. Titles count positions, so slide10 is called "Slide 3".
    unordered.add("ppt/slides/slide10.xml", slideXML("<a:p><a:r><a:t>ten</a:t></a:r></a:p>").toUtf8());
    // Runs of one paragraph join without a gap, and the break between them adds nothing: "t" and
    // "wo" read "two".
    unordered.add("ppt/slides/slide2.xml", slideXML("<a:p><a:r><a:t>t</a:t></a:r><a:br/><a:r><a:t>wo</a:t></a:r></a:p>").toUtf8());
    unordered.add("ppt/slides/slide3.xml", slideXML("").toUtf8());
    const auto deck = previewBlocks(write("deck.pptx", unordered.finish()));
    ASSERT_TRUE(deck);
    EXPECT_EQ(texts(*deck), "aside | § | 2:Slide 1 | 0:two | § | 2:Slide 2 | "
                            "0:/This slide has no text. Open the original to see its artwork./ | § | 2:Slide 3 | 0:ten");

    // Listed slides only, in the listed order.
    ZipWriter ordered;
    // The list names rB, rA and rGone, so slide2 comes before slide1. The target of rGone is not
    // in the archive; it is skipped without using up a title number.
    ordered.add("ppt/presentation.xml", "<p:presentation><p:sldIdLst><p:sldId id=\"1\" r:id=\"rB\"/>"
                                        "<p:sldId id=\"2\" r:id=\"rA\"/><p:sldId id=\"3\" r:id=\"rGone\"/></p:sldIdLst></p:presentation>");
    // Attributes come in either order and with either kind of quote. A target may be relative to
    // ppt/ or start at the root of the archive.
    ordered.add("ppt/_rels/presentation.xml.rels",
                "<Relationships><Relationship Id=\"rA\" Target=\"slides/slide1.xml\"/>"
                "<Relationship Target='/ppt/slides/slide2.xml' Id='rB'/><Relationship Id=\"rGone\" Target=\"slides/slide9.xml\"/></Relationships>");
    ordered.add("ppt/slides/slide1.xml", slideXML("<a:p><a:r><a:t>first part</a:t></a:r></a:p>").toUtf8());
    ordered.add("ppt/slides/slide2.xml", slideXML("<a:p><a:r><a:t>second part</a:t></a:r></a:p>").toUtf8());
    ordered.add("ppt/slides/slide3.xml", slideXML("<a:p><a:r><a:t>unlisted</a:t></a:r></a:p>").toUtf8());
    EXPECT_EQ(texts(*previewBlocks(write("listed.pptx", ordered.finish()))),
              "aside | § | 2:Slide 1 | 0:second part | § | 2:Slide 2 | 0:first part");

    ZipWriter many;
    for (int i = 1; i <= 150; ++i)
        many.add(QString("ppt/slides/slide%1.xml").arg(i), slideXML("<a:p><a:t>s</a:t></a:p>").toUtf8());
    const auto hundred = previewBlocks(write("many.pptx", many.finish()));
    ASSERT_TRUE(hundred);
    // Each slide opens with one section, so counting sections counts slides: 150 go in and 100 are
    // kept.
    EXPECT_EQ(std::count_if(hundred->begin(), hundred->end(), [](const DocBlock& b) { return b.kind == DocBlock::Kind::section; }), 100);

    ZipWriter noSlides;
    noSlides.add("ppt/presentation.xml", "<p:presentation/>");
    EXPECT_FALSE(previewBlocks(write("empty.pptx", noSlides.finish())));

    ZipWriter odt;
    // The heading comes out at level 0 like the paragraph after it, and the paragraph of spaces
    // gives no block.
    odt.add("content.xml", "<office:document-content><office:body><office:text><text:h text:outline-level=\"1\">Title</text:h>"
                           "<text:p>a<text:s text:c=\"3\"/>b</text:p><text:p>  </text:p></office:text></office:body></office:document-content>");
    EXPECT_EQ(texts(*previewBlocks(write("doc.odt", odt.finish()))), "aside | 0:Title | 0:a b");
    ZipWriter blank;
    blank.add("content.xml", "<office:document-content/>");
    EXPECT_EQ(texts(*previewBlocks(write("blank.odt", blank.finish()))), "aside | 0:This document has no readable text.");
    ZipWriter odp;
    // The pages stand without a root element, and the title is still the position, not the name
    // "p1".
    odp.add("content.xml", "<draw:page draw:name=\"p1\"><text:p>one</text:p></draw:page><draw:page></draw:page>");
    EXPECT_EQ(texts(*previewBlocks(write("show.odp", odp.finish()))),
              "aside | § | 2:Slide 1 | 0:one | § | 2:Slide 2 | 0:/This slide has no text. Open the original to see its artwork./");

    ZipWriter noContent;
    noContent.add("mimetype", "application/vnd.oasis.opendocument.text");
    // This is a valid archive, but without content.xml there is nothing to preview.
    EXPECT_FALSE(previewBlocks(write("nocontent.odt", noContent.finish())));
    EXPECT_FALSE(previewBlocks(write("notzip.odt", "plain text")));
    EXPECT_FALSE(previewBlocks(dir.filePath("missing.odt")));
}

TEST(DocPreviewTest, ParagraphLimits) {
    QString xml;
    for (int i = 0; i < 2500; ++i)
        xml += "<text:p>p</text:p>";
    // 2,500 paragraphs go in, so the last 500 are dropped.
    EXPECT_EQ(paragraphBlocks(xml, "text").size(), 2000u);
    const QString long_ = "<text:p>" + QString(15000, u'x') + "</text:p>";
    // Each paragraph is cut before its length is added to the total. Counted uncut, 14 paragraphs
    // of 15,000 characters would make 210,000 and end the list there, not after 20.
    const auto blocks = paragraphBlocks(long_.repeated(30), "text");
    EXPECT_EQ(blocks.front().inlines.front().text.size(), paragraphCharacters);
    EXPECT_EQ(blocks.size(), 20u); // the total passes 199,999 after the 20th
    EXPECT_EQ(slideNumber("ppt/slides/slide12.xml"), 12);
    // A path that is not a numbered slide gives 0.
    EXPECT_EQ(slideNumber("ppt/x.xml"), 0);
}

namespace {

// The size is that of the stored pixels. The turn is written as orientation metadata and leaves
// the pixels alone, so a JPEG stored as 400 × 300 with a quarter turn should be shown as 300 ×
// 400.
QByteArray picture(int w, int h, const char* format, QImageIOHandler::Transformations turn = {}) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(turn);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

} // namespace

TEST(DocPictureTest, DisplayableDataAndSize) {
    const QByteArray png = picture(2800, 1000, "png");
    // Widths above 1400 are scaled down in proportion: 2800 × 1000 becomes 1400 × 500. Smaller
    // pictures are not enlarged, and 3000 × 1, whose height would come to about 0.47, keeps a
    // height of 1. The TIFF row holds PNG bytes, so the declared type alone rules it out.
    const struct {
        const char* what;
        std::optional<QByteArray> raw;
        std::optional<QString> type;
        double width, height;
    } cases[] = {
        {"wide PNG in capitals", png, "IMAGE/PNG", 1400, 500},
        {"small PNG", picture(700, 300, "png"), "image/png", 700, 300},
        {"thin PNG", picture(3000, 1, "png"), "image/png", 1400, 1},
        {"turned JPEG", picture(400, 300, "jpeg", QImageIOHandler::TransformationRotate90), "image/jpeg", 300, 400},
        {"TIFF", png, "image/tiff", 0, 0},
        {"no type", png, std::nullopt, 0, 0},
        {"not a picture", QByteArray("hello"), "image/jpeg", 0, 0},
        {"no bytes", std::nullopt, "image/png", 0, 0},
    };
    for (const auto& c : cases) {
        const DocPicture p(c.raw, c.type, std::nullopt);
        EXPECT_EQ(p.width, c.width) << c.what;
        EXPECT_EQ(p.height, c.height) << c.what;
        // Data is set just for what can be displayed, while the raw bytes and the type below are
        // kept in every case.
        EXPECT_EQ(p.data.has_value(), c.width > 0) << c.what;
        EXPECT_EQ(p.raw, c.raw) << c.what;
        EXPECT_EQ(p.contentType, c.type) << c.what;
    }
    DocMarks a, b;
    // A link set to a null string still differs from having no link, so the two sets of marks must
    // not compare equal.
    b.link = QString();
    EXPECT_NE(a, b);
    EXPECT_EQ(qHash(a), qHash(DocMarks{}));
}
