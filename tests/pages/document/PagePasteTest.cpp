/*
 * Checks copying from a page and pasting into it, working directly on attributed text and
 * QMimeData without a window. Small helpers turn page lines into short strings such as "ol 1 item"
 * and back, so a test can state a whole page before and after a paste. Copy tests look at what
 * lands in the mime data; paste tests decide between link, Markdown, HTML and plain text, then
 * insert and compare lines. Many results are optional, where an empty one means that nothing was
 * written, recognised or inserted.
 */
#include "pages/PageTestSupport.h"

#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PagePaste.h"

#include <QMimeData>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace corbelia::PagePaste;

namespace {

// The quote key is added when true and otherwise left out, never stored as false, because lines()
// looks for its presence and not its value.
Attributes paragraphAttributes(const QString& kind, qint64 depth, bool quoted = false)
{
    Attributes a;
    a.insert(PageKey::block, kind);
    a.insert(PageKey::depth, depth);
    if (quoted) a.insert(PageKey::inQuote, true);
    return a;
}

// Page text from lines written "kind depth text", e.g. "ol 0 one".
AttributedText page(const QStringList& lines)
{
    AttributedText text;
    for (const QString& line : lines) {
        const QString kind = line.section(u' ', 0, 0);
        const qint64 depth = line.section(u' ', 1, 1).toLongLong();
        // A ">" after the kind marks a line inside a quote: "ol> 1 item" becomes kind "ol", depth
        // 1, with the quote key set.
        const bool quoted = kind.endsWith(u'>');
        // Takes everything from the third field on, so spaces in the text survive. "p 0 " gives an
        // empty body and so an empty line.
        const QString body = line.section(u' ', 2);
        // The newline is part of the paragraph and carries the same attributes as its text.
        // Offsets in the tests count it.
        text.append(body + u'\n', paragraphAttributes(quoted ? kind.chopped(1) : kind, depth, quoted));
    }
    return text;
}

// A table takes up one replacement character with the attachment on it, followed by its newline,
// so the whole line is two characters long.
AttributedText tableLine()
{
    const QJsonObject node = corbelia::test::object(
        R"({"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"cell"}]}]}]}]})");
    Attributes a = paragraphAttributes(QStringLiteral("raw"), 0);
    AttributedText text;
    Attributes withTable = a;
    withTable.insert(PageKey::attachment, std::static_pointer_cast<TextAttachment>(PageBlockAttachment::make(node)));
    text.append(QString(objectReplacement), withTable);
    text.append(QStringLiteral("\n"), a);
    return text;
}

// The reverse of page(), for comparing results. A missing kind shows as "?" and a missing depth as
// -1, so lost attributes are visible in a failed comparison, and "#" stands for an object in the
// text.
QStringList lines(const AttributedText& text)
{
    QStringList out;
    for (const AttributedText::Paragraph& p : text.paragraphs()) {
        const Attributes& a = text.attributes(p.start);
        out << QStringLiteral("%1%2 %3 %4")
                   .arg(stringAttribute(a, PageKey::block).value_or(QStringLiteral("?")))
                   .arg(a.contains(PageKey::inQuote) ? ">" : "")
                   .arg(intAttribute(a, PageKey::depth).value_or(-1))
                   .arg(QString(text.string().mid(p.start, p.length)).replace(objectReplacement, u'#'));
    }
    return out;
}

// Sends a range through the clipboard form and back, so pasted text in the tests has the
// attributes a real copy would give it. Also reports through whole, if given, the flag saying that
// full lines were copied.
AttributedText fragment(const AttributedText& text, qsizetype start, qsizetype length, bool* whole = nullptr)
{
    QMimeData mime;
    EXPECT_TRUE(writePageClipboard(text, start, length, ItemLookup::none(), mime, pageFragmentType));
    // An unreadable fragment turns into an empty object, so the helper goes on to report a
    // mismatch instead of reading an empty optional.
    const QJsonObject doc = PageJSON::parseObject(mime.data(pageFragmentType)).value_or(QJsonObject());
    if (whole) *whole = doc.value(wholeLinesKey).toBool();
    return PageDocument::attributedText(doc, {}, false, false);
}

} // namespace

// The text is "Title\nbody text\n": the first line covers offsets 0 to 5, the second 6 to 15, and
// the length is 16.
TEST(PagePaste, CopiesMarkWholeLines)
{
    const AttributedText text = page({QStringLiteral("h1 0 Title"), QStringLiteral("p 0 body text")});
    struct Case {
        qsizetype start, length;
        bool whole;
    };
    // A line counts as whole with or without its newline, so both {0, 5} and {0, 6} are true.
    // Reaching the end is not enough: {2, 14} runs to the last character but starts inside the
    // title.
    const Case cases[] = {{1, 3, false}, {0, 6, true}, {0, 5, true}, {6, 4, false}, {6, 10, true}, {0, 16, true}, {2, 14, false}};
    for (const Case& c : cases) {
        bool whole = false;
        fragment(text, c.start, c.length, &whole);
        EXPECT_EQ(whole, c.whole) << c.start << "+" << c.length;
    }
    QMimeData mime;
    // Three refusals follow: an empty range, a range ending at 17 when the text has 16 characters,
    // and a type that the writer does not produce.
    EXPECT_FALSE(writePageClipboard(text, 3, 0, ItemLookup::none(), mime, pageFragmentType));
    EXPECT_FALSE(writePageClipboard(text, 10, 7, ItemLookup::none(), mime, pageFragmentType));
    EXPECT_FALSE(writePageClipboard(text, 0, 3, ItemLookup::none(), mime, QStringLiteral("image/png")));
    EXPECT_TRUE(writePageClipboard(text, 0, 16, ItemLookup::none(), mime, htmlType));
    EXPECT_EQ(mime.data(htmlType), QByteArray("<h1>Title</h1><p>body text</p>"));
}

TEST(PagePaste, PlainTextOfACopy)
{
    AttributedText text = page({QStringLiteral("p 0 see ")});
    // Inserts before the final newline, so the mention belongs to the "see " paragraph and not to
    // a new one.
    text.replace(text.length() - 1, 0, [] {
        Attributes a = paragraphAttributes(QStringLiteral("p"), 0);
        a.insert(PageKey::mention, QStringLiteral("n1"));
        a.insert(PageKey::mentionLabel, QStringLiteral("Plans"));
        return AttributedText(QString(objectReplacement), a);
    }());
    text.append(tableLine());
    text.append(QStringLiteral("a") + lineSeparator + QStringLiteral("b\n"), paragraphAttributes(QStringLiteral("code"), 0));
    QMimeData mime;
    ASSERT_TRUE(writePageClipboard(text, 0, text.length(), ItemLookup::none(), mime, stringType));
    // Each object is replaced by words: the mention by its stored label, as no items can be looked
    // up, and the table by its cell text. The line separator inside the code paragraph comes out
    // as an ordinary newline.
    EXPECT_EQ(mime.text(), QStringLiteral("see Plans\ncell\na\nb\n"));
}

TEST(PagePaste, LinkAddressesAndMarkdownLookingText)
{
    // Turns a refused address into "none", so that accepted and refused input can be compared in
    // the same way.
    const auto address = [](const char* pasted) {
        QMimeData mime;
        mime.setText(QString::fromUtf8(pasted));
        return pastedLinkAddress(mime).value_or(QStringLiteral("none"));
    };
    EXPECT_EQ(address("  https://example.com/a?b=1\n"), QStringLiteral("https://example.com/a?b=1"));
    EXPECT_EQ(address("mailto:me@example.com"), QStringLiteral("mailto:me@example.com"));
    // Addresses are accepted as a whole or not at all: a space inside, a plain word, an unlisted
    // scheme or a bare local host all give no link.
    for (const char* text : {"http://localhost/x", "ftp://example.com", "https://a.b c", "", "word", "javascript:alert(1)"})
        EXPECT_EQ(address(text), QStringLiteral("none")) << text;

    // One matching line is enough, as "intro\n- item" shows. The test is stricter than the
    // Markdown reader, which takes up to nine digits before the dot: "1234." is left alone here,
    // so a sentence starting with a year does not turn into a list.
    for (const char* yes : {"intro\n- item", "- [ ] task", "  12. twelve", "## Heading", "> quote", "```", "| a | b |", "1) one"})
        EXPECT_TRUE(looksLikeMarkdown(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"plain\ntext", "-dash", "1234. four digits", "#hashtag", ">no space", "|open"})
        EXPECT_FALSE(looksLikeMarkdown(QString::fromUtf8(no))) << no;
}

// An empty result tells the caller to treat the paste as ordinary text. A document is returned
// when the clipboard holds structure worth keeping.
TEST(PagePaste, CellDocumentsFallBackToPlainText)
{
    QMimeData broken;
    // The fragment type is present but cannot be parsed, so the text beside it is used, and that
    // text reads as a Markdown list.
    broken.setData(pageFragmentType, "{not json");
    broken.setText(QStringLiteral("- a\n- b"));
    const std::optional<QJsonObject> markdown = pastedCellDocument(broken, pageFragmentType, ItemLookup::none());
    ASSERT_TRUE(markdown);
    EXPECT_EQ(PageJSON::type(PageJSON::content(*markdown).first().toObject()), QStringLiteral("bulletList"));

    QMimeData html;
    html.setHtml(QStringLiteral("<p>one</p><p>two</p>"));
    ASSERT_TRUE(pastedCellDocument(html, htmlType, ItemLookup::none()));
    EXPECT_EQ(PageJSON::content(*pastedCellDocument(html, htmlType, ItemLookup::none())).size(), 2);

    QMimeData plain;
    plain.setText(QStringLiteral("one line"));
    EXPECT_FALSE(pastedCellDocument(plain, stringType, ItemLookup::none()));
    plain.setText(QStringLiteral("corbelia://item/missing-id"));
    EXPECT_FALSE(pastedCellDocument(plain, stringType, ItemLookup::none()));
    EXPECT_EQ(itemLinkID(QStringLiteral(" corbelia://item/a_B-9\n")), QStringLiteral("a_B-9"));

    // An item link becomes a mention only for an item of the page's items
    // that is not in the Trash.
    corbelia::test::KnownItems items;
    Node report;
    report.id = QStringLiteral("r-1");
    report.title = QStringLiteral("Report");
    items.nodes.insert(report.id, report);
    plain.setText(QStringLiteral("corbelia://item/r-1"));
    const std::optional<QJsonObject> mention = pastedCellDocument(plain, stringType, items);
    ASSERT_TRUE(mention);
    EXPECT_EQ(corbelia::test::written(*mention),
              QStringLiteral(R"({"content":[{"content":[{"attrs":{"id":"r-1","label":"Report"},"type":"mention"}],)"
                             R"("type":"paragraph"}],"type":"doc"})"));
    // The same clipboard text as above gives nothing once the lookup knows no items, so the
    // mention depends on the lookup and not on the form of the link.
    EXPECT_FALSE(pastedCellDocument(plain, stringType, ItemLookup::none()));
    items.trashed.insert(report.id);
    EXPECT_FALSE(pastedCellDocument(plain, stringType, items));
    EXPECT_FALSE(itemLinkID(QStringLiteral("corbelia://item/a/b")));
}

TEST(PagePaste, FragmentsMergeWithTheCaretParagraph)
{
    // Eight characters are the seven letters of "Heading" and its newline, a whole line.
    const AttributedText heading = fragment(page({QStringLiteral("h2 0 Heading")}), 0, 8);
    struct Case {
        QStringList page;
        qsizetype caret;
        AttributedText pasted;
        bool wholeLines;
        QStringList expected;
    };
    const AttributedText twoPlain = page({QStringLiteral("p 0 first"), QStringLiteral("p 0 second")});
    // Caret 6 in the first row is the start of the empty second line, as "above" and its newline
    // take up offsets 0 to 5. A second paragraph pasted into a numbered item goes one level
    // deeper, from 1 to 2, but an item already at 6 stays at 6, the deepest level.
    const Case cases[] = {
        // A whole heading line into an empty plain line stays a heading.
        {{QStringLiteral("p 0 above"), QStringLiteral("p 0 ")}, 6, heading, true, {QStringLiteral("p 0 above"), QStringLiteral("h2 0 Heading")}},
        // Into the middle of a paragraph it becomes text of that paragraph.
        {{QStringLiteral("p 0 abcd")}, 2, heading, true, {QStringLiteral("p 0 abHeadingcd")}},
        // Two plain paragraphs into a quote are both quote paragraphs.
        {{QStringLiteral("quote 1 q")}, 0, twoPlain, true, {QStringLiteral("quote 1 first"), QStringLiteral("quote 1 secondq")}},
        // Into a numbered item the second goes one level deeper as text.
        {{QStringLiteral("ol 6 item")}, 4, twoPlain, true, {QStringLiteral("ol 6 itemfirst"), QStringLiteral("p 6 second")}},
        {{QStringLiteral("ol> 1 item")}, 4, twoPlain, true, {QStringLiteral("ol> 1 itemfirst"), QStringLiteral("p> 2 second")}},
        // Into a plain paragraph nothing changes kind; the last line merges with the rest.
        {{QStringLiteral("p 0 xy")}, 1, twoPlain, true, {QStringLiteral("p 0 xfirst"), QStringLiteral("p 0 secondy")}},
    };
    for (const Case& c : cases) {
        AttributedText text = page(c.page);
        const std::optional<Insertion> done = insertPasted(text, c.caret, 0, c.pasted, false, c.wholeLines);
        ASSERT_TRUE(done);
        EXPECT_EQ(lines(text), c.expected) << c.page.join(u'|').toStdString();
        // The caret ends up after the inserted text, but never beyond the newline that closes the
        // page.
        EXPECT_EQ(done->caret, std::min(done->start + done->inserted, text.length() - 1));
    }
}

TEST(PagePaste, TextAndObjectLines)
{
    // Text takes the caret paragraph's keys and replaces the selection.
    AttributedText text = page({QStringLiteral("todo 2 buy milk")});
    AttributedText pasted(QStringLiteral("eggs"), paragraphAttributes(QStringLiteral("h1"), 0));
    // Offsets 4 to 7 of "buy milk" are "milk". The replacement keeps the to-do's kind and depth,
    // and the heading attributes of the pasted text are dropped.
    ASSERT_TRUE(insertPasted(text, 4, 4, pasted, true, false));
    EXPECT_EQ(lines(text), QStringList{QStringLiteral("todo 2 buy eggs")});

    // On a table line the paste goes after it, or before it from its start.
    const AttributedText plain(QStringLiteral("note"), paragraphAttributes(QStringLiteral("p"), 0));
    // The table line must stay alone on its line, so text is never merged into it: offset 0 lies
    // before the object and offset 1 between the object and its newline.
    for (const auto& [caret, expected] : {std::pair{qsizetype(1), QStringList{QStringLiteral("raw 0 #"), QStringLiteral("p 0 note"), QStringLiteral("p 0 end")}},
                                          std::pair{qsizetype(0), QStringList{QStringLiteral("p 0 note"), QStringLiteral("raw 0 #"), QStringLiteral("p 0 end")}}}) {
        AttributedText withTable = tableLine();
        withTable.append(QStringLiteral("end\n"), paragraphAttributes(QStringLiteral("p"), 0));
        ASSERT_TRUE(insertPasted(withTable, caret, 0, plain, true, false));
        EXPECT_EQ(lines(withTable), expected);
    }

    // A pasted table after text starts on a line of its own.
    AttributedText before = page({QStringLiteral("p 0 text")});
    ASSERT_TRUE(insertPasted(before, 4, 0, tableLine(), false, true));
    // The caret's paragraph is split at its end, and what is left after the table is an empty
    // plain line.
    EXPECT_EQ(lines(before), (QStringList{QStringLiteral("p 0 text"), QStringLiteral("raw 0 #"), QStringLiteral("p 0 ")}));

    AttributedText unchanged = page({QStringLiteral("p 0 x")});
    EXPECT_FALSE(insertPasted(unchanged, 0, 0, AttributedText(), false, false));
    EXPECT_FALSE(insertPasted(unchanged, 0, 0, AttributedText(), true, false));
    AttributedText empty;
    // A page without any characters has no newline to insert before, yet the paste must still
    // produce one complete line.
    ASSERT_TRUE(insertPasted(empty, 0, 0, plain, true, false));
    EXPECT_EQ(lines(empty), QStringList{QStringLiteral("p 0 note")});
}

TEST(PagePaste, PlainTextLines)
{
    Attributes typing = paragraphAttributes(QStringLiteral("ul"), 1);
    typing.insert(PageKey::bold, true);
    typing.insert(PageKey::link, QStringLiteral("https://x.example"));
    const Attributes caret = paragraphAttributes(QStringLiteral("ul"), 1);

    // Three lines at the end of a bullet item: the first joins it, the rest are items.
    AttributedText text = page({QStringLiteral("ul 1 item")});
    // "\r\n" counts as a single break, and the line holding nothing but a space and a tab is
    // dropped, so four lines of input give three.
    const AttributedText pasted = pastedLines(QStringLiteral("one\r\ntwo\n \t\nthree"), typing, caret);
    ASSERT_TRUE(insertPasted(text, 4, 0, pasted, false, false));
    EXPECT_EQ(lines(text), (QStringList{QStringLiteral("ul 1 itemone"), QStringLiteral("ul 1 two"), QStringLiteral("ul 1 three")}));
    // Offset 5 is the "n" of the pasted "one", after the four letters of "item". Pasted text takes
    // on the bold of the typing attributes but not their link, which would otherwise stretch over
    // unrelated text.
    EXPECT_TRUE(isTrue(text.attributes(5), PageKey::bold));
    EXPECT_FALSE(text.attributes(5).contains(PageKey::link));

    // A done item continues as to-dos; a quote as quotes; anything else as plain lines.
    const auto kinds = [&](const char* kind) {
        const AttributedText t = pastedLines(QStringLiteral("a\nb"), {}, paragraphAttributes(QString::fromUtf8(kind), 2));
        return lines(t);
    };
    // The first line keeps the caret line's kind, as it joins that line; the lines after it are
    // new and so start out not done.
    EXPECT_EQ(kinds("done"), (QStringList{QStringLiteral("done 2 a"), QStringLiteral("todo 2 b")}));
    EXPECT_EQ(kinds("quote"), (QStringList{QStringLiteral("quote 2 a"), QStringLiteral("quote 2 b")}));
    EXPECT_EQ(kinds("h1"), (QStringList{QStringLiteral("h1 2 a"), QStringLiteral("p 0 b")}));
    // A rule cannot hold text, so even the first line becomes a plain paragraph here, unlike the
    // heading above.
    EXPECT_EQ(kinds("hr"), (QStringList{QStringLiteral("p 0 a"), QStringLiteral("p 0 b")}));

    // All three kinds of line end become a line separator, which keeps the pasted code in one
    // paragraph instead of splitting the block.
    const AttributedText code = codePaste(QStringLiteral("x\r\ny\rz"), paragraphAttributes(QStringLiteral("code"), 0));
    EXPECT_EQ(code.string(), QStringLiteral("x") + lineSeparator + u'y' + lineSeparator + u'z');
}

// The first argument counts the tables cut short and the second the rows kept. Zero tables gives
// no title, one table names its rows, and several leave the number out.
TEST(PagePaste, LongTableToast)
{
    EXPECT_FALSE(longTableToastTitle(0, 0));
    EXPECT_EQ(longTableToastTitle(1, 500), QStringLiteral("Pasted the first 500 rows as a table, the rest as text"));
    EXPECT_EQ(longTableToastTitle(2, 1000), QStringLiteral("Pasted long tables\u2019 first rows as tables, the rest as text"));
}
