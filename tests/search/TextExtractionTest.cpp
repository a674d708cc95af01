/*
 * Feeds files to the text extractor and compares the text that comes back and the name of the
 * reader credited for it: "pdf", "text" or "none". Most cases write a file into the test's own
 * folder, or take a ready-made fixture, and pass its path through the extract helper; cleaning,
 * CSV quoting and plain reading are also called directly. A refusal is checked as a pair, source
 * "none" with no text. The later cases pin the depth and size bounds that the extractor shares
 * with the document preview and the slide drawing.
 */
#include "ExtractionFiles.h"

#include "office/SlidePackage.h"
#include "office/XNode.h"
#include "platform/ZipWriter.h"
#include "search/TextExtraction.h"
#include "support/MiniPDF.h"
#include "viewers/documents/DocPreview.h"

#include <sys/stat.h>

namespace corbelia::test {
namespace {

using Result = TextExtraction::Result;

// Takes the same name as the class under test and hides it from here on, so the tests spell out
// corbelia::TextExtraction or bring it in with a using line. The Result alias stands above this
// class for that reason: below it, the name would mean the fixture.
class TextExtraction : public ExtractionFiles {
protected:
    Result extract(const QString& path, const QString& mime, bool wasScan = false)
    {
        return corbelia::TextExtraction::extractText({QStringLiteral("id"), path, mime}, wasScan);
    }
};

// The extension is tried before the type: report.PDF is read as a PDF, capitals and all, though
// its type says octet-stream. With no telling extension, as in "config" or "data", the type
// decides. SVG comes back as its markup, and an empty text file counts as "none", not as text of
// no length.
TEST_F(TextExtraction, ChoosesTheReaderByExtensionThenMimeType)
{
    MiniPDF pdf;
    pdf.pages.push_back({.lines = {QStringLiteral("Hello from the PDF")}});
    const QByteArray pdfBytes = pdf.bytes();
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* mime;
        const char* source;
        const char* text;
    } cases[] = {
        {"report.PDF", pdfBytes, "application/octet-stream", "pdf", "Hello from the PDF"},
        {"no-extension", pdfBytes, "application/pdf", "pdf", "Hello from the PDF"},
        {"drawing.svg", "<svg><text>label</text></svg>", "image/svg+xml", "text", "<svg><text>label</text></svg>"},
        {"table.csv", "a,b\n1,2\n", "text/csv", "text", "a,b\n1,2"},
        {"config", "key: value", "application/x-yaml", "text", "key: value"},
        {"data", "{\"a\": 1}", "application/ld+json", "text", "{\"a\": 1}"},
        {"archive.zip", "PK\x03\x04", "application/zip", "none", nullptr},
        {"photo.jpg", "not read", "application/octet-stream", "none", nullptr},
        {"empty.txt", "", "text/plain", "none", nullptr},
    };
    for (const Case& c : cases) {
        const Result result = extract(write(QString::fromLatin1(c.name), c.bytes), QString::fromLatin1(c.mime));
        EXPECT_EQ(result.source, QString::fromLatin1(c.source)) << c.name;
        // A null text in the table means that no text may be there at all; an empty string would
        // fail the comparison.
        EXPECT_EQ(result.text, c.text ? std::optional(QString::fromUtf8(c.text)) : std::nullopt) << c.name;
    }
}

// A pipe waits for a writer that may never come and a device never ends:
// neither is opened, whatever its name says, and the reader moves on.
TEST_F(TextExtraction, NeverOpensPipesOrDevices)
{
    // Names and types cover several readers, since each kind of file could reach an open of its
    // own. Opening a pipe to read blocks until a writer comes, so a reader that did so would hang
    // this test, not fail it.
    struct Case {
        const char* name;
        const char* mime;
    } pipes[] = {{"pipe.txt", "text/plain"}, {"pipe.pdf", "application/pdf"}, {"pipe.docx", ""},
                 {"pipe.png", "image/png"},  {"pipe.mp4", "video/mp4"},       {"pipe.xlsx", ""}};
    for (const Case& c : pipes) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        // Stops the test if the pipe was not made, as the expectation below would then say nothing
        // about pipes.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << c.name;
        EXPECT_EQ(extract(path, QString::fromLatin1(c.mime)), (Result{QStringLiteral("none"), std::nullopt})) << c.name;
    }
    // No extension here, so the type alone points to the plain reader.
    EXPECT_EQ(extract(QStringLiteral("/dev/zero"), QStringLiteral("text/plain")), (Result{QStringLiteral("none"), std::nullopt}));
    // The spreadsheet reader, which the tool server calls on its own.
    const QString sheet = dir.filePath(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(sheet).constData(), 0600), 0);
    EXPECT_EQ(corbelia::TextExtraction::sheetText(sheet), (Result{QStringLiteral("none"), std::nullopt}));
    // A file the indexer found plain and that became a pipe before it read
    // it: the plain reader, told to read it, gives nothing and goes on.
    EXPECT_EQ(corbelia::TextExtraction::plainFileText(dir.filePath(QStringLiteral("pipe.txt"))), std::nullopt);
}

TEST_F(TextExtraction, CleansLineEndsEmptyLinesAndLength)
{
    // Spaces and tabs at the ends of a line go, the three empty lines between the words shrink to
    // one, and the closing line end is dropped.
    EXPECT_EQ(corbelia::TextExtraction::cleanText(QStringLiteral("  first   \n\n\n\nother\t\n")),
              QStringLiteral("first\n\nother"));
    // The null character vanishes without leaving a space, so the letters around it join.
    EXPECT_EQ(corbelia::TextExtraction::cleanText(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), QStringLiteral("ab"));
    // Ten characters over the bound are cut off, leaving exactly 200,000.
    EXPECT_EQ(corbelia::TextExtraction::cleanText(QString(200'010, u'x')).size(), 200'000);
}

TEST_F(TextExtraction, WritesSpreadsheetRowsAsCSV)
{
    using corbelia::TextExtraction;
    // Empty cells after the last filled one are dropped, but the one between x and y stays, or y
    // would move to another column.
    EXPECT_EQ(TextExtraction::csvLine({QStringLiteral("x"), {}, QStringLiteral("y"), {}, {}}), QStringLiteral("x,,y"));
    // A comma, a quote or a line break in a cell puts it in quotes, and quotes inside it are
    // doubled. The line break itself is kept, so one row may span two lines of text.
    EXPECT_EQ(TextExtraction::csvLine({QStringLiteral("a,b"), QStringLiteral("say \"hi\""), QStringLiteral("two\nlines")}),
              QStringLiteral("\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\""));
    EXPECT_EQ(TextExtraction::csvLine({{}, QStringLiteral("lead")}), QStringLiteral(",lead"));
}

TEST_F(TextExtraction, ReadsTheHeadOfTextFilesInTheirEncoding)
{
    // One million bytes give 800,000 characters: the plain reader has its own bound, well above
    // the 200,000 that cleanText leaves.
    const std::optional<QString> big = corbelia::TextExtraction::plainFileText(write(QStringLiteral("big.log"), QByteArray(1'000'000, 'z')));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), 800'000);
    QByteArray utf16("\xFF\xFE", 2);
    // Writes each character low byte first, to agree with the FF FE mark: ü, U+00FC, becomes FC
    // 00. The loop also walks over the literal's closing null, which the test on c skips.
    for (char16_t c : u"Grüße") if (c) utf16.append(char(c & 0xFF)).append(char(c >> 8));
    utf16.append('\x41'); // a last odd byte is dropped
    EXPECT_EQ(extract(write(QStringLiteral("wide.txt"), utf16), QStringLiteral("text/plain")).text, QStringLiteral("Grüße"));
    // C3 opens a two-byte UTF-8 sequence, but 28 is a plain "(" and cannot continue it. The lone
    // byte becomes U+FFFD and the bracket survives.
    EXPECT_EQ(extract(write(QStringLiteral("bad.txt"), "ok \xC3\x28 end"), QStringLiteral("text/plain")).text,
              QStringLiteral("ok \uFFFD( end"));
}

TEST_F(TextExtraction, ReadsDocumentsMadeByRealProducers)
{
    struct Case {
        const char* file;
        QStringList has;
    } cases[] = {
        {"harvest.docx", {QStringLiteral("Orchard harvest report"), QStringLiteral("Apples and pears came in early."),
                          QStringLiteral("Bramley"), QStringLiteral("Closing line of the report.")}},
        {"libreoffice-harvest.odt", {QStringLiteral("Orchard harvest report"), QStringLiteral("Bramley"),
                                     QStringLiteral("Closing line of the report.")}},
        {"libreoffice-harvest.rtf", {QStringLiteral("Orchard harvest report"), QStringLiteral("Bramley"),
                                     QStringLiteral("Closing line of the report.")}},
        {"libreoffice-harvest.doc", {QStringLiteral("Orchard harvest report"), QStringLiteral("Bramley")}},
        {"libreoffice-harvest.pdf", {QStringLiteral("Orchard harvest report"), QStringLiteral("Closing line of the report.")}},
    };
    for (const Case& c : cases) {
        // The type is left empty, so the extension has to choose the reader.
        const Result result = extract(fixture(QString::fromLatin1(c.file)), QString());
        EXPECT_EQ(result.source, QString::fromLatin1(std::string_view(c.file).ends_with(".pdf") ? "pdf" : "text")) << c.file;
        for (const QString& words : c.has)
            EXPECT_TRUE(result.text.value_or(QString()).contains(words)) << c.file << ": " << words.toStdString() << " in "
                                                                         << result.text.value_or(QString()).toStdString();
    }
    // Slide 2 gives no block, yet the next one is still called slide 3: the markers follow places
    // in the deck, not the count of blocks.
    EXPECT_EQ(extract(fixture(QStringLiteral("orchard.pptx")), QString()).text,
              QStringLiteral("[slide 1]\nOrchard plan for spring\n\n[slide 3]\nPruning schedule\nSecond box words"));
    // A sheet without rows keeps its heading, and the empty note of Plums keeps its comma.
    EXPECT_EQ(extract(fixture(QStringLiteral("crops.xlsx")), QString()).text,
              QStringLiteral("## Sheet: Crops\nCrop,Note,Yield\nApples,\"sweet, crisp\",120\nPears,\"the \"\"best\"\" ones\",80\n"
                             "Plums,,30\n\n## Sheet: Empty"));
    // Damaged files read as nothing.
    for (const char* name : {"broken.docx", "broken.pptx", "broken.xlsx", "broken.odt", "broken.rtf"})
        EXPECT_EQ(extract(write(QString::fromLatin1(name), "not a package"), QString()), (Result{QStringLiteral("none"), std::nullopt}))
            << name;
}

// OpenDocument content nested past the depth the Office readers' trees take
// is refused by the text reader and the text preview alike, as the
// converter's check refuses it; nesting a real document may have still reads.
TEST_F(TextExtraction, OpenDocumentNestedPastTheTreeDepthIsRefusedByEveryReader)
{
    // A package with content.xml as its sole entry; the cases expected to read show that this is
    // enough for both readers.
    const auto package = [](const QString& body) {
        ZipWriter zip;
        zip.add(QStringLiteral("content.xml"),
                ("<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                 "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                 "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"><office:body>" +
                 body + "</office:body></office:document-content>")
                    .toUtf8());
        return zip.finish();
    };
    const auto spans = [](int depth) {
        return QStringLiteral("<text:span>").repeated(depth) + QStringLiteral("Orchard") +
               QStringLiteral("</text:span>").repeated(depth);
    };
    const int within = XNode::maxDepth - 8; // the document's own elements around the spans
    // Far past the bound, so a reader that went down by recursion would be in danger of running
    // out of stack.
    const int past = 200'000;
    struct Case {
        const char* name;
        QString body;
        bool read;
    } cases[] = {
        {"spans.odt", "<office:text><text:p>" + spans(within) + "</text:p></office:text>", true},
        {"deep-spans.odt", "<office:text><text:p>" + spans(past) + "</text:p></office:text>", false},
        {"deep-lists.odt", "<office:text>" + QStringLiteral("<text:list><text:list-item>").repeated(past) + "<text:p>Orchard</text:p>" +
                               QStringLiteral("</text:list-item></text:list>").repeated(past) + "</office:text>", false},
        {"groups.odp", "<office:presentation><draw:page>" + QStringLiteral("<draw:g>").repeated(within) +
                           "<text:p>Orchard</text:p>" + QStringLiteral("</draw:g>").repeated(within) +
                           "</draw:page></office:presentation>", true},
        {"deep-groups.odp", "<office:presentation><draw:page>" + QStringLiteral("<draw:g>").repeated(past) +
                                "<text:p>" + spans(past) + "</text:p></draw:page></office:presentation>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name), package(c.body));
        const std::optional<std::vector<DocBlock>> preview = DocPreview::previewBlocks(path);
        EXPECT_EQ(preview.has_value(), c.read);
        // The presentations are put to the preview alone; the text documents go through both
        // readers, which must agree.
        if (QString::fromLatin1(c.name).endsWith(u"odt")) {
            const Result words = extract(path, QString());
            const Result expected = c.read ? Result{QStringLiteral("text"), QStringLiteral("Orchard")}
                                           : Result{QStringLiteral("none"), std::nullopt};
            EXPECT_EQ(words, expected);
        }
    }
}

// A slide holding more than one drawing of a slide may is left out of the
// deck's words, as it would be of its pictures; the slides around it read.
TEST_F(TextExtraction, ASlideOrADeckTooLargeToDrawIsNotReadForWords)
{
    test::SlidePackage deck;
    // The middle slide holds slideElements empty shapes and then one with words, which takes it
    // over the bound. Its words must not come out in part.
    deck.slides = {test::shape(test::xfrm(0, 0, 10, 10), QStringLiteral("<a:p><a:r><a:t>Before</a:t></a:r></a:p>")),
                   QStringLiteral("<p:sp/>").repeated(int(Deck::slideElements)) +
                       test::shape(test::xfrm(0, 0, 10, 10), QStringLiteral("<a:p><a:r><a:t>Flood</a:t></a:r></a:p>")),
                   test::shape(test::xfrm(0, 0, 10, 10), QStringLiteral("<a:p><a:r><a:t>After</a:t></a:r></a:p>"))};
    // The slide left out keeps its number, so After is still on slide 3.
    EXPECT_EQ(extract(write(QStringLiteral("flood.pptx"), deck.bytes()), QString()).text,
              QStringLiteral("[slide 1]\nBefore\n\n[slide 3]\nAfter"));

    // Each slide within its bound, together past what a deck's slides may
    // hold: the deck is refused as its drawing refuses it.
    test::SlidePackage crowded;
    // Makes one slide more than the number of full slides that fit in the deck's bound. Each has
    // 1000 empty shapes fewer than a slide may hold, which leaves room for the shape with words,
    // so no slide is refused on its own account. Here the whole result is "none", where the single
    // flooded slide above cost just its own words.
    for (qint64 i = 0; i <= Deck::slidesElements / Deck::slideElements; ++i)
        crowded.slides << QStringLiteral("<p:sp/>").repeated(int(Deck::slideElements - 1000)) +
                              test::shape(test::xfrm(0, 0, 10, 10), QStringLiteral("<a:p><a:r><a:t>Crowded</a:t></a:r></a:p>"));
    EXPECT_EQ(extract(write(QStringLiteral("crowded.pptx"), crowded.bytes()), QString()),
              (Result{QStringLiteral("none"), std::nullopt}));
}

} // namespace
} // namespace corbelia::test
