/*
 * Reads pasted HTML into the document's JSON and compares the content array as text. One helper
 * runs the import and another writes the JSON of a plain paragraph, so most expectations are put
 * together from paragraphs and a little literal JSON around them. The cases go from ordinary
 * markup and Word's lists to refused addresses, very deep or broken input and oversized table
 * spans. The last test sends a document through the HTML export and back, which ties the two
 * directions together: a change to the exported markup may need the same change in the import.
 */
#include "pages/PageTestSupport.h"

#include "pages/document/PageHTML.h"
#include "pages/document/PageHTMLExport.h"

#include <gtest/gtest.h>

using namespace corbelia;
using corbelia::test::written;

namespace {

// "none" means that the import gave no document at all, which differs from a document with
// content. Qt keeps the keys of a JSON object sorted, so expectations must name them in
// alphabetical order: attrs, content, marks, text, type.
QString content(const QString& html)
{
    const std::optional<QJsonObject> doc = PageHTML::document(html);
    return doc ? written(doc->value(QStringLiteral("content"))) : QStringLiteral("none");
}

// The text goes into the JSON unescaped, so it must not contain a quote or a backslash.
QString p(const char* text)
{
    return QStringLiteral(R"({"content":[{"text":")") + QString::fromUtf8(text) + QStringLiteral(R"(","type":"text"}],"type":"paragraph"})");
}

} // namespace

// Besides the tree, the cases fix how elements map to blocks. A level 4 heading becomes a
// paragraph, and an empty heading is kept. A picture splits its paragraph into two. Bold follows
// the font weight, so a b element with weight "normal" is plain text. Spans that are 0 or not a
// number are read as 1, and empty rows and tables vanish. A list start is kept only when it is not
// 1, and data-checked="TRUE" in capitals does not count as checked.
TEST(PageHTML, TreeBuildingAndBlocks)
{
    struct Case {
        const char* html;
        QString content;
    };
    // The first cases rely on closing tags being implied: a new p ends the open one, and so does a
    // div inside it. A reference that is unknown or not strictly formed stays as typed. So
    // "&#x41;" is "A", but "&#+65;" and "&# 65;" remain text, as do the surrogate D800 and 110000,
    // which lies one past the last Unicode character.
    const QList<Case> cases = {
        {"a<p>b<p>c", u'[' + p("a") + u',' + p("b") + u',' + p("c") + u']'},
        {"<div><p>a<div>b</div></div>", u'[' + p("a") + u',' + p("b") + u']'},
        {"<ul><li>a<li>b</ul>", QStringLiteral(R"([{"content":[{"content":[)") + p("a") + QStringLiteral(R"(],"type":"listItem"},{"content":[)") + p("b") + QStringLiteral(R"(],"type":"listItem"}],"type":"bulletList"}])")},
        {"<script>x</script>y", u'[' + p("y") + u']'},
        {"<svg/>z", u'[' + p("z") + u']'},
        {"a &amp; b &foo; &#x41; &#xD800; &#x110000;", u'[' + p("a & b &foo; A &#xD800; &#x110000;") + u']'},
        {"&abcdefghijklm;", u'[' + p("&abcdefghijklm;") + u']'},
        {"&#x0x41; &#+65; &# 65; &#65;", u'[' + p("&#x0x41; &#+65; &# 65; A") + u']'},
        {"a &nbsp; b", u'[' + p("a b") + u']'},
        {"<h4>x</h4><h2></h2>", u'[' + p("x") + QStringLiteral(R"(,{"attrs":{"level":2},"type":"heading"}])")},
        {"<p></p><div><br></div>", QStringLiteral(R"([{"type":"paragraph"},{"type":"paragraph"}])")},
        {"<b style=\"mso-bidi-font-weight:normal\">n</b><span style=\"font-weight: 700\">b</span>",
         QStringLiteral(R"([{"content":[{"text":"n","type":"text"},{"marks":[{"type":"bold"}],"text":"b","type":"text"}],"type":"paragraph"}])")},
        {"<p>t<img src=\"https://x/i.png\">u</p>", QStringLiteral(R"([{"content":[{"text":"t","type":"text"}],"type":"paragraph"},{"attrs":{"alt":null,"src":"https:\/\/x\/i.png","title":null},"type":"image"},{"content":[{"text":"u","type":"text"}],"type":"paragraph"}])")},
        {"<pre><code class=\"language-sql\">select 1\n</code></pre>", QStringLiteral(R"([{"attrs":{"language":"sql"},"content":[{"text":"select 1","type":"text"}],"type":"codeBlock"}])")},
        {"<table><tr><td rowspan=0 colspan=x>a</td></tr><tr></tr></table><table></table>",
         QStringLiteral(R"([{"content":[{"content":[{"attrs":{"align":null,"colspan":1,"colwidth":null,"rowspan":1},"content":[)") + p("a") + QStringLiteral(R"(],"type":"tableCell"}],"type":"tableRow"}],"type":"table"}])")},
        {"<ul data-type=\"taskList\"><li data-checked=\"TRUE\">a</li><li><input type=checkbox checked>b</li></ul>",
         QStringLiteral(R"([{"content":[{"attrs":{"checked":false},"content":[)") + p("a") + QStringLiteral(R"(],"type":"taskItem"},{"attrs":{"checked":true},"content":[)") + p("b") + QStringLiteral(R"(],"type":"taskItem"}],"type":"taskList"}])")},
        {"<ol start=1><li>a</ol><ol start=3><li>b</ol>", QStringLiteral(R"([{"content":[{"content":[)") + p("a") + QStringLiteral(R"(],"type":"listItem"}],"type":"orderedList"},{"attrs":{"start":3},"content":[{"content":[)") + p("b") + QStringLiteral(R"(],"type":"listItem"}],"type":"orderedList"}])")},
        {"", QStringLiteral("none")},
        {"<!-- only --><!-- comments -->", QStringLiteral("none")},
    };
    for (const Case& c : cases) EXPECT_EQ(content(QString::fromUtf8(c.html)), c.content) << c.html;
}

// Word pastes lists as plain paragraphs whose style names the level, so the nesting has to be
// rebuilt from those numbers.
TEST(PageHTML, WordListParagraphs)
{
    // The marker sits in a span styled "Ignore" and must not turn up in the item's text; it only
    // tells what kind of list this is. The two texts are filled in by one call, so a percent sign
    // in the marker cannot be taken for the next placeholder.
    const auto para = [](int level, const char* marker, const char* text) {
        return QStringLiteral("<p class=MsoListParagraph style='mso-list:l0 level%1 lfo1'><!--[if !supportLists]--><span style='mso-list:Ignore'>%2<span>&nbsp;</span></span><!--[endif]-->%3</p>\n")
            .arg(level).arg(QString::fromUtf8(marker), QString::fromUtf8(text));
    };
    // The levels run 1, 2, 2, 1. The two deeper items form a list inside the item "one", and "two"
    // goes back to the outer list.
    const QString html = para(1, "1.", "one") + para(2, "a.", "sub a") + para(2, "b.", "sub b") + para(1, "2.", "two");
    EXPECT_EQ(content(html),
              QStringLiteral(R"([{"content":[{"content":[)") + p("one") +
                  QStringLiteral(R"(,{"content":[{"content":[)") + p("sub a") + QStringLiteral(R"(],"type":"listItem"},{"content":[)") + p("sub b") +
                  QStringLiteral(R"(],"type":"listItem"}],"type":"orderedList"}],"type":"listItem"},{"content":[)") + p("two") +
                  QStringLiteral(R"(],"type":"listItem"}],"type":"orderedList"}])"));
    // Text between two list paragraphs ends the list, so the second dot begins a new one.
    const QString split = para(1, "·", "dot") + QStringLiteral("text between") + para(1, "·", "dot");
    EXPECT_EQ(content(split).count(QStringLiteral("bulletList")), 2);
    // A change from dot to number on the same level also begins a new list. The search is for
    // "List" with a capital, which finds bulletList and orderedList but not listItem.
    EXPECT_EQ(content(para(1, "·", "a") + para(1, "1.", "b")).count(QStringLiteral("List")), 2);
}

// The same addresses are tried as a link and as a picture, with different results.
TEST(PageHTML, OnlySafeLinksAndPicturesComeIn)
{
    for (const char* href : {"javascript:alert(1)", "JAVASCRIPT:alert(1)", "  javascript:x", "java\nscript:x", "vbscript:x", "data:text/html,x"}) {
        const QString html = QStringLiteral("<a href=\"%1\">t</a>").arg(QString::fromUtf8(href));
        // The link goes but its words stay as a plain paragraph.
        EXPECT_EQ(content(html), u'[' + p("t") + u']') << href;
        // A picture has no words to leave behind, so nothing remains and there is no document.
        EXPECT_EQ(content(QStringLiteral("<img src=\"%1\">").arg(QString::fromUtf8(href))), QStringLiteral("none")) << href;
    }
    EXPECT_TRUE(content(QStringLiteral("<a href=\"https://ok.example\">t</a>")).contains(QStringLiteral("link")));
    // The inner anchor has no address of its own and must not wipe out the outer one. The slashes
    // are searched with backslashes because that is how the JSON text writes them.
    EXPECT_TRUE(content(QStringLiteral("<a href=\"https://a\"><a href=\"\">in</a></a>")).contains(QStringLiteral("https:\\/\\/a")));
}

TEST(PageHTML, HostileInputIsBoundedAndNeverCrashes)
{
    QString deep;
    // Four elements a round and none closed, so the text at the bottom lies 8000 levels deep.
    for (int i = 0; i < 2000; ++i) deep += QStringLiteral("<div><blockquote><ul><li>");
    deep += QStringLiteral("bottom");
    QString wide;
    for (int i = 0; i < 2000; ++i) wide += QStringLiteral("<p>x<b>y</b>");
    // Ampersands without a reference, and Word list levels far beyond Word's nine.
    const QString ampersands = QString(200000, u'&') + u';';
    // Each paragraph claims a level one deeper than the last, up to 3000.
    QString levels;
    for (int i = 1; i <= 3000; ++i)
        levels += QStringLiteral("<p style='mso-list:l0 level%1'>x</p>").arg(i);
    // The short inputs break off inside a tag, an attribute or a nested table, or hold references
    // without a usable number.
    for (const QString& input : {deep, wide, ampersands, levels, QStringLiteral("<"), QStringLiteral("<p"), QStringLiteral("</"), QStringLiteral("<a href='x"),
                                 QStringLiteral("&#99999999999;&#x;&#;"), QStringLiteral("<table><tr><td><table><tr><td>x")}) {
        const std::optional<QJsonObject> doc = PageHTML::document(input);
        // Having no document is a valid answer here; if there is one, it must be a proper doc.
        if (doc) {
            EXPECT_EQ(doc->value(QStringLiteral("type")).toString(), QStringLiteral("doc"));
        }
    }
    // Limiting the depth must not lose the text at the bottom.
    EXPECT_TRUE(content(deep).contains(QStringLiteral("bottom")));
}

// Pasted HTML is read on the main thread while the user waits, so hostile
// markup must cost time in proportion to its size: each of these takes
// minutes where every "<" looks on to the end of the text.
TEST(PageHTML, HostileMarkupIsReadInLinearTimeAndLosesNothing)
{
    // Unclosed comments and tags are text, cut in one pass: 800 KB each,
    // where every "<" looking on to the end of the text takes minutes.
    const auto treeText = [](const QString& html) {
        // Collects only the text directly under the root. If any piece were read as an element,
        // its characters would be missing from the result.
        QString all;
        // The root is kept in a variable because the loop below only refers to its children, which
        // must stay alive until it ends.
        const std::shared_ptr<PageHTML::Element> root = PageHTML::parse(html);
        for (const PageHTML::Item& item : root->children)
            if (const QString* t = std::get_if<QString>(&item)) all += *t;
        return all;
    };
    // Half as many four-character openings as two-character ones gives both the same 800,000
    // characters.
    const int n = 400000;
    // Compared inside EXPECT_TRUE so that a failure prints the first eight characters and not both
    // huge texts.
    for (const QString& unclosed : {QStringLiteral("<!--").repeated(n / 2) + u'x', QStringLiteral("<a").repeated(n),
                                    QStringLiteral("<!").repeated(n), QStringLiteral("<?").repeated(n), QStringLiteral("</b").repeated(n)})
        EXPECT_TRUE(treeText(unclosed) == unclosed) << unclosed.left(8).toStdString();
    // Comments do not nest: the first opening runs to the first "-->", and all the openings
    // between belong to it.
    EXPECT_EQ(treeText(QStringLiteral("a") + QStringLiteral("<!--").repeated(n / 2) + QStringLiteral("-->b")), QStringLiteral("ab"));

    // A comment of ten megabytes hides only itself.
    const QString comment = QStringLiteral("<p>before</p><!--") + QString(10'000'000, u'c') + QStringLiteral("--><p>after</p>");
    EXPECT_EQ(content(comment), u'[' + p("before") + u',' + p("after") + u']');

    // Nesting far beyond the kept depth: the deep elements dissolve into the
    // deepest one kept, as the nesting itself would have.
    const int deep = 100000;
    // With no text in them, all the levels together leave one empty paragraph.
    EXPECT_EQ(content(QStringLiteral("<div>").repeated(deep) + QStringLiteral("</div>").repeated(deep)),
              QStringLiteral(R"([{"type":"paragraph"}])"));
    // The closing tags of dissolved elements have to be matched too, or "y" would not come out as
    // a paragraph of its own.
    EXPECT_EQ(content(QStringLiteral("<div>").repeated(deep) + QStringLiteral("x") + QStringLiteral("</div>").repeated(deep) +
                      QStringLiteral("<p>y")),
              u'[' + p("x") + u',' + p("y") + u']');
    // Dissolved blocks still part their words.
    EXPECT_EQ(content(QStringLiteral("<div>").repeated(300) + QStringLiteral("<p>a</p><p>b</p>") + QStringLiteral("</div>").repeated(300) +
                      QStringLiteral("c")),
              QStringLiteral(R"([{"content":[{"text":"a ","type":"text"},{"text":"b","type":"text"}],"type":"paragraph"},)") + p("c") +
                  u']');

    // Many blank runs around one word trim to the word.
    EXPECT_EQ(content(QStringLiteral("<p>") + QStringLiteral("<b> </b>").repeated(20000) + QStringLiteral("w") +
                      QStringLiteral("<i> </i>").repeated(20000)),
              u'[' + p("w") + u']');
}

TEST(PageHTML, PastedSpansAreCappedAtAThousand)
{
    // Both spans of the first cell lie far above the limit of 1000, while the 3 of the second must
    // pass unchanged.
    const std::optional<QJsonObject> doc = PageHTML::document(
        QStringLiteral("<table><tr><td colspan=\"999999\" rowspan=\"50000\">a</td><td colspan=\"3\">b</td></tr></table>"));
    // Stops the test before an absent document is read from.
    ASSERT_TRUE(doc);
    const QJsonObject table = doc->value(QStringLiteral("content")).toArray().first().toObject();
    const QJsonArray cells = table.value(QStringLiteral("content")).toArray().first().toObject().value(QStringLiteral("content")).toArray();
    // Both cells are read by index below, so the count has to be certain first.
    ASSERT_EQ(cells.size(), 2);
    const QJsonObject a = cells[0].toObject().value(QStringLiteral("attrs")).toObject();
    EXPECT_EQ(a.value(QStringLiteral("colspan")).toInt(), 1000);
    EXPECT_EQ(a.value(QStringLiteral("rowspan")).toInt(), 1000);
    EXPECT_EQ(cells[1].toObject().value(QStringLiteral("attrs")).toObject().value(QStringLiteral("colspan")).toInt(), 3);
}

// Export and import have to agree on the markup of task lists, including a list nested inside an
// item.
TEST(PageHTML, ReadsBackItsOwnExport)
{
    // Written in the form the import produces, with "checked" given even where it is false,
    // because the comparison at the end allows no differences. The paragraph after the list shows
    // that the list is closed properly.
    const QJsonObject doc = corbelia::test::object(R"({"type":"doc","content":[
        {"type":"taskList","content":[
            {"type":"taskItem","attrs":{"checked":true},"content":[{"type":"paragraph","content":[{"type":"text","text":"done"}]}]},
            {"type":"taskItem","attrs":{"checked":false},"content":[{"type":"paragraph","content":[{"type":"text","text":"open"}]},
                {"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":false},"content":[{"type":"paragraph","content":[{"type":"text","text":"inner"}]}]}]}]}]},
        {"type":"paragraph","content":[{"type":"text","text":"after"}]}]})");
    const QString html = PageHTMLExport::htmlBody(doc);
    // The exported HTML is printed on failure, which tells whether the export or the import went
    // wrong.
    EXPECT_EQ(content(html), written(doc.value(QStringLiteral("content")))) << html.toStdString();
}
