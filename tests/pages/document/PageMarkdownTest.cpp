/*
 * Pins the Markdown reader and writer by comparing results with literal text, so a change in
 * either shows up as a changed string. The first tests are tables of rows read by one loop:
 * Markdown in and node JSON out for inline text and blocks, then nodes in and Markdown out for the
 * writer. The round-trip tests feed one side's output to the other, and compare the ways of
 * reading a document with each other. The last two give large or odd input, where the cost of
 * reading and the depth of nesting matter more than the exact nodes. No state passes between
 * tests.
 */
#include "pages/PageTestSupport.h"

#include "pages/document/PageMarkdown.h"

#include <gtest/gtest.h>

using namespace corbelia;
using corbelia::test::array;
using corbelia::test::object;
using corbelia::test::written;

namespace {

// Compares as text rather than as objects, so a mismatch prints readable JSON. QJsonObject keeps
// its keys sorted, which is why expected strings list "attrs", "marks", "text" and "type" in that
// order; a row written in another order fails even if it means the same.
QString inlineJSON(const char* markdown)
{
    return written(PageMarkdown::inlines(QString::fromUtf8(markdown)));
}

// Takes the "content" array out of the document, so the rows in the block table leave out the
// surrounding "doc" object. The loop over that table puts the wrapper back by hand when it checks
// documentJSON.
QString contentJSON(const char* markdown)
{
    return written(PageMarkdown::document(QString::fromUtf8(markdown)).value(QStringLiteral("content")));
}

// Asks for block context because the text then stands at the start of a line, where "1. done" or
// "# note" would be read as a list or a heading and needs an escape.
QString paragraphMarkdown(const char* inlineNodes)
{
    return PageMarkdown::inlineMarkdown(array(inlineNodes), PageMarkdown::Context::block, nullptr);
}

} // namespace

// Each row is a small trace of the delimiter rules. In "**a*" the single closing star uses one of
// the two opening stars, so the other stays as text before the italic "a"; in "*a**" the spare
// star stays after it. "a_b_c" keeps its underscores because they stand inside a word, while stars
// in the same place do make emphasis.
TEST(PageMarkdownInline, EmphasisCodeTagsAndLinks)
{
    // Both fields are UTF-8 and go through QString::fromUtf8 before use, so non-ASCII rows must
    // not be converted as Latin-1.
    struct Case {
        const char* markdown;
        const char* nodes;
    };
    // Brackets bind before emphasis: in "*a [b* c](d)" the star inside the link text cannot close
    // the one outside, so both remain text. A mention carries no marks and drops the query from
    // its address, and inside a link it splits the text around it into separate linked runs. An
    // empty link yields nothing, but an empty mention still yields a node. Rows whose JSON
    // contains a parenthesis followed by a quote need the R"j( form, since that pair would end a
    // plain raw string. Slashes in expected text are written as "\/".
    const Case cases[] = {
        {"a*b*c", R"([{"text":"a","type":"text"},{"marks":[{"type":"italic"}],"text":"b","type":"text"},{"text":"c","type":"text"}])"},
        {"a_b_c", R"([{"text":"a_b_c","type":"text"}])"},
        // The character before a run is judged by its first code point: an
        // emoji with its variation selector is a symbol, so "_" may open.
        {"\u2764\ufe0f_y_ z", "[{\"text\":\"\u2764\ufe0f\",\"type\":\"text\"},{\"marks\":[{\"type\":\"italic\"}],\"text\":\"y\",\"type\":\"text\"},"
                                "{\"text\":\" z\",\"type\":\"text\"}]"},
        {"cafe\u0301_x_", "[{\"text\":\"cafe\u0301_x_\",\"type\":\"text\"}]"},
        {"***x***", R"([{"marks":[{"type":"bold"},{"type":"italic"}],"text":"x","type":"text"}])"},
        {"**a*", R"([{"text":"*","type":"text"},{"marks":[{"type":"italic"}],"text":"a","type":"text"}])"},
        {"*a**", R"([{"marks":[{"type":"italic"}],"text":"a","type":"text"},{"text":"*","type":"text"}])"},
        {"~~gone~~", R"([{"marks":[{"type":"strike"}],"text":"gone","type":"text"}])"},
        {"~gone~", R"([{"text":"~gone~","type":"text"}])"},
        {"<U>u</U>", R"([{"marks":[{"type":"underline"}],"text":"u","type":"text"}])"},
        {"<u>open", R"([{"text":"<u>open","type":"text"}])"},
        {"x<BR/>y", R"([{"text":"x","type":"text"},{"type":"hardBreak"},{"text":"y","type":"text"}])"},
        {"<b>x</b>", R"([{"text":"<b>x<\/b>","type":"text"}])"},
        {"\\*x\\* \\a \\", R"([{"text":"*x* \\a \\","type":"text"}])"},
        {"`a*b`", R"([{"marks":[{"type":"code"}],"text":"a*b","type":"text"}])"},
        {"`` a`b ``", R"([{"marks":[{"type":"code"}],"text":"a`b","type":"text"}])"},
        {"[a](x_(y))", R"j([{"marks":[{"attrs":{"href":"x_(y)"},"type":"link"}],"text":"a","type":"text"}])j"},
        {"[a](<b c>)", R"([{"marks":[{"attrs":{"href":"b c"},"type":"link"}],"text":"a","type":"text"}])"},
        {"[a](b 't')", R"([{"marks":[{"attrs":{"href":"b"},"type":"link"}],"text":"a","type":"text"}])"},
        {"[a](b", R"([{"text":"[a](b","type":"text"}])"},
        {"[a](b\\)c)", R"([{"marks":[{"attrs":{"href":"b)c"},"type":"link"}],"text":"a","type":"text"}])"},
        {"[a](<b\\>c>)", R"([{"marks":[{"attrs":{"href":"b>c"},"type":"link"}],"text":"a","type":"text"}])"},
        {"[a](b (t) )", R"([{"marks":[{"attrs":{"href":"b"},"type":"link"}],"text":"a","type":"text"}])"},
        {"[a](b(c)d e)", R"j([{"text":"[a](b(c)d e)","type":"text"}])j"},
        {"[**x**](u)", R"([{"marks":[{"attrs":{"href":"u"},"type":"link"},{"type":"bold"}],"text":"x","type":"text"}])"},
        {"[](u)", R"([])"},
        {"[](node:7)", R"([{"attrs":{"id":"7","label":""},"type":"mention"}])"},
        {"**[@Ann](node:42?from=x)**", R"([{"attrs":{"id":"42","label":"Ann"},"type":"mention"}])"},
        {"[x [@A](node:1) *y*](u)", R"([{"marks":[{"attrs":{"href":"u"},"type":"link"}],"text":"x ","type":"text"},{"attrs":{"id":"1","label":"A"},"type":"mention"},{"marks":[{"attrs":{"href":"u"},"type":"link"}],"text":" ","type":"text"},{"marks":[{"attrs":{"href":"u"},"type":"link"},{"type":"italic"}],"text":"y","type":"text"}])"},
        {"![a](b)", R"([{"text":"!","type":"text"},{"marks":[{"attrs":{"href":"b"},"type":"link"}],"text":"a","type":"text"}])"},
        {"*a [b* c](d)", R"([{"text":"*a ","type":"text"},{"marks":[{"attrs":{"href":"d"},"type":"link"}],"text":"b* c","type":"text"}])"},
    };
    // EXPECT lets the loop go on after a failing row, and the streamed Markdown tells which row it
    // was.
    for (const Case& c : cases) EXPECT_EQ(inlineJSON(c.markdown), QString::fromUtf8(c.nodes)) << c.markdown;
}

// Covers how lines are sorted into blocks, and where one block ends and the next begins. Many rows
// come in pairs that differ by one character or one space, so that both sides of a rule are held
// in place; keep such pairs together when a rule changes.
TEST(PageMarkdownBlocks, BlocksOfTheDialect)
{
    // The second field is the bare content array, without the "doc" object around it.
    struct Case {
        const char* markdown;
        const char* content;
    };
    // Opening dashes start front matter if the lines after them hold a key with a colon. "title A"
    // has none, so the first "---" becomes a rule and the second underlines "title A" as a level 2
    // heading. A table row shorter than its header is filled with empty cells that still take the
    // column's alignment. A list starting at 1 has no "start" attribute, while 0 and 3 are stored.
    // A line continuing a list item is joined by a text node of its own holding one space, whereas
    // a plain paragraph joins "a\nb" into the single text "a b".
    const Case cases[] = {
        {"", R"([{"type":"paragraph"}])"},
        {"\n  \n", R"([{"type":"paragraph"}])"},
        {"---\ntitle: A\n---\nBody", R"([{"attrs":{"language":"frontmatter"},"content":[{"text":"title: A","type":"text"}],"type":"codeBlock"},{"content":[{"text":"Body","type":"text"}],"type":"paragraph"}])"},
        {"---\ntitle A\n---\nBody", R"([{"type":"horizontalRule"},{"attrs":{"level":2},"content":[{"text":"title A","type":"text"}],"type":"heading"},{"content":[{"text":"Body","type":"text"}],"type":"paragraph"}])"},
        {"Title\n===", R"([{"attrs":{"level":1},"content":[{"text":"Title","type":"text"}],"type":"heading"}])"},
        {"Title\n- - -", R"([{"content":[{"text":"Title","type":"text"}],"type":"paragraph"},{"type":"horizontalRule"}])"},
        {"    code", R"([{"content":[{"text":"code","type":"text"}],"type":"codeBlock"}])"},
        {"- item\n\n      code", R"([{"content":[{"content":[{"content":[{"text":"item","type":"text"}],"type":"paragraph"},{"content":[{"text":"code","type":"text"}],"type":"paragraph"}],"type":"listItem"}],"type":"bulletList"}])"},
        {"```js\nx\n", R"([{"attrs":{"language":"js"},"content":[{"text":"x\n","type":"text"}],"type":"codeBlock"}])"},
        {"```\na\n````\nb", R"([{"content":[{"text":"a","type":"text"}],"type":"codeBlock"},{"content":[{"text":"b","type":"text"}],"type":"paragraph"}])"},
        {"# Title #\n#Title\n####### x", R"([{"attrs":{"level":1},"content":[{"text":"Title","type":"text"}],"type":"heading"},{"content":[{"text":"#Title ####### x","type":"text"}],"type":"paragraph"}])"},
        {"| a | b |\n|:--|--:|\n| 1 |", R"([{"content":[{"content":[{"attrs":{"align":"left","colspan":1,"rowspan":1},"content":[{"content":[{"text":"a","type":"text"}],"type":"paragraph"}],"type":"tableHeader"},{"attrs":{"align":"right","colspan":1,"rowspan":1},"content":[{"content":[{"text":"b","type":"text"}],"type":"paragraph"}],"type":"tableHeader"}],"type":"tableRow"},{"content":[{"attrs":{"align":"left","colspan":1,"rowspan":1},"content":[{"content":[{"text":"1","type":"text"}],"type":"paragraph"}],"type":"tableCell"},{"attrs":{"align":"right","colspan":1,"rowspan":1},"content":[{"type":"paragraph"}],"type":"tableCell"}],"type":"tableRow"}],"type":"table"}])"},
        {"| a |\n| - |", R"([{"content":[{"text":"| a |","type":"text"}],"type":"paragraph"},{"content":[{"text":"| - |","type":"text"}],"type":"paragraph"}])"},
        {"> a\nb", R"([{"content":[{"content":[{"text":"a","type":"text"}],"type":"paragraph"}],"type":"blockquote"},{"content":[{"text":"b","type":"text"}],"type":"paragraph"}])"},
        {">", R"([{"content":[{"type":"paragraph"}],"type":"blockquote"}])"},
        {"\u00a0> a", R"([{"content":[{"content":[{"text":"a","type":"text"}],"type":"paragraph"}],"type":"blockquote"}])"},
        {"- a\n- b\n1. c", R"([{"content":[{"content":[{"content":[{"text":"a","type":"text"}],"type":"paragraph"}],"type":"listItem"},{"content":[{"content":[{"text":"b","type":"text"}],"type":"paragraph"}],"type":"listItem"}],"type":"bulletList"},{"content":[{"content":[{"content":[{"text":"c","type":"text"}],"type":"paragraph"}],"type":"listItem"}],"type":"orderedList"}])"},
        {"0. x", R"([{"attrs":{"start":0},"content":[{"content":[{"content":[{"text":"x","type":"text"}],"type":"paragraph"}],"type":"listItem"}],"type":"orderedList"}])"},
        {"- [x] done\n- [ ] todo", R"([{"content":[{"attrs":{"checked":true},"content":[{"content":[{"text":"done","type":"text"}],"type":"paragraph"}],"type":"taskItem"},{"attrs":{"checked":false},"content":[{"content":[{"text":"todo","type":"text"}],"type":"paragraph"}],"type":"taskItem"}],"type":"taskList"}])"},
        {"- a\n  b", R"([{"content":[{"content":[{"content":[{"text":"a","type":"text"},{"text":" ","type":"text"},{"text":"b","type":"text"}],"type":"paragraph"}],"type":"listItem"}],"type":"bulletList"}])"},
        {"- a\\\n  b", R"([{"content":[{"content":[{"content":[{"text":"a","type":"text"},{"type":"hardBreak"},{"text":"b","type":"text"}],"type":"paragraph"}],"type":"listItem"}],"type":"bulletList"}])"},
        {"- \\\n  b", R"([{"content":[{"content":[{"content":[{"type":"hardBreak"},{"text":"b","type":"text"}],"type":"paragraph"}],"type":"listItem"}],"type":"bulletList"}])"},
        {"- *a*\n  *b*", R"([{"content":[{"content":[{"content":[{"marks":[{"type":"italic"}],"text":"a","type":"text"},{"text":" ","type":"text"},{"marks":[{"type":"italic"}],"text":"b","type":"text"}],"type":"paragraph"}],"type":"listItem"}],"type":"bulletList"}])"},
        {"- [x] a *b*\n  c\n  - d", R"([{"content":[{"attrs":{"checked":true},"content":[{"content":[{"text":"a ","type":"text"},{"marks":[{"type":"italic"}],"text":"b","type":"text"},{"text":" ","type":"text"},{"text":"c","type":"text"}],"type":"paragraph"},{"content":[{"content":[{"content":[{"text":"d","type":"text"}],"type":"paragraph"}],"type":"listItem"}],"type":"bulletList"}],"type":"taskItem"}],"type":"taskList"}])"},
        {"-\ta", R"([{"content":[{"text":"-\ta","type":"text"}],"type":"paragraph"}])"},
        {"a  \nb", R"([{"content":[{"text":"a","type":"text"},{"type":"hardBreak"},{"text":"b","type":"text"}],"type":"paragraph"}])"},
        {"a\nb", R"([{"content":[{"text":"a b","type":"text"}],"type":"paragraph"}])"},
        {"a\r\nb", R"([{"content":[{"text":"a b","type":"text"}],"type":"paragraph"}])"},
        // The edges of each kind of line: marks of a rule apart by spaces only,
        // at most nine digits before "." or ")", a closing "#" run only after
        // white space, dashes two or more in each cell of a delimiter row.
        {"-\t-\t-", R"([{"content":[{"text":"-\t-\t-","type":"text"}],"type":"paragraph"}])"},
        {"_ _ _\n***", R"([{"type":"horizontalRule"},{"type":"horizontalRule"}])"},
        {"1234567890. x", R"([{"content":[{"text":"1234567890. x","type":"text"}],"type":"paragraph"}])"},
        {"3) x\n4) y", R"([{"attrs":{"start":3},"content":[{"content":[{"content":[{"text":"x","type":"text"}],"type":"paragraph"}],"type":"listItem"},{"content":[{"content":[{"text":"y","type":"text"}],"type":"paragraph"}],"type":"listItem"}],"type":"orderedList"}])"},
        {"- [X] done", R"([{"content":[{"attrs":{"checked":true},"content":[{"content":[{"text":"done","type":"text"}],"type":"paragraph"}],"type":"taskItem"}],"type":"taskList"}])"},
        {"# a #b\n## c ##  \n#\tt", R"([{"attrs":{"level":1},"content":[{"text":"a #b","type":"text"}],"type":"heading"},{"attrs":{"level":2},"content":[{"text":"c","type":"text"}],"type":"heading"},{"attrs":{"level":1},"content":[{"text":"t","type":"text"}],"type":"heading"}])"},
        {"a\n===\nb\n--", R"([{"attrs":{"level":1},"content":[{"text":"a","type":"text"}],"type":"heading"},{"attrs":{"level":2},"content":[{"text":"b","type":"text"}],"type":"heading"}])"},
        {"a | b\n :-: | --- \nc | d", R"([{"content":[{"text":"a | b :-: | --- c | d","type":"text"}],"type":"paragraph"}])"},
        {"a | b\n :--: | --- \nc | d", R"([{"content":[{"content":[{"attrs":{"align":"center","colspan":1,"rowspan":1},"content":[{"content":[{"text":"a","type":"text"}],"type":"paragraph"}],"type":"tableHeader"},{"attrs":{"colspan":1,"rowspan":1},"content":[{"content":[{"text":"b","type":"text"}],"type":"paragraph"}],"type":"tableHeader"}],"type":"tableRow"},{"content":[{"attrs":{"align":"center","colspan":1,"rowspan":1},"content":[{"content":[{"text":"c","type":"text"}],"type":"paragraph"}],"type":"tableCell"},{"attrs":{"colspan":1,"rowspan":1},"content":[{"content":[{"text":"d","type":"text"}],"type":"paragraph"}],"type":"tableCell"}],"type":"tableRow"}],"type":"table"}])"},
        {"---\nkey : v\n...\nx", R"([{"attrs":{"language":"frontmatter"},"content":[{"text":"key : v","type":"text"}],"type":"codeBlock"},{"content":[{"text":"x","type":"text"}],"type":"paragraph"}])"},
    };
    // Every row is read twice, once as an object and once as stored text, so the two paths of the
    // reader cannot drift apart on any case in the table.
    for (const Case& c : cases) {
        EXPECT_EQ(contentJSON(c.markdown), QString::fromUtf8(c.content)) << c.markdown;
        // The stored text is written straight from what was read, as the writer writes the document.
        EXPECT_EQ(PageMarkdown::documentJSON(QString::fromUtf8(c.markdown)),
                  QStringLiteral("{\"content\":") + QString::fromUtf8(c.content) + QStringLiteral(",\"type\":\"doc\"}"))
            << c.markdown;
    }
    const std::vector<PageMarkdown::Span> spans = PageMarkdown::blocks(QStringLiteral("---\ntitle: A\n---\nBody"));
    // Has to be an ASSERT: with fewer than two spans the indexing below would read past the end of
    // the vector.
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].first, 0);
    EXPECT_EQ(spans[0].end, 3);
    EXPECT_EQ(spans[1].first, 3);
}

// The writer must escape what the reader would take for markup, yet leave ordinary text readable.
// The rows therefore show both the escapes that are needed and the ones that are left out.
TEST(PageMarkdownWriter, EscapesAndDelimiters)
{
    // The direction is reversed here: nodes are the input and Markdown is the expected result.
    struct Case {
        const char* nodes;
        const char* markdown;
    };
    const Case cases[] = {
        {R"([{"type":"text","text":"1. done"}])", "1\\. done"},
        {R"([{"type":"text","text":"# note"}])", "\\# note"},
        {R"([{"type":"text","text":"+ x"}])", "\\+ x"},
        {R"([{"type":"text","text":"[ ] x"}])", "\\[ ] x"},
        {R"([{"type":"text","text":"==="}])", "\\==="},
        {R"([{"type":"text","text":"a * b"}])", "a * b"},
        {R"([{"type":"text","text":"*a*"}])", "\\*a\\*"},
        {R"([{"type":"text","text":"snake_case _x"}])", "snake_case \\_x"},
        // Inside a word by whole characters: a combining accent, a letter beyond the BMP.
        {R"([{"type":"text","text":"cafe\u0301_x \ud835\udc00_b"}])", "cafe\u0301_x \U0001D400_b"},
        {R"([{"type":"text","text":"\u2764\ufe0f_y"}])", "\u2764\ufe0f\\_y"},
        {R"([{"type":"text","text":"bold","marks":[{"type":"bold"}]},{"type":"text","text":"italic","marks":[{"type":"italic"}]}])", "**bold**_italic_"},
        {R"([{"type":"text","text":"bold","marks":[{"type":"bold"}]},{"type":"text","text":" italic","marks":[{"type":"italic"}]}])", "**bold** *italic*"},
        {R"([{"type":"text","text":"bold ","marks":[{"type":"bold"}]},{"type":"text","text":"next"}])", "**bold** next"},
        {R"([{"type":"text","text":"text","marks":[{"type":"bold"},{"type":"link","attrs":{"href":"t"}}]}])", "[**text**](t)"},
        {R"([{"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":"a b"}}]}])", "[x](<a b>)"},
        {R"([{"type":"text","text":"c`d","marks":[{"type":"code"}]},{"type":"text","text":" "},{"type":"text","text":"`e","marks":[{"type":"code"}]}])", "``c`d`` `` `e ``"},
        {R"([{"type":"mention","attrs":{"id":"9"}}])", "[@item](node:9)"},
        {R"([{"type":"text","text":"a"},{"type":"hardBreak"}])", "a<br>"},
        {R"([{"type":"text","text":"a"},{"type":"hardBreak"},{"type":"text","text":"- b"}])", "a\\\n\\- b"},
        {R"([{"type":"text","text":"u","marks":[{"type":"underline"}]}])", "<u>u</u>"},
    };
    for (const Case& c : cases) EXPECT_EQ(paragraphMarkdown(c.nodes), QString::fromUtf8(c.markdown)) << c.nodes;
    // Level 9 is brought down to 6, the deepest heading Markdown has. The last "#" is escaped
    // because the reader drops a closing run after white space, so "# Title #" would come back as
    // "Title".
    EXPECT_EQ(PageMarkdown::markdownBlock(object(R"({"type":"heading","attrs":{"level":9},"content":[{"type":"text","text":"Title #"}]})")),
              QStringLiteral("###### Title \\#"));
    // The fence must be longer than any run of backticks that could close it. The text starts with
    // three, so the fence has four; with three, the code's own first line would end the block.
    EXPECT_EQ(PageMarkdown::markdownBlock(object(R"({"type":"codeBlock","content":[{"type":"text","text":"```\nx"}]})")),
              QStringLiteral("````\n```\nx\n````"));
    // The second paragraph is indented by three columns, the width of "3. ", to stay inside its
    // item. An item without content and one holding an empty paragraph are both written as a bare
    // marker with no space after it, and both still take a number.
    EXPECT_EQ(PageMarkdown::markdownBlock(object(R"({"type":"orderedList","attrs":{"start":3},"content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]},{"type":"paragraph","content":[{"type":"text","text":"b"}]}]},{"type":"listItem"},{"type":"listItem","content":[{"type":"paragraph"}]}]})")),
              QStringLiteral("3. a\n\n   b\n4.\n5."));
    // A row must fit on one line, so two paragraphs in a cell are joined with "<br>", and a pipe
    // in the text is escaped so that it does not split the cell.
    EXPECT_EQ(PageMarkdown::markdownBlock(object(R"({"type":"table","content":[{"type":"tableRow","content":[{"type":"tableHeader","content":[{"type":"paragraph","content":[{"type":"text","text":"a|b"}]},{"type":"paragraph","content":[{"type":"text","text":"c"}]}]}]}]})")),
              QStringLiteral("| a\\|b<br>c |\n| --- |"));
    // Stored text that does not parse as JSON gives an empty string instead of failing.
    EXPECT_EQ(PageMarkdown::markdown(QStringLiteral("{bad")), QString());
    // Blocks that write nothing, here the empty paragraph and the image node, must leave no blank
    // lines behind, so the result is exactly "b".
    EXPECT_EQ(PageMarkdown::markdown(QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph"},{"type":"image"},{"type":"paragraph","content":[{"type":"text","text":"b"}]}]})")),
              QStringLiteral("b"));
}

// Compares documents instead of source texts, because the writer has its own spelling: a star the
// source escapes between spaces, for example, needs no escape when written back. What each
// construct means is pinned by the tables above; here the point is that nothing changes on the way
// through.
TEST(PageMarkdownRoundTrip, ExportThenImportGivesTheSameDocument)
{
    // Mixes constructs that can disturb their neighbours: front matter before a heading, nested
    // lists with a changing marker, a list starting at 3, a quote in a quote, a code block holding
    // a backtick, and a table with a short row. The "#" that closes the heading is dropped on
    // reading, while the one ending the last line belongs to a paragraph and stays.
    const QString source = QStringLiteral(
        "---\ntitle: Trip\ntags: [a, b]\n---\n\n"
        "# Plan *for* the **week** #\n\n"
        "Text with **bold**, *italic*, ~~struck~~, <u>under</u>, `co*de`, [a link](https://x.example/a_(b)) and "
        "[@Ann](node:42) and a\\\nbreak; snake_case, 1. not a list, *stars* and \\* literal.\n\n"
        "- one\n  - nested **bold**\n    1. deep\n- two\n\n  second paragraph\n\n"
        "3. three\n4. four\n\n"
        "- [x] done\n- [ ] todo *now*\n\n"
        "> quoted\n> > inner\n>\n> - in quote\n\n"
        "```swift\nlet x = \"`\"\n```\n\n"
        "---\n\n"
        "| H1 | H2 | H3 |\n|:--|:-:|--:|\n| a \\| b | `c` | [d](e) |\n| only |\n\n"
        "Last line with trailing hashes #");
    const QJsonObject first = PageMarkdown::document(source);
    const QString markdown = PageMarkdown::markdown(first.value(QStringLiteral("content")).toArray());
    const QJsonObject second = PageMarkdown::document(markdown);
    EXPECT_EQ(written(second), written(first)) << markdown.toStdString();
    // The writer's own output has to be stable: reading it and writing it again must give the same
    // characters, or each export would change the text once more.
    EXPECT_EQ(PageMarkdown::markdown(second.value(QStringLiteral("content")).toArray()), markdown);
}

// The document read three ways gives the same values: as stored text, as
// an object read back from that text, and block by block; text that UTF-8
// cannot carry (half a surrogate pair) included.
TEST(PageMarkdownRoundTrip, StoredTextObjectAndBlocksAgree)
{
    // Built from a single QChar because half a surrogate pair cannot come out of a UTF-8 literal.
    const QString loneHalf = QStringLiteral("Half ") + QChar(0xd83d) + QStringLiteral(" a pair, *and* more");
    const QString inputs[] = {
        QStringLiteral("A [link](https://x.example/a/b?c=\"d\") and [@Ann](node:42), `co/de` <u>u</u>\n\n"
                       "1. one\n2. two\n\n> - [ ] t\n\n| a/b |\n|--|\n| \t\x01 |\n\n```c++\n/* x */\n```"),
        QStringLiteral("Emoji 😀 and ünïcödé\\\nbreak"),
        loneHalf,
        QStringLiteral("7. seven\n\n#### four\n\n***\n\n- a\n  > q\n  - b\n    - [x] c"),
    };
    for (const QString& input : inputs) {
        const QJsonObject doc = PageMarkdown::document(input);
        QJsonArray blocks;
        // Collects the node of each span in order, which must rebuild the document's content array
        // exactly: no block missing, repeated or split differently.
        for (const PageMarkdown::Span& span : PageMarkdown::blocks(input)) blocks.append(span.node);
        EXPECT_EQ(written(doc.value(QStringLiteral("content"))), written(blocks)) << input.toStdString();
        // Checks the text written directly by the reader against the text written from the object,
        // character for character, escapes included.
        EXPECT_EQ(PageMarkdown::documentJSON(input), written(doc)) << input.toStdString();
    }
    // The lone half stays in the values, as the text it was read from holds it.
    const QJsonObject first =
        PageMarkdown::document(loneHalf).value(QStringLiteral("content")).toArray().at(0).toObject();
    // The first text node of the paragraph ends where "*and*" begins, so it is the one holding the
    // lone half. Looking at the value itself matters, as the written forms compared above could
    // agree even if the half had been replaced.
    EXPECT_TRUE(first.value(QStringLiteral("content"))
                    .toArray()
                    .at(0)
                    .toObject()
                    .value(QStringLiteral("text"))
                    .toString()
                    .contains(QChar(0xd83d)));
}

// Inline text whose every delimiter or bracket would make a reader that
// looks from each one to the end of the text take minutes at these sizes.
TEST(PageMarkdownHostile, InlineTextIsReadInLinearTime)
{
    // Sizes are set so that work growing with the square of the length is plainly slow. No clock
    // is read, so slow reading shows up as a long run rather than as a failed check.
    const int n = 100000;
    QString unclosedBackticks;
    // The runs have lengths 1, 2, 3 and so on with an "x" after each, so no run finds a partner of
    // its own length and none opens a code span. It takes 893 runs to pass 400000 characters, all
    // of which must come out as one text node.
    for (int length = 1; unclosedBackticks.size() < 400000; ++length) unclosedBackticks += QString(length, u'`') + u'x';
    QString nested, crossing;
    // Puts 50000 openers before 50000 closers, so each closer has to pair with the nearest opener
    // still left.
    for (int i = 0; i < n / 2; ++i) nested += QStringLiteral("*a ");
    for (int i = 0; i < n / 2; ++i) nested += QStringLiteral("a* ");
    // The same shape with "_" and "*" taking turns and the closers in mirrored order, so a search
    // for one kind of delimiter keeps meeting the other.
    for (int i = 0; i < n / 2; ++i) crossing += QStringLiteral("_a *b ");
    for (int i = 0; i < n / 2; ++i) crossing += QStringLiteral("b* a_ ");
    // A negative node count means that the number of nodes is not checked for that row.
    struct Case {
        QString text;
        qsizetype nodes; // how many inline nodes come out
    };
    // For "[`" repeated, each group "[`[`" gives a text "[" and a code span holding "[". With n
    // repeats there are n/2 such groups of two nodes, hence n nodes. Where nothing pairs, the
    // whole input must be merged into a single text node, which also shows that leftover
    // delimiters are not emitted one by one.
    const Case cases[] = {
        {QStringLiteral("a* ").repeated(n), 1},
        {QString(n, u'['), 1},
        {QStringLiteral("[a").repeated(n), 1},
        {QStringLiteral("[`").repeated(n), n}, // "[" and code spans holding "[", by turns
        {unclosedBackticks, 1},
        {nested, 2}, // every pair nests: one italic run, then the last space
        {crossing, -1},
        {QString(n, u'*') + u'x' + QString(n, u'*'), 1},
        // Links that never close after their "(": each "[" used to read to the end.
        {QStringLiteral("[a](b").repeated(n / 5), 1},
        {QStringLiteral("[a](<b").repeated(n / 5), 1},
        {QStringLiteral("[a](b (").repeated(n / 5), 1},
        {QStringLiteral("[a](b '").repeated(n / 5), -1},
        {QStringLiteral("[a](((").repeated(n / 5), 1},
    };
    for (const Case& c : cases) {
        const QJsonArray nodes = PageMarkdown::inlines(c.text);
        // Rows marked -1 still go through the length check below.
        if (c.nodes >= 0) {
            EXPECT_EQ(nodes.size(), c.nodes) << c.text.left(12).toStdString();
        }
        qsizetype length = 0;
        for (const QJsonValue& node : nodes) length += node.toObject().value(QStringLiteral("text")).toString().size();
        // Delimiters can vanish but text cannot grow: a total longer than the input would mean
        // that some part was emitted twice, for example after a failed link was read again.
        EXPECT_LE(length, c.text.size());
    }
}

// Nesting here is far deeper than a page needs. A reader or writer that recursed once per level
// without a limit could exhaust the stack, so finishing at all is the main result.
TEST(PageMarkdownHostile, DeepNestingAndOddInputNeverOverflow)
{
    const QString quotes(20000, u'>');
    QString lists;
    // Each of the 300 items is indented by one more column than the one before.
    for (int i = 0; i < 300; ++i) lists += QString(i, u' ') + QStringLiteral("- x\n");
    // One real link destination follows 5000 closing brackets, so most of the brackets have no
    // destination of their own.
    QString brackets = QString(5000, u'[') + QStringLiteral("a") + QString(5000, u']') + QStringLiteral("(u)");
    QString links;
    // Builds 200 links, each inside the text of the next, unlike the case above where a single
    // destination is present.
    for (int i = 0; i < 200; ++i) links += QStringLiteral("[");
    links += QStringLiteral("x");
    for (int i = 0; i < 200; ++i) links += QStringLiteral("](u)");
    // Neither the 20000 stars nor the three underscores have a closing partner.
    const QString emphasis = QString(20000, u'*') + QStringLiteral("a") + QString(3, u'_');
    // The short inputs are edges of another kind: a fence that is never closed, a table without
    // text, and line ends and separators with no content.
    for (const QString& input : {quotes, lists, brackets, links, emphasis, QStringLiteral("```\n"), QStringLiteral("|\n|--|"),
                                 QStringLiteral("\r\r\n\t\u2028")}) {
        const QJsonObject doc = PageMarkdown::document(input);
        EXPECT_EQ(doc.value(QStringLiteral("type")).toString(), QStringLiteral("doc"));
        // The result is dropped on purpose: the writer walks the same nested nodes as the reader
        // built, and has to return from them as well.
        PageMarkdown::markdown(doc.value(QStringLiteral("content")).toArray());
    }
}
