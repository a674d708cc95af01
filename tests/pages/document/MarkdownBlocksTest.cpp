/*
 * Checks how Markdown text becomes document blocks. The md helper parses a text and describe turns
 * the blocks into one compact string, so a whole result is compared at once, nesting included.
 * Other checks call the HTML tag, slug and anchor functions directly, or only ask that extreme
 * nesting still gives blocks.
 */
#include "pages/document/MarkdownBlocks.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Writes each run as quoted text with its marks in braces, and a line break as a bare "/", so the
// boundaries between runs stay visible.
QString describe(const std::vector<DocInline>& inlines)
{
    QStringList parts;
    for (const DocInline& in : inlines) {
        if (in.kind == DocInline::Kind::lineBreak) {
            parts << QStringLiteral("/");
            continue;
        }
        QStringList marks;
        const DocMarks& m = in.marks;
        // The order here fixes the order in the expected strings: struck text carries two marks
        // and reads {s,faint}.
        for (const auto& [on, name] : {std::pair{m.bold, "b"}, {m.italic, "i"}, {m.strike, "s"}, {m.underline, "u"},
                                       {m.sup, "sup"}, {m.sub, "sub"}, {m.code, "code"}, {m.faint, "faint"}})
            if (on) marks << QLatin1String(name);
        if (m.link) marks << QStringLiteral("link=") + *m.link;
        parts << u'"' + in.text + u'"' + (marks.isEmpty() ? QString() : u'{' + marks.join(u',') + u'}');
    }
    return parts.join(u' ');
}

// Writes one line per block and calls itself for the blocks in a quote or a table cell. Depth
// follows the "@", so "ul1@1" is the first bullet one level in.
QString describe(const std::vector<DocBlock>& blocks)
{
    QStringList out;
    for (const DocBlock& b : blocks) {
        switch (b.kind) {
        // The text goes in with the last arg call, so a "%1" inside it is not taken for a place
        // marker. A block without text leaves a trailing space, as in "p1 ".
        case DocBlock::Kind::paragraph: out << QStringLiteral("p%1 %2").arg(b.level).arg(describe(b.inlines)); break;
        case DocBlock::Kind::item:
            out << QStringLiteral("%1%2@%3 %4").arg(b.ordered ? "ol" : "ul").arg(b.number).arg(b.depth).arg(describe(b.inlines));
            break;
        case DocBlock::Kind::task:
            out << QStringLiteral("task%1@%2 %3").arg(b.checked ? "[x]" : "[ ]").arg(b.depth).arg(describe(b.inlines));
            break;
        case DocBlock::Kind::continuation: out << QStringLiteral("cont@%1 %2").arg(b.depth).arg(describe(b.inlines)); break;
        case DocBlock::Kind::quote: out << QStringLiteral("quote{") + describe(b.children) + u'}'; break;
        case DocBlock::Kind::code: out << QStringLiteral("code<") + b.text + u'>'; break;
        case DocBlock::Kind::rule: out << QStringLiteral("rule"); break;
        case DocBlock::Kind::pre: out << QStringLiteral("pre<") + b.text + u'>'; break;
        case DocBlock::Kind::aside: out << QStringLiteral("aside<") + b.text + u'>'; break;
        case DocBlock::Kind::section: out << QStringLiteral("section"); break;
        case DocBlock::Kind::table: {
            QStringList rows;
            for (const DocRow& r : b.rows) {
                QStringList cells;
                for (const DocCell& c : r.cells) cells << describe(c.blocks);
                rows << (r.header ? QStringLiteral("H:") : QString()) + cells.join(u'|');
            }
            out << QStringLiteral("table[") + rows.join(QStringLiteral("; ")) + u']';
            break;
        }
        }
    }
    return out.join(QStringLiteral("\n"));
}

QString md(const char* text, const std::optional<QUrl>& base = std::nullopt)
{
    return describe(MarkdownBlocks::blocks(QString::fromUtf8(text), base));
}

} // namespace

// Nested lists come out as a flat run of blocks that carry their depth, and a later paragraph of
// an item becomes a continuation at the item's depth. A checkbox makes a task only in a bullet
// with text after it: "- [ ]" stays a bullet, and "1. [ ] kept" stays numbered.
TEST(MarkdownBlocks, BlocksOfEachKind)
{
    struct Case {
        const char* markdown;
        const char* blocks;
    };
    // Bullets are numbered too, so "- b" after "- a" is ul2. An item that opens with a heading or
    // a code block gives that block without an item. A soft line end becomes a space, while two
    // trailing spaces give a break. An image becomes faint text showing its alt text, or its
    // address when there is none.
    const Case cases[] = {
        {"", ""},
        {"   \n\n", ""},
        {"# Title\n\nBody *it* **bold**", "p1 \"Title\"\np0 \"Body \" \"it\"{i} \" \" \"bold\"{b}"},
        {"#\n\n---\n", "p1 \nrule"},
        {"####### seven", "p0 \"####### seven\""},
        {"- [ ] open\n- [x] done\n- [X] Done\n1. [ ] kept", "task[ ]@0 \"open\"\ntask[x]@0 \"done\"\ntask[x]@0 \"Done\"\nol1@0 \"[ ] kept\""},
        {"- [ ]\n", "ul1@0 \"[ ]\""},
        {"- # head\n- ```\n  code\n  ```\n", "p1 \"head\"\ncode<code>"},
        {"1. one\n\n   more\n\n   - deep\n2. two", "ol1@0 \"one\"\ncont@0 \"more\"\nul1@1 \"deep\"\nol2@0 \"two\""},
        {"3. three\n4. four", "ol3@0 \"three\"\nol4@0 \"four\""},
        {"- a\n\n- b\n", "ul1@0 \"a\"\nul2@0 \"b\""},
        {"~~gone~~", "p0 \"gone\"{s,faint}"},
        {"H<sub>2</sub>O", "p0 \"H\" \"2\"{sub} \"O\""},
        {"<b>bold words</b> after", "p0 \"bold words\"{b} \" after\""},
        {"one<br>two <!-- note -->", "p0 \"one\" / \"two\""},
        {"![alt text](pic.png) ![](https://x.example/p.png)",
         "p0 \"[Image: alt text]\"{faint} \" \" \"[Image: https://x.example/p.png]\"{faint}"},
        {"[sec](#Part-Two) [rel](docs/a.md)", "p0 \"sec\"{link=#Part-Two} \" \" \"rel\"{link=docs/a.md}"},
        {"```swift\nlet a = 1\nlet b = 2\n```\n", "code<let a = 1\nlet b = 2>"},
        {"| A | B |\n|:--|--:|\n| x |   |\n", "table[H:p0 \"A\"|p0 \"B\"; p0 \"x\"|p0 ]"},
        {"> quoted\n>\n> - in list", "quote{p0 \"quoted\"\nul1@0 \"in list\"}"},
        {"line one  \nline two\nsoft", "p0 \"line one\" / \"line two soft\""},
        {"`a  b` and <u>under</u><i>it</i>", "p0 \"a b\"{code} \" and \" \"under\"{u} \"it\"{i}"},
        {"<div>\nblock html\n</div>\n\nnext", "p0 \"<div> block html </div>\"\np0 \"next\""},
    };
    for (const Case& c : cases) EXPECT_EQ(md(c.markdown).toStdString(), c.blocks) << c.markdown;
}

TEST(MarkdownBlocks, RelativeAddressesResolveAgainstTheFile)
{
    // The last part of the base path is replaced, so other.md lands beside readme.md. An address
    // that is only a fragment is left alone and still points into the page itself.
    const QUrl base(QStringLiteral("file:///home/me/notes/readme.md"));
    EXPECT_EQ(md("[a](other.md) [b](#top) ![](p.png)", base),
              QStringLiteral("p0 \"a\"{link=file:///home/me/notes/other.md} \" \" \"b\"{link=#top} \" \" "
                             "\"[Image: file:///home/me/notes/p.png]\"{faint}"));
}

TEST(MarkdownBlocks, HtmlTagsSwitchMarksUntilTheLeafEnds)
{
    // A mark switched on in one paragraph does not leak into the next.
    EXPECT_EQ(md("<b>open\n\nnext"), QStringLiteral("p0 \"open\"{b}\np0 \"next\""));
    DocMarks marks;
    // The return value says whether the tag is a line break; bold is switched through the marks
    // passed in. Letter case, attributes and outer spaces make no difference.
    EXPECT_FALSE(MarkdownBlocks::htmlTag(QStringLiteral(" <STRONG class=x> "), marks));
    EXPECT_TRUE(marks.bold);
    // A trailing slash counts as closing, so this switches bold off again.
    EXPECT_FALSE(MarkdownBlocks::htmlTag(QStringLiteral("<strong/>"), marks));
    EXPECT_FALSE(marks.bold);
    for (const char* br : {"<br>", "</br>", "<br/>", "<BR />"})
        EXPECT_TRUE(MarkdownBlocks::htmlTag(QString::fromUtf8(br), marks)) << br;
    const DocMarks before = marks;
    for (const char* ignored : {"plain", "<!doctype>", "<span>", "<>"}) {
        EXPECT_FALSE(MarkdownBlocks::htmlTag(QString::fromUtf8(ignored), marks));
        EXPECT_EQ(marks, before) << ignored;
    }
}

TEST(MarkdownBlocks, SlugsAndAnchors)
{
    EXPECT_EQ(MarkdownBlocks::slug(QStringLiteral("Hello, World!")), QStringLiteral("hello-world"));
    // Each space becomes its own hyphen, so two in a row give two, while underscores, digits and
    // hyphens stay.
    EXPECT_EQ(MarkdownBlocks::slug(QStringLiteral("Café  au_lait-2")), QStringLiteral("café--au_lait-2"));
    // The accent here is a separate combining character and stays one, so the slug differs from
    // one written with a single "é".
    EXPECT_EQ(MarkdownBlocks::slug(QStringLiteral("Cafe\u0301 Ünïcode 日本")), QStringLiteral("cafe\u0301-ünïcode-日本"));
    const std::optional<QUrl> url = MarkdownBlocks::anchorURL(QStringLiteral("caf%C3%A9-x"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), QStringLiteral("corbelia-anchor"));
    EXPECT_EQ(url->path(), QStringLiteral("café-x"));
    // A percent sign without two hex digits after it is no valid escape, so the name is kept as
    // written instead of being refused.
    const std::optional<QUrl> kept = MarkdownBlocks::anchorURL(QStringLiteral("100%"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->path(), QStringLiteral("100%"));
}

TEST(MarkdownBlocks, HostileInputStaysBounded)
{
    const auto repeated = [](const char* piece, int times) {
        QString s;
        for (int i = 0; i < times; ++i) s += QString::fromUtf8(piece);
        return s;
    };
    // Thousands of nested quotes and lists, then unclosed emphasis and links.
    for (const QString& input : {repeated(">", 20000) + QStringLiteral(" deep"), repeated("- ", 5000) + QStringLiteral("x"),
                                 repeated("  ", 1) + repeated("*[", 20000), repeated("<b>", 10000) + QStringLiteral("x")}) {
        const std::vector<DocBlock> blocks = MarkdownBlocks::blocks(input);
        // No particular shape is expected; what counts is that the parse finishes and returns
        // something.
        EXPECT_FALSE(blocks.empty());
    }
}
