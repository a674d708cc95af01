/*
 * Checks edits that replace old words in a page with new ones, the reading of such edits from a
 * call's JSON, and the placing of markdown before, in place of or after a page. Pages are mostly
 * built from markdown, with JSON added where a test needs attributes or blocks of a certain kind.
 * Results mostly go back through shape(), which turns each top-level block into one string, so
 * expectations read as short lists. Where attributes matter, the JSON objects themselves are
 * compared, because shape() does not show them all.
 */
#include "coworker/engine/PageWrites.h"
#include "coworker/engine/WordEdits.h"
#include "pages/document/PageMarkdown.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

QJsonObject pageOf(const QString& markdown)
{
    return PageMarkdown::document(markdown);
}

// Malformed JSON gives an empty object and no error, so a slip in a literal shows up only as a
// later mismatch.
QJsonObject parsed(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The blocks of a document as markdown, one entry each.
QStringList shape(const QJsonObject& doc)
{
    // Only top-level blocks get an entry: a whole table is one string with line breaks in it, and
    // an empty paragraph is an empty string. An image is shown by its src, so that a test can tell
    // which picture it is.
    QStringList out;
    for (const QJsonValue& value : doc.value(QStringLiteral("content")).toArray()) {
        const QJsonObject block = value.toObject();
        out << (block.value(QStringLiteral("type")).toString() == QLatin1String("image")
                    ? QStringLiteral("image:") + block.value(QStringLiteral("attrs")).toObject().value(QStringLiteral("src")).toString()
                    : PageMarkdown::markdownBlock(block).trimmed());
    }
    return out;
}

// Takes what pageJSON() returns. No result reads as “(none)”, which differs from a document
// without blocks, whose list is empty.
QStringList shape(const std::optional<QString>& json)
{
    return json ? shape(QJsonDocument::fromJson(json->toUtf8()).object()) : QStringList{QStringLiteral("(none)")};
}

// Returns the failure's message, or “(applied)” when nothing was thrown, so an edit that wrongly
// succeeds shows as a plain text mismatch. An exception of another type is not caught here and
// fails the test by itself.
std::string failure(const std::vector<PageEdit>& edits, const QJsonObject& page)
{
    try {
        applyWordEdits(edits, page);
    } catch (const PageEditFailure& f) {
        return f.message().toStdString();
    }
    return "(applied)";
}

// “Tax” with a capital is here three times, once in each paragraph. The lower-case “tax” in the
// last one is not counted, so the expected count of 3 also shows that the search minds case.
const QJsonObject threeTimes = pageOf(QStringLiteral("Tax is due.\n\nTax was paid.\n\nNo tax here, Tax."));

// A table whose header spans two columns, with a width and alignment.
const QJsonObject merged = parsed(R"({"type":"doc","content":[{"type":"table","content":[
  {"type":"tableRow","content":[{"type":"tableHeader","attrs":{"colspan":2,"colwidth":[120,80]},
    "content":[{"type":"paragraph","content":[{"type":"text","text":"Budget"}]}]}]},
  {"type":"tableRow","content":[
    {"type":"tableCell","attrs":{"align":"right"},"content":[{"type":"paragraph","content":[{"type":"text","text":"Rent"}]}]},
    {"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"900"}]}]}]}]}]})");

} // namespace

TEST(WordEdits, FailuresNameTheEditAndChangeNothing)
{
    // These sit on both sides of the quoting limit: 80 characters are quoted whole, while 81 are
    // cut to the first 77 and an ellipsis. Neither word is in the page, so both cases end in the
    // same kind of failure.
    const QString eighty(80, u'w'), eightyOne(81, u'w');
    const struct {
        const char* name;
        // A list of one edit gives a message without a number; with two, the message starts with
        // “Edit 2:”. In that case the first edit does match, so the failure comes with part of the
        // work already done.
        std::vector<PageEdit> edits;
        std::string message;
    } cases[] = {
        {"three matches", {{QStringLiteral("Tax"), QStringLiteral("VAT")}},
         "The old words are in the page 3 times (“Tax”): give more of the words around them, so they're found once. "
         "Nothing was changed."},
        {"nine or more", {{QStringLiteral("a"), QStringLiteral("b")}},
         "The old words are in the page many times (“a”): give more of the words around them, so they're found "
         "once. Nothing was changed."},
        {"edit 2 of 2 fails", {{QStringLiteral("Tax is due."), QStringLiteral("Due.")}, {QStringLiteral("missing"), QString()}},
         "Edit 2: its old words aren't in the page as it is now (“missing”): read it again and copy them exactly. "
         "Nothing was changed."},
        {"empty", {{QStringLiteral("  "), QStringLiteral("x")}},
         "The old words are empty: copy the words to change from the page. Nothing was changed."},
        {"80 shown whole", {{eighty, QString()}},
         "The old words aren't in the page as it is now (“" + eighty.toStdString() + "”): read it again and copy "
         "them exactly. Nothing was changed."},
        {"81 cut", {{eightyOne, QString()}},
         "The old words aren't in the page as it is now (“" + QString(77, u'w').toStdString() + "…”): read it again "
         "and copy them exactly. Nothing was changed."},
    };
    // Ten matches, for which the message says “many” instead of giving a count.
    const QJsonObject many = pageOf(QStringLiteral("a a a a a a a a a a"));
    // The page is picked by the case's name: renaming “nine or more” in the table alone would run
    // that case on threeTimes.
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.edits, std::string(c.name) == "nine or more" ? many : threeTimes), c.message) << c.name;
}

// Each edit works on the result of the one before: “One.” becomes “Uno.”, and only then can the
// second edit find “Uno.” and make it “**Eins.**”. Spaces around the old words do not count, and a
// single space matches a line break in the page. Old words may also span blocks, which are then
// joined: two paragraphs become “Start of one, and the end of two.”
TEST(WordEdits, EditsApplyInOrderOverTheBlocksTheyTouch)
{
    const struct {
        const char* name;
        QString page;
        std::vector<PageEdit> edits;
        // A list with one empty string means one empty paragraph, not a page without blocks.
        QStringList blocks;
    } cases[] = {
        {"second edit sees the first", QStringLiteral("One.\n\nTwo."),
         {{QStringLiteral("One."), QStringLiteral("Uno.")}, {QStringLiteral("Uno."), QStringLiteral("**Eins.**")}},
         {QStringLiteral("**Eins.**"), QStringLiteral("Two.")}},
        {"folded search across a line break", QStringLiteral("A long\nsentence here.\n\nNext."),
         {{QStringLiteral("  long sentence  "), QStringLiteral("short line")}},
         {QStringLiteral("A short line here."), QStringLiteral("Next.")}},
        {"across two paragraphs", QStringLiteral("Start of one.\n\nEnd of two."),
         {{QStringLiteral("one.\n\nEnd"), QStringLiteral("one, and the end")}},
         {QStringLiteral("Start of one, and the end of two.")}},
        {"removing every block leaves one paragraph", QStringLiteral("# Title\n\nBody."),
         {{QStringLiteral("# Title\n\nBody."), QString()}}, {QString()}},
        {"markdown in the new words makes blocks", QStringLiteral("Items: a, b"),
         {{QStringLiteral("Items: a, b"), QStringLiteral("- a\n- b")}}, {QStringLiteral("- a\n- b")}},
    };
    for (const auto& c : cases) {
        QJsonObject page = pageOf(c.page);
        // The attributes sit beside the content in the document object, so an edit that built a
        // new document from the blocks alone would lose them.
        page.insert(QStringLiteral("attrs"), QJsonObject{{"font", "serif"}});
        const QJsonObject edited = applyWordEdits(c.edits, page);
        EXPECT_EQ(shape(edited), c.blocks) << c.name;
        EXPECT_EQ(edited.value(QStringLiteral("attrs")).toObject().value(QStringLiteral("font")).toString(),
                  QStringLiteral("serif"))
            << c.name;
    }
}

TEST(WordEdits, APictureMarkerKeepsThePagesOwnPicture)
{
    QJsonObject page = pageOf(QStringLiteral("Before."));
    QJsonArray content = page.value(QStringLiteral("content")).toArray();
    // The width is there for the comparison below, as shape() shows only the src.
    const QJsonObject picture{{"type", "image"}, {"attrs", QJsonObject{{"src", "a.png"}, {"width", 320}}}};
    content.append(picture);
    content.append(pageOf(QStringLiteral("After.")).value(QStringLiteral("content")).toArray().first());
    page.insert(QStringLiteral("content"), content);

    const QJsonObject kept = applyWordEdits({{QStringLiteral("[picture 1]\n\nAfter."), QStringLiteral("[picture 1]\n\nLater.")}}, page);
    EXPECT_EQ(shape(kept), (QStringList{"Before.", "image:a.png", "Later."}));
    // Compares the whole object: the marker in the new words has to bring back the page's own
    // block, width 320 included, not a new image with the same src.
    EXPECT_EQ(kept.value(QStringLiteral("content")).toArray().at(1).toObject(), picture);
    // Without its marker the picture goes, and no empty paragraph is left in its place.
    const QJsonObject dropped = applyWordEdits({{QStringLiteral("[picture 1]"), QString()}}, page);
    EXPECT_EQ(shape(dropped), (QStringList{"Before.", "After."}));
}

TEST(WordEdits, ATableKeepsItsCellsWhenOnlyTheirWordsChange)
{
    const QJsonObject edited = applyWordEdits({{QStringLiteral("900"), QStringLiteral("950")}}, merged);
    QJsonObject expected = merged;
    // Only the one cell's content differs: every cell keeps its type and attributes.
    QJsonObject table = expected.value("content").toArray().at(0).toObject();
    QJsonArray rows = table.value("content").toArray();
    QJsonObject row = rows.at(1).toObject();
    QJsonArray cells = row.value("content").toArray();
    QJsonObject cell = cells.at(1).toObject();
    cell.insert("content", QJsonArray{QJsonObject{{"type", "paragraph"},
                                                  {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "950"}}}}}});
    // Qt's JSON objects and arrays are values, and reading a nested one gives a copy. The changed
    // cell is therefore put back level by level, into its row, the rows, the table and the
    // document; leaving out one step would leave the old 900 in expected.
    cells.replace(1, cell);
    row.insert("content", cells);
    rows.replace(1, row);
    table.insert("content", rows);
    expected.insert("content", QJsonArray{table});
    // Equality over the whole document covers the header's colspan and column widths and the right
    // alignment of the “Rent” cell, and also that the changed cell gains no attributes.
    EXPECT_EQ(edited, expected);

    // A new row cannot be written back over the merged header.
    EXPECT_EQ(failure({{QStringLiteral("900 |"), QStringLiteral("900 |\n| Food | 300 |")}}, merged),
              "The new words change the rows or cells of a table with merged cells or cells of more than one line, "
              "which can't be written back from words: change only the words inside its cells. Nothing was changed.");
    // A table of plain cells takes the new row.
    const QJsonObject plain = pageOf(QStringLiteral("| Item | Cost |\n| --- | --- |\n| Rent | 900 |"));
    // Three line breaks make four lines: the header, the separator, Rent and the new Food row.
    // shape() trims the block, so a closing line break is not counted.
    EXPECT_EQ(shape(applyWordEdits({{QStringLiteral("| Rent | 900 |"), QStringLiteral("| Rent | 900 |\n| Food | 300 |")}}, plain))
                  .first()
                  .count(u'\n'),
              3);
}

TEST(WordEdits, TheEditsOfACallAreReadFromItsArgument)
{
    // Of six entries three are kept, those with an “old” key. An empty “old” is kept too and is
    // left for applyWordEdits() to refuse; a missing “new” reads as empty, which removes the
    // words. The empty object, the entry with only “new” and the bare number are skipped without
    // an error.
    const std::vector<PageEdit> read = pageEdits(QJsonDocument::fromJson(
        R"([{"old":"a","new":"b"},{"old":"","new":"c"},{"old":"d"},{},{"new":"x"},7])").array());
    EXPECT_EQ(read, (std::vector<PageEdit>{{QStringLiteral("a"), QStringLiteral("b")},
                                           {QString(), QStringLiteral("c")},
                                           {QStringLiteral("d"), QString()}}));
    EXPECT_TRUE(pageEdits(QJsonValue(QStringLiteral("edits"))).empty());
}

TEST(PageWriting, MarkdownGoesBeforeInPlaceOfOrAfterThePage)
{
    const QJsonObject added = pageOf(QStringLiteral("Added"));
    // One empty paragraph: a new page.
    const QJsonObject fresh = pageOf(QString());
    // The third argument replaces the page and the fourth puts the markdown before it; with both
    // false it goes after. The fifth matters for a new page: true drops its one empty paragraph
    // and leaves “Added” alone, false keeps that paragraph above it.
    EXPECT_EQ(shape(pageJSON(added, fresh, false, true)), QStringList{"Added"});
    EXPECT_EQ(shape(pageJSON(added, fresh, false, false, true)), QStringList{"Added"});
    EXPECT_EQ(shape(pageJSON(added, fresh, false, false, false)), (QStringList{"", "Added"}));

    QJsonObject page = pageOf(QStringLiteral("# Plan"));
    QJsonArray content = page.value(QStringLiteral("content")).toArray();
    // The embed stands before the image so that it takes number 1 and the image number 2. Embeds
    // thus count in the numbering, while the heading takes no number.
    content.append(QJsonObject{{"type", "embed"}, {"attrs", QJsonObject{{"url", "https://example.org"}}}});
    content.append(QJsonObject{{"type", "image"}, {"attrs", QJsonObject{{"src", "b.png"}}}});
    page.insert(QStringLiteral("content"), content);
    page.insert(QStringLiteral("attrs"), QJsonObject{{"locked", true}});
    const std::optional<QString> replaced =
        pageJSON(pageOf(QStringLiteral("New text\n\n[picture 2]\n\n[picture 1]")), page, true, false);
    ASSERT_TRUE(replaced);
    const QJsonObject doc = QJsonDocument::fromJson(replaced->toUtf8()).object();
    // The page keeps its settings; marker 2 is its picture, marker 1 is an
    // embed and so stays words.
    EXPECT_EQ(doc.value("attrs").toObject().value("locked").toBool(), true);
    // The order follows the new markdown, not the old page, and the heading “# Plan” is gone
    // because the page was replaced.
    EXPECT_EQ(shape(doc), (QStringList{"New text", "image:b.png", "[picture 1]"}));
    // Markers added before or after stay words.
    EXPECT_EQ(shape(pageJSON(pageOf(QStringLiteral("[picture 2]")), page, false, true)).first(), QStringLiteral("[picture 2]"));
}
