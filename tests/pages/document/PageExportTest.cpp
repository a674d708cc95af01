/*
 * Feeds small JSON documents to the Markdown and HTML exports and compares the results, mostly as
 * whole strings, so a changed space, class or attribute order shows up as a failure. Three small
 * helpers wrap a bare content array into a document and hand it to one exporter; tests that need
 * generated text or addresses build the JSON objects themselves. The later tests turn to difficult
 * input: enormous widths, megabytes of characters to escape, and link or picture addresses that
 * must not reach the output. The last test leaves the library calls behind and runs the built
 * program as a child process, checking its exit status and both output streams.
 */
#include "pages/PageTestSupport.h"
#include "support/TestSupport.h"

#include "pages/document/LinkSafety.h"
#include "pages/document/PageExport.h"
#include "pages/document/PageHTMLExport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;
using corbelia::test::object;

namespace {

// The argument is the JSON text of the content array alone, brackets included, and is pasted in
// unchecked. "[]" becomes {"type":"doc","content":[]}.
QJsonObject doc(const char* content)
{
    return object((QByteArray(R"({"type":"doc","content":)") + content + "}").constData());
}

// With keepPictures false, a picture is written as its words even when its address would be
// accepted.
QString md(const char* content, bool keepPictures = true)
{
    return PageExport::exportMarkdown(doc(content), keepPictures);
}

// Gives the markup of the body's elements only; the page around them comes from htmlDocument,
// which BodyElements checks separately.
QString html(const char* content)
{
    return PageHTMLExport::htmlBody(doc(content));
}

} // namespace

// Covers how blocks are joined, what Markdown cannot express, and where text is escaped.
TEST(PageExport, MarkdownForOtherPrograms)
{
    EXPECT_EQ(PageExport::exportMarkdown(object(R"({"type":"page","content":[]})"), true), QString());
    // A paragraph with no content key and one with an empty array count the same. Neither writes
    // anything, not even the blank line that would part them.
    EXPECT_EQ(md(R"([{"type":"paragraph"},{"type":"paragraph","content":[]}])"), QString());
    // The empty paragraph in the middle adds no separator of its own, so "a" and "b" stand one
    // blank line apart and not two.
    EXPECT_EQ(md(R"([{"type":"paragraph","content":[{"type":"text","text":"a"}]},{"type":"paragraph"},{"type":"paragraph","content":[{"type":"text","text":"b"}]}])"),
              QStringLiteral("a\n\nb"));
    // Underline has no Markdown form here and is dropped, while the bold mark beside it still
    // applies.
    EXPECT_EQ(md(R"([{"type":"paragraph","content":[{"type":"text","text":"u","marks":[{"type":"underline"},{"type":"bold"}]}]}])"),
              QStringLiteral("**u**"));
    // Four mentions, four outcomes. An id makes the item link; an empty label falls back to
    // "Corbelia"; with neither id nor href the mention is plain "@Plan"; and with only the href
    // "/s/x/n/Z" its last part, Z, becomes the item. The underscore in "a_b" is escaped because a
    // label is running text.
    EXPECT_EQ(md(R"([{"type":"paragraph","content":[{"type":"mention","attrs":{"label":"Plan","id":"X"}},{"type":"text","text":" "},
        {"type":"mention","attrs":{"label":"","id":"Y"}},{"type":"text","text":" "},{"type":"mention","attrs":{"label":"Plan"}},
        {"type":"text","text":" "},{"type":"mention","attrs":{"label":"a_b","href":"/s/x/n/Z"}}]}])"),
              QStringLiteral("[@Plan](corbelia://item/X) [@Corbelia](corbelia://item/Y) @Plan [@a\\_b](corbelia://item/Z)"));
    // The first picture has an image data address and a description with a star in it; the second
    // has a data address that is not an image, and no description.
    const char* picture = R"([{"type":"image","attrs":{"src":"data:image/png;base64,AA","alt":"a*b"}},{"type":"image","attrs":{"src":"data:x"}}])";
    // As words, the description is ordinary Markdown text, so its star is escaped. Without a
    // description only "[Picture]" is left.
    EXPECT_EQ(md(picture, false), QStringLiteral("[Picture: a\\*b]\n\n[Picture]"));
    // Inside the picture syntax the description is written as it is. The second picture still
    // turns into words, because keeping pictures does not override the check of the address.
    EXPECT_EQ(md(picture, true), QStringLiteral("![a*b](data:image/png;base64,AA)\n\n[Picture]"));
    // Numbering begins at the start attribute, so the items are 5 and 6. The second paragraph of
    // an item is indented by three spaces, the width of "5. ", which keeps it in that item. An
    // empty item is a bare "6." with no trailing space, and the paragraph that sits directly in
    // the list, outside an item, is not written.
    EXPECT_EQ(md(R"([{"type":"orderedList","attrs":{"start":5},"content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]},{"type":"paragraph","content":[{"type":"text","text":"b"}]}]},{"type":"listItem","content":[{"type":"paragraph"}]},{"type":"paragraph"}]}])"),
              QStringLiteral("5. a\n   b\n6."));
    // The header row is second in the document but must come first in Markdown. It also fixes the
    // number of columns at two: the row holding "1" is filled up with an empty cell, and the row
    // of three cells is cut to two. A list inside a cell is flattened to "- x - y", since a table
    // row has to stay on one line.
    EXPECT_EQ(md(R"([{"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"1"}]}]}]},
        {"type":"tableRow","content":[{"type":"tableHeader","content":[{"type":"paragraph","content":[{"type":"text","text":"H"}]}]},{"type":"tableHeader","content":[{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"x"}]}]},{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"y"}]}]}]}]}]},
        {"type":"tableRow","content":[{"type":"tableCell"},{"type":"tableCell"},{"type":"tableCell"}]}]}])"),
              QStringLiteral("| H | - x - y |\n| --- | --- |\n| 1 |   |\n|   |   |"));
    // The language goes behind the opening fence unchanged, and "frontmatter" gets no special
    // form.
    EXPECT_EQ(md(R"([{"type":"codeBlock","attrs":{"language":"frontmatter"},"content":[{"type":"text","text":"a: b"}]}])"),
              QStringLiteral("```frontmatter\na: b\n```"));
}

// Word counting follows the text a reader sees, not the runs it is stored in.
TEST(PageExport, WordsFileNamesAndTitles)
{
    // "Hel" and a bold "lo" are two runs but one word, so runs must be joined before counting.
    EXPECT_EQ(PageExport::wordCount(doc(R"([{"type":"paragraph","content":[{"type":"text","text":"Hel"},{"type":"text","text":"lo","marks":[{"type":"bold"}]}]}])")), 1);
    // The end of a block does part words: "b" and "c" are not read as "bc", which would give 2.
    EXPECT_EQ(PageExport::wordCount(doc(R"([{"type":"paragraph","content":[{"type":"text","text":"a b"}]},{"type":"paragraph","content":[{"type":"text","text":"c"}]}])")), 3);
    // Words part at every Unicode white space: no-break, ideographic, em and line separator.
    for (const char* text : {"a\u00A0b c", "a\u3000b\u3000c", "\u2003a\u2003b c\u2003", "a\u2028b\tc"})
        EXPECT_EQ(PageExport::wordCount(doc(QStringLiteral(R"([{"type":"paragraph","content":[{"type":"text","text":"%1"}]}])")
                                                .arg(QString::fromUtf8(text))
                                                .toUtf8()
                                                .constData())),
                  3)
            << text;
    // Slash, colon and question mark each turn into a dash, while the space after the colon stays.
    EXPECT_EQ(PageExport::exportFileName(QStringLiteral("A/B: C?"), QStringLiteral("md")), QStringLiteral("A-B- C-.md"));
    // A name of nothing but spaces falls back to "Corbelia", so the file is never called just
    // ".md".
    EXPECT_EQ(PageExport::exportFileName(QStringLiteral("   "), QStringLiteral("md")), QStringLiteral("Corbelia.md"));
    // Neighbouring replaced characters share one dash: two slashes give "-", not "--".
    EXPECT_EQ(PageExport::exportFileName(QStringLiteral("//"), QStringLiteral("md")), QStringLiteral("-.md"));
    // A number in brackets at the end is read as a counter and raised as a number, so 9 becomes
    // 10.
    EXPECT_EQ(PageExport::uniqueTitle(QStringLiteral("Report (9)")), QStringLiteral("Report (10)"));
    // Without a space before the bracket it is part of the title, and a new counter is added
    // behind it.
    EXPECT_EQ(PageExport::uniqueTitle(QStringLiteral("Report(2)")), QStringLiteral("Report(2) (1)"));
    EXPECT_EQ(PageExport::uniqueTitle(QString()), QStringLiteral("Corbelia (1)"));
    // This is the largest signed 64-bit number. Raising it would overflow, so it is left as part
    // of the title and a new counter starts at 1.
    EXPECT_EQ(PageExport::uniqueTitle(QStringLiteral("N (9223372036854775807)")), QStringLiteral("N (9223372036854775807) (1)"));
}

// The strings fix the exact order of attributes and the class names, so a harmless-looking change
// to the markup needs a change here too.
TEST(PageHTMLExport, BodyElements)
{
    EXPECT_EQ(html("[]"), QString());
    // The break carries no marks, so bold is closed before it and opened again after it.
    EXPECT_EQ(html(R"([{"type":"paragraph","content":[{"type":"text","text":"a","marks":[{"type":"bold"}]},{"type":"hardBreak"},{"type":"text","text":"b","marks":[{"type":"bold"}]}]}])"),
              QStringLiteral("<p><strong>a</strong><br><strong>b</strong></p>"));
    // In text a double quote stays as it is; only the three characters that matter between tags
    // are escaped. The picture title further down shows the attribute rule, where the quote
    // becomes &quot;.
    EXPECT_EQ(html(R"([{"type":"paragraph","content":[{"type":"text","text":"a < b & c \""}]}])"), QStringLiteral("<p>a &lt; b &amp; c \"</p>"));
    // The start attribute is written only for the list that gives one.
    EXPECT_EQ(html(R"([{"type":"orderedList","content":[]},{"type":"orderedList","attrs":{"start":4},"content":[]}])"),
              QStringLiteral("<ol></ol><ol start=\"4\"></ol>"));
    // An item without a checked attribute counts as open, and data-checked is written as "false"
    // and not left out. The empty div stands even when an item has no content.
    EXPECT_EQ(html(R"([{"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":true}},{"type":"taskItem"}]}])"),
              QStringLiteral("<ul class=\"tiptap-task-list\" data-type=\"taskList\"><li class=\"tiptap-task-item\" data-checked=\"true\" data-type=\"taskItem\"><label><input type=\"checkbox\" checked=\"checked\"><span></span></label><div></div></li>"
                             "<li class=\"tiptap-task-item\" data-checked=\"false\" data-type=\"taskItem\"><label><input type=\"checkbox\"><span></span></label><div></div></li></ul>"));
    // Without a language the code element has no class at all, and no empty "language-".
    EXPECT_EQ(html(R"([{"type":"codeBlock","attrs":{"language":"sql"},"content":[{"type":"text","text":"a<b"}]},{"type":"codeBlock"}])"),
              QStringLiteral("<pre><code class=\"language-sql\">a&lt;b</code></pre><pre><code></code></pre>"));
    // A null attribute is left out entirely, so there is no alt="" in the result.
    EXPECT_EQ(html(R"([{"type":"image","attrs":{"src":"https://x/p.png","alt":null,"title":"t\""}}])"),
              QStringLiteral("<img class=\"rounded-lg max-w-full h-auto\" src=\"https://x/p.png\" title=\"t&quot;\">"));
    // Both columns have a width, so the table gets a fixed one: 100 + 150 = 250. The spans are
    // written even where the document leaves them out, as with rowspan="1".
    EXPECT_EQ(html(R"([{"type":"table","content":[{"type":"tableRow","content":[{"type":"tableHeader","attrs":{"colspan":2,"colwidth":[100,150],"align":"center"}}]}]}])"),
              QStringLiteral("<table class=\"table__content tiptap-table\" style=\"width: 250px;\"><colgroup><col style=\"width: 100px;\"><col style=\"width: 150px;\"></colgroup><tbody><tr class=\"table__row\"><th class=\"table__column\" colspan=\"2\" rowspan=\"1\" colwidth=\"100,150\" style=\"text-align: center;\"></th></tr></tbody></table>"));
    // Two columns but only one width. The second column gets a minimum of 25, and the table can
    // then only state a minimum itself: 100 + 25 = 125.
    EXPECT_EQ(html(R"([{"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell","attrs":{"colspan":2,"colwidth":[100]}}]}]}])"),
              QStringLiteral("<table class=\"table__content tiptap-table\" style=\"min-width: 125px;\"><colgroup><col style=\"width: 100px;\"><col style=\"min-width: 25px;\"></colgroup><tbody><tr class=\"table__row\"><td class=\"table__cell\" colspan=\"2\" rowspan=\"1\" colwidth=\"100\"></td></tr></tbody></table>"));
    // Neighbouring runs with the same address share one anchor and the bold opens inside it. A
    // different address has to close the anchor and begin another.
    EXPECT_EQ(html(R"([{"type":"paragraph","content":[{"type":"text","text":"x","marks":[{"type":"link","attrs":{"href":"https://a"}}]},{"type":"text","text":"y","marks":[{"type":"link","attrs":{"href":"https://a"}},{"type":"bold"}]},{"type":"text","text":"z","marks":[{"type":"link","attrs":{"href":"https://b"}}]}]}])"),
              QStringLiteral("<p><a href=\"https://a\">x<strong>y</strong></a><a href=\"https://b\">z</a></p>"));
    // The label is escaped in both places it appears, the attribute and the visible text. The null
    // icon leaves no attribute behind.
    EXPECT_EQ(html(R"([{"type":"paragraph","content":[{"type":"mention","attrs":{"id":"1","label":"A<","kind":"page","icon":null}}]}])"),
              QStringLiteral("<p><span class=\"mention\" data-type=\"mention\" data-id=\"1\" data-label=\"A&lt;\" data-kind=\"page\">@A&lt;</span></p>"));
    // The title is written twice, in the head and as the visible heading, and must be escaped in
    // each. The last argument selects the font list.
    const QString page = PageHTMLExport::htmlDocument(QStringLiteral("<T\">"), QString(), QStringLiteral("serif"));
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!doctype html>\n<html lang=\"en\">\n<head>\n")));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>&lt;T&quot;&gt;</title>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<h1>&lt;T&quot;&gt;</h1>\n")));
    EXPECT_TRUE(page.contains(QStringLiteral("Georgia, 'Times New Roman', serif")));
    EXPECT_TRUE(page.endsWith(QStringLiteral("</body>\n</html>\n")));
}

// Outside documents: widths near the largest integers and texts of many
// megabytes. A text escaped one character kind at a time moves the whole
// rest of the text per match; at this size that would take minutes.
TEST(PageHTMLExport, HostileDocumentsStayBoundedAndLinear)
{
    // Two of these widths already add up past the largest 64-bit integer, so each has to be
    // limited before they are summed.
    const QString wide = html(R"([{"type":"table","content":[{"type":"tableRow","content":[
        {"type":"tableCell","attrs":{"colspan":3,"colwidth":[9.2e18,9.2e18,-7]}}]}]}])");
    // Each huge width is cut to 100000 and the negative one raised to 0, so the sum is 100000 +
    // 100000 + 0. The column of 0 counts as having a width, which is why this is "width" and not
    // "min-width".
    EXPECT_TRUE(wide.contains(QStringLiteral("style=\"width: 200000px;\""))) << wide.toStdString();
    EXPECT_EQ(wide.count(QStringLiteral("<col style=\"width: 100000px;\">")), 2);
    EXPECT_TRUE(wide.contains(QStringLiteral("<col style=\"width: 0px;\">")));

    // A multiple of five, so the loop of five-character pieces stops at exactly this size. The
    // sums below depend on that.
    const qsizetype size = 8'000'000;
    QString text;
    text.reserve(size);
    while (text.size() < size) text += QStringLiteral("&<>\"a");
    // Built from objects and not from JSON text, since the quotes in the text would otherwise need
    // escaping first.
    const QJsonObject page{{QStringLiteral("type"), QStringLiteral("doc")},
                           {QStringLiteral("content"),
                            QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("paragraph")},
                                                   {QStringLiteral("content"),
                                                    QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                                           {QStringLiteral("text"), text}}}}}}}};
    const QString body = PageHTMLExport::htmlBody(page);
    // The 7 is "<p></p>". Each piece of five characters grows to 5 + 4 + 4 + 1 + 1 = 15, the quote
    // and the "a" staying single, so the body has 24,000,007 characters.
    EXPECT_EQ(body.size(), 7 + size / 5 * (5 + 4 + 4 + 1 + 1));
    EXPECT_TRUE(body.startsWith(QStringLiteral("<p>&amp;&lt;&gt;\"a&amp;")));
    // In an attribute the quote grows to six characters as well, which makes 20 for each piece and
    // 32,000,000 in all.
    EXPECT_EQ(PageHTMLExport::htmlAttribute(text).size(), size / 5 * (5 + 4 + 4 + 6 + 1));
}

// One check, isSafeLink, is tested directly, then its effect on links, table cells, pictures and
// embeds in the exports.
TEST(PageHTMLExport, ScriptAddressesNeverLeave)
{
    for (const char* bad : {"javascript:alert(1)", "JavaScript:alert(1)", " jav\tascript:x", "vbscript:x", "data:text/html,x",
                            "file:///etc/passwd", "corbelia://other"}) {
        EXPECT_FALSE(isSafeLink(QString::fromUtf8(bad))) << bad;
        const QJsonObject d = doc("[]");
        QJsonObject mark{{QStringLiteral("type"), QStringLiteral("link")},
                         {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("href"), QString::fromUtf8(bad)}}}};
        // The first of the pair is the opening tag. The anchor itself stays and only loses its
        // href.
        const QString out = PageHTMLExport::htmlMarkTags(mark).first;
        EXPECT_EQ(out, QStringLiteral("<a>")) << bad;
        // Markdown keeps the words and drops the address, in a paragraph and in a cell.
        const QJsonObject linked{{QStringLiteral("type"), QStringLiteral("text")},
                                 {QStringLiteral("text"), QStringLiteral("click")},
                                 {QStringLiteral("marks"), QJsonArray{mark, QJsonObject{{QStringLiteral("type"), QStringLiteral("bold")}}}}};
        // The same paragraph goes into the document directly and into a cell, so both ways of
        // writing text meet the bad address.
        const QJsonObject paragraph{{QStringLiteral("type"), QStringLiteral("paragraph")}, {QStringLiteral("content"), QJsonArray{linked}}};
        const QJsonObject cell{{QStringLiteral("type"), QStringLiteral("tableCell")}, {QStringLiteral("content"), QJsonArray{paragraph}}};
        const QJsonObject table{{QStringLiteral("type"), QStringLiteral("table")},
                                {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("tableRow")},
                                                                                  {QStringLiteral("content"), QJsonArray{cell}}}}}};
        const QString written = PageExport::exportMarkdown(
            QJsonObject{{QStringLiteral("type"), QStringLiteral("doc")}, {QStringLiteral("content"), QJsonArray{paragraph, table}}}, true);
        // Bold survives although the link mark before it is dropped. The only row has no header
        // cells, yet it stands above the dashes, because a Markdown table needs a first row there.
        EXPECT_EQ(written, QStringLiteral("**click**\n\n| **click** |\n| --- |")) << bad;
        // A picture from such an address keeps its words in both exports and loses the address.
        const QJsonObject picture{
            {QStringLiteral("type"), QStringLiteral("image")},
            {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("src"), QString::fromUtf8(bad)},
                                                  {QStringLiteral("alt"), QStringLiteral("pic")}}}};
        const QJsonObject pictured{{QStringLiteral("type"), QStringLiteral("paragraph")},
                                   {QStringLiteral("content"), QJsonArray{picture}}};
        // The picture appears once as a block and once inside a paragraph, and both must end up as
        // the same words.
        const QJsonObject pictures{{QStringLiteral("type"), QStringLiteral("doc")},
                                   {QStringLiteral("content"), QJsonArray{picture, pictured}}};
        // Even when pictures are to be kept, a refused address leaves only the words.
        for (const bool keep : {true, false})
            EXPECT_EQ(PageExport::exportMarkdown(pictures, keep), QStringLiteral("[Picture: pic]\n\n[Picture: pic]"))
                << bad;
        EXPECT_FALSE(PageHTMLExport::htmlBody(pictures).contains(QStringLiteral("src="))) << bad;
    }
    // The counterpart to the loop: a good address must still come through, or dropping all links
    // would pass too.
    EXPECT_EQ(md(R"([{"type":"paragraph","content":[{"type":"text","text":"go","marks":[{"type":"link","attrs":{"href":"https://a.example"}}]}]}])"),
              QStringLiteral("[go](https://a.example)"));
    // Capitals in the scheme are fine, and so are addresses without a scheme, such as a fragment,
    // a path or a file name.
    for (const char* good : {"https://a.example", "HTTP://a", "mailto:a@b.c", "corbelia://item/X", "#top", "/s/x/n/1", "page.html"})
        EXPECT_TRUE(isSafeLink(QString::fromUtf8(good))) << good;
    // A safe picture address that holds a ")" or a space cannot end the
    // picture early and leave a link of its own behind it.
    const struct {
        const char* src;
        const char* written;
    } sources[] = {
        {"https://a.b/x.png", "![p](https://a.b/x.png)"},
        {"https://a.b/x)[y](javascript:alert(1)", "![p](<https://a.b/x)[y](javascript:alert(1)>)"},
        {"https://a.b/my pic.png", "![p](<https://a.b/my pic.png>)"},
        {"https://a.b/(x).png", "![p](https://a.b/(x).png)"},
    };
    // The address is put in angle brackets only where it needs them. "x)[y](" closes a bracket
    // that was never opened, and a space would end the address, but the balanced pair in "(x).png"
    // can stay bare.
    for (const auto& c : sources) {
        const QJsonObject picture{{QStringLiteral("type"), QStringLiteral("image")},
                                  {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("src"), QString::fromUtf8(c.src)},
                                                                        {QStringLiteral("alt"), QStringLiteral("p")}}}};
        EXPECT_EQ(PageExport::exportMarkdown(
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("doc")}, {QStringLiteral("content"), QJsonArray{picture}}},
                      true),
                  QString::fromUtf8(c.written))
            << c.src;
    }
    // The picture element stays in place without its src, so nothing is loaded.
    EXPECT_EQ(html(R"([{"type":"image","attrs":{"src":"javascript:x"}}])"), QStringLiteral("<img class=\"rounded-lg max-w-full h-auto\">"));
    EXPECT_FALSE(html(R"([{"type":"embed","attrs":{"href":"javascript:x","label":"e"}}])").contains(QStringLiteral("href=\"javascript")));
}

// The real executable, run as a child without any display.
TEST(ExportMode, CommandLinePrintsAndFailsWithOneLine)
{
    // The program must already be built at this place in the build directory; the assertion ends
    // the test at once if it is not.
    const QString program = test::buildDir() + QStringLiteral("/src/app/corbelia");
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.json"));
    // The words of this page are "Hi", "there" and "a/b", which gives the 3 expected below: a
    // slash does not part words.
    test::writeFile(page, R"({"type":"doc","content":[{"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Hi there"}]},{"type":"paragraph","content":[{"type":"text","text":"a/b","marks":[{"type":"bold"}]}]}]})");
    const QString damaged = dir.filePath(QStringLiteral("damaged.json"));
    // The JSON breaks off in the middle of the array, so the file can be read but not parsed.
    test::writeFile(damaged, R"({"type":"doc","content":[)");
    struct Case {
        QStringList arguments;
        int status;
        QByteArray out;
        // Only the beginning is compared, which leaves the rest of the message open. For a
        // successful run it is not used, as the error stream must then be empty.
        QByteArray errStart;
    };
    // Only the word count ends with a line break; the two exports are printed exactly as the
    // exporters return them.
    const QList<Case> cases = {
        {{page, QStringLiteral("html")}, 0, "<h2>Hi there</h2><p><strong>a/b</strong></p>", ""},
        {{page, QStringLiteral("md")}, 0, "## Hi there\n\n**a/b**", ""},
        {{page, QStringLiteral("words")}, 0, "3\n", ""},
        {{dir.filePath(QStringLiteral("missing.json")), QStringLiteral("md")}, 1, "", "Couldn’t read “"},
        {{damaged, QStringLiteral("md")}, 1, "", "“"},
        {{page, QStringLiteral("pdf")}, 1, "", "Unknown export format “pdf”"},
    };
    for (const Case& c : cases) {
        QProcess child;
        // The child gets a copy of this environment without its display settings, so the export
        // has to work where there is no screen. The test's own environment is not changed.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Anything the child looks up or writes under HOME lands in the temporary directory, which
        // is removed when the test ends.
        env.insert(QStringLiteral("HOME"), dir.path());
        child.setProcessEnvironment(env);
        child.start(program, QStringList{QStringLiteral("--export")} + c.arguments);
        // The wait is at most 60 seconds. It also fails if the program did not start, and the
        // assertion then leaves the test, since there would be no result to compare.
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray err = child.readAllStandardError();
        EXPECT_EQ(child.exitCode(), c.status) << c.arguments.join(u' ').toStdString() << err.toStdString();
        EXPECT_EQ(child.readAllStandardOutput(), c.out) << c.arguments.join(u' ').toStdString();
        if (c.status == 0) {
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        } else {
            EXPECT_TRUE(err.startsWith(c.errStart)) << err.toStdString();
            // Exactly one line break means that the message is a single line and that it is
            // finished.
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        }
    }
}
