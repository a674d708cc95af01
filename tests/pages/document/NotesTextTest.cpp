/*
 * Checks the conversion between plain notes text and the stored JSON document, in both directions.
 * NotesText::paragraph reads one line into attributed text, NotesText::doc builds the document and
 * reuses blocks of earlier documents for unchanged lines, and NotesText::plain writes the document
 * back as lines. Item titles come from a lookup handed in when text is read, while writing back
 * uses the labels in the document. The flag passed to plain chooses between a bare "@label" and a
 * form that keeps the id.
 */
#include "pages/PageTestSupport.h"

#include "pages/document/NotesText.h"
#include "pages/document/PageKeys.h"

#include <gtest/gtest.h>

namespace corbelia::test {

namespace {

Node named(const QString& id, const QString& title)
{
    Node node;
    node.id = id;
    node.title = title;
    return node;
}

// Built once on first use and only read afterwards. The second item has an empty title, which
// makes a mention of it fall back to its typed label.
const KnownItems& knownNodes()
{
    static const KnownItems items = [] {
        KnownItems known;
        known.nodes.insert(QStringLiteral("n-1"), named(QStringLiteral("n-1"), QStringLiteral("Budget")));
        known.nodes.insert(QStringLiteral("n-2"), named(QStringLiteral("n-2"), QString()));
        return known;
    }();
    return items;
}

// Goes through the document and back with no earlier documents to reuse, so what returns is the
// normal form of the text.
QString roundTrip(const QString& text, bool coworker = false)
{
    return NotesText::plain(NotesText::doc(text, {}, knownNodes()), coworker);
}

} // namespace

TEST(NotesTextTest, LineGrammarGivesTheParagraphKinds)
{
    struct Case {
        const char* line;
        const char* block;
        qint64 depth;
        std::optional<qint64> listStart;
        // Set for a list item inside a quote; a plain quoted line has "quote" as its block and
        // leaves this false.
        bool inQuote;
        const char* text;
    };
    // Two leading spaces make one level, so four give depth 2. A marker needs a space after it, as
    // "-[ ]" and ">text" show, but a lone ">" is an empty quote. A number of ten digits does not
    // open a list item, and "#" opens no heading.
    const Case cases[] = {
        {"- [ ] buy milk", "todo", 0, {}, false, "buy milk"},
        {"• [X] done it", "done", 0, {}, false, "done it"},
        {"* [x] also", "done", 0, {}, false, "also"},
        {"[] bare", "todo", 0, {}, false, "bare"},
        {"[ ] bare space", "todo", 0, {}, false, "bare space"},
        {"[x] bare ticked", "done", 0, {}, false, "bare ticked"},
        {"-[ ] no space", "p", 0, {}, false, "-[ ] no space"},
        {"+ bullet", "ul", 0, {}, false, "bullet"},
        {"    - deep", "ul", 2, {}, false, "deep"},
        {"              - deepest", "ul", 6, {}, false, "deepest"},
        {"3) third", "ol", 0, 3, false, "third"},
        {"1234567890. ten digits", "p", 0, {}, false, "1234567890. ten digits"},
        {"> - quoted bullet", "ul", 0, {}, true, "quoted bullet"},
        {">", "quote", 0, {}, false, ""},
        {">text", "p", 0, {}, false, ">text"},
        {"> said", "quote", 0, {}, false, "said"},
        {"   indented", "p", 0, {}, false, "   indented"},
        {"# Heading typed", "p", 0, {}, false, "# Heading typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const AttributedText p = NotesText::paragraph(QString::fromUtf8(c.line), knownNodes());
        // The newline belongs to the paragraph, so attributes(0) has a character to read even for
        // the empty quote, where the newline is the only one.
        ASSERT_TRUE(p.string().endsWith(u'\n'));
        const Attributes& a = p.attributes(0);
        EXPECT_EQ(stringAttribute(a, PageKey::block), QString::fromLatin1(c.block));
        EXPECT_EQ(intAttribute(a, PageKey::depth), c.depth);
        EXPECT_EQ(intAttribute(a, PageKey::listStart), c.listStart);
        EXPECT_EQ(isTrue(a, PageKey::inQuote), c.inQuote);
        EXPECT_EQ(p.string().chopped(1), QString::fromUtf8(c.text));
        // The newline carries the paragraph's attributes too.
        EXPECT_EQ(stringAttribute(p.attributes(p.length() - 1), PageKey::block), QString::fromLatin1(c.block));
    }
}

TEST(NotesTextTest, TextComesBackNormalised)
{
    // Only the first number of a run counts: 3 and 9 come back as 3 and 4, while a text line in
    // between ends the run and lets the 5 stand. Line ends become "\n", blank lines inside stay
    // and those at the end go. A known item's title replaces the typed label, and a mention of an
    // unknown item keeps its label as plain text.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"1) one\n7) two", "1. one\n2. two"},
        {"3. three\n9. next", "3. three\n4. next"},
        {"* a\n    + b", "- a\n    - b"},
        {"> • [x] quoted task", "> - [x] quoted task"},
        {"a\r\nb\rc\n\n\n", "a\nb\nc"},
        {"a\n\nb", "a\n\nb"},
        {"see [@Old](node:n-1) and [@Gone](node:zz-9)", "see @Budget and @Gone"},
        {"[@Label](node:n-2)", "@Label"},
        {"1. a\ntext\n5. b", "1. a\ntext\n5. b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(roundTrip(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
    // With the flag set the id is written too, in the form the parser reads, so the mention can be
    // read back.
    EXPECT_EQ(roundTrip(QStringLiteral("see [@Old](node:n-1)"), true), QStringLiteral("see [@Budget](node:n-1)"));
}

TEST(NotesTextTest, MentionsAndLinks)
{
    const AttributedText m = NotesText::mentions(QStringLiteral("x [@A]B](node:n-1) y"), knownNodes());
    // A label cannot hold "]": the pattern does not match and the text stays.
    EXPECT_EQ(m.string(), QStringLiteral("x [@A]B](node:n-1) y"));

    const AttributedText hit = NotesText::mentions(QStringLiteral("[@x](node:n-1)"), knownNodes());
    // The whole mention becomes one placeholder character. Id and label sit in its attributes, and
    // the label is the item's title, not the typed "x".
    ASSERT_EQ(hit.string(), QString(objectReplacement));
    EXPECT_EQ(stringAttribute(hit.attributes(0), PageKey::mention), QStringLiteral("n-1"));
    EXPECT_EQ(stringAttribute(hit.attributes(0), PageKey::mentionLabel), QStringLiteral("Budget"));

    const AttributedText l = NotesText::links(QStringLiteral("(see https://example.com/a_b). and http:// end"));
    const qsizetype at = l.string().indexOf(QStringLiteral("https"));
    EXPECT_EQ(stringAttribute(l.attributes(at), PageKey::link), QStringLiteral("https://example.com/a_b"));
    // The address has 8 + 11 + 4 = 23 characters, so this offset is the first one past it.
    EXPECT_FALSE(stringAttribute(l.attributes(at + 23), PageKey::link)); // the ")" after it
    EXPECT_FALSE(stringAttribute(l.attributes(l.string().indexOf(QStringLiteral("http://"))), PageKey::link));

    // A link survives into the document as a link mark.
    const QString doc = NotesText::doc(QStringLiteral("go to https://example.com/x."), {}, knownNodes());
    // The full stop after the address is left out of the link, and slashes are written escaped in
    // the JSON, hence the "\/" looked for.
    EXPECT_TRUE(doc.contains(QStringLiteral("\"href\":\"https:\\/\\/example.com\\/x\""))) << doc.toStdString();
}

TEST(NotesTextTest, AMentionIsWrittenFromTheItemsGiven)
{
    // The chip and the written node both come from the lookup handed in,
    // never from some other library.
    KnownItems items;
    Node folder = named(QStringLiteral("f-1"), QStringLiteral("Trips"));
    folder.kind = NodeKind::folder;
    folder.color = NodeColor::blue;
    items.nodes.insert(folder.id, folder);
    // The open space supplies the slug in the mention's address, "/s/home/n/f-1".
    Space space;
    space.slug = QStringLiteral("home");
    items.open = space;
    // The line holds nothing but the mention, so it is the first child of the first block.
    const QJsonObject mention = object(NotesText::doc(QStringLiteral("[@old](node:f-1)"), {}, items).toUtf8().constData())
                                    .value(QStringLiteral("content")).toArray()[0].toObject()
                                    .value(QStringLiteral("content")).toArray()[0].toObject();
    EXPECT_EQ(written(mention), QStringLiteral(R"({"attrs":{"color":"blue","href":"\/s\/home\/n\/f-1","icon":null,"id":"f-1",)"
                                               R"("kind":"folder","label":"Trips","mentionSuggestionChar":"@"},"type":"mention"})"));
    // Without the item the mention stays text.
    EXPECT_EQ(NotesText::plain(NotesText::doc(QStringLiteral("[@old](node:f-1)"), {}, ItemLookup::none()), true),
              QStringLiteral("@old"));
}

// plain takes no lookup, so the label is the one stored in the document and not "Budget". In the
// form with the id, a "]" would keep the mention from being read back, so it is dropped there,
// while the bare form keeps it.
TEST(NotesTextTest, CoworkerLabelsLoseClosingBrackets)
{
    const QString doc = QStringLiteral(
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"mention","attrs":{"id":"n-1","label":"a]b"}}]}]})");
    EXPECT_EQ(NotesText::plain(doc, false), QStringLiteral("@a]b"));
    EXPECT_EQ(NotesText::plain(doc, true), QStringLiteral("[@ab](node:n-1)"));
}

TEST(NotesTextTest, DocumentLinesTakePrefixes)
{
    const QString doc = QStringLiteral(
        R"({"type":"doc","content":[)"
        R"({"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Plan"}]},)"
        R"({"type":"orderedList","attrs":{"start":3},"content":[)"
        R"({"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]},)"
        R"({"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]},)"
        R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"c"}]}]}]}]}]},)"
        R"({"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":true},"content":[{"type":"paragraph","content":[{"type":"text","text":"t"}]}]}]},)"
        R"({"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"q"}]}]},)"
        R"({"type":"horizontalRule"},)"
        R"({"type":"paragraph","content":[{"type":"text","text":"x"},{"type":"hardBreak"},{"type":"text","text":"y"}]},)"
        R"({"type":"embed","attrs":{"id":"e-1","label":"Deck"}},)"
        R"({"type":"image","attrs":{"src":"p.png"}},)"
        R"({"type":"paragraph"},{"type":"paragraph"}]})");
    // Numbering begins at the list's own start, nested items are indented by two spaces, and a
    // hard break splits one paragraph into two lines. The image and the empty paragraphs at the
    // end leave no line behind.
    EXPECT_EQ(NotesText::plain(doc, false),
              QStringLiteral("## Plan\n3. a\n4. b\n  - c\n- [x] t\n> q\n---\nx\ny\n@Deck"));
    EXPECT_EQ(NotesText::plain(doc, true).split(u'\n').last(), QStringLiteral("[@Deck](node:e-1)"));
    // Valid JSON that is not an object is treated like text that is not JSON: both give an empty
    // string.
    EXPECT_EQ(NotesText::plain(QStringLiteral("[1,2]"), false), QString());
    EXPECT_EQ(NotesText::plain(QStringLiteral("not json"), false), QString());
}

// Lines are matched by their plain form, so "# Title" finds the stored heading and gets its block
// back. A line without a match is parsed as newly typed text.
TEST(NotesTextTest, UnchangedLinesKeepTheirRichForm)
{
    const QString stored = QStringLiteral(
        R"({"type":"doc","content":[)"
        R"({"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Title"}]},)"
        R"({"type":"paragraph","content":[{"type":"text","text":"bold","marks":[{"type":"bold"}]}]},)"
        R"({"type":"paragraph","content":[{"type":"text","text":"two"},{"type":"hardBreak"},{"type":"text","text":"lines"}]},)"
        R"({"type":"paragraph","content":[{"type":"text","text":"old"}]}]})");
    const QString older = QStringLiteral(
        R"({"type":"doc","content":[{"type":"heading","attrs":{"level":3},"content":[{"type":"text","text":"Kept"}]}]})");

    // Seven lines make six blocks, since "two" and "lines" together match one paragraph with a
    // hard break. "### Kept" is found in the second document, so the search goes past the first.
    const QString doc =
        NotesText::doc(QStringLiteral("# Title\nbold\ntwo\nlines\nnew\n### Kept\n# Fresh"), {stored, older}, knownNodes());
    const QJsonArray content = object(doc.toUtf8().constData()).value(QStringLiteral("content")).toArray();
    ASSERT_EQ(content.size(), 6) << doc.toStdString();
    EXPECT_EQ(content[0].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("heading"));
    EXPECT_TRUE(written(content[1]).contains(QStringLiteral("bold")));
    EXPECT_TRUE(written(content[2]).contains(QStringLiteral("hardBreak")));
    EXPECT_EQ(written(content[3]), QStringLiteral(R"({"content":[{"text":"new","type":"text"}],"type":"paragraph"})"));
    EXPECT_EQ(written(content[4]), written(object(older.toUtf8().constData()).value(QStringLiteral("content")).toArray()[0]));
    // A heading typed new stays a paragraph with its "#".
    EXPECT_EQ(content[5].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("paragraph"));

    // The two-line paragraph matches only when both lines come back in a row.
    const QString split = NotesText::doc(QStringLiteral("two\nother\nlines"), {stored}, knownNodes());
    EXPECT_FALSE(split.contains(QStringLiteral("hardBreak")));

    // Each known line is used once: a third equal line is parsed afresh.
    const QString twice = QStringLiteral(
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"same","marks":[{"type":"italic"}]}]},)"
        R"({"type":"paragraph","content":[{"type":"text","text":"same","marks":[{"type":"italic"}]}]}]})");
    const QString three = NotesText::doc(QStringLiteral("same\nsame\nsame"), {twice}, knownNodes());
    EXPECT_EQ(three.count(QStringLiteral("italic")), 2);
    // Empty text brings back no old blocks; the document gets a single empty paragraph instead of
    // an empty content list.
    EXPECT_EQ(NotesText::doc(QString(), {twice}, knownNodes()), QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph"}]})"));
}

TEST(NotesTextTest, AdjacentMentionsInOneRunEachKeepTheirText)
{
    AttributedText text;
    Attributes a;
    a.insert(PageKey::mention, QStringLiteral("n-1"));
    a.insert(PageKey::mentionLabel, QStringLiteral("B"));
    // Both placeholders share one run, so the label must be written once per character; it comes
    // from the attributes, as no lookup is passed.
    text.append(QString(2, objectReplacement), a);
    EXPECT_EQ(NotesText::inlineText(text, std::nullopt, false), QStringLiteral("@B@B"));
    // The line separator U+2028 breaks a line without ending the paragraph, and plain text shows
    // it as a newline.
    EXPECT_EQ(NotesText::inlineText(AttributedText(QStringLiteral("a\u2028b")), std::nullopt, false),
              QStringLiteral("a\nb"));
    // A raw node can be given instead of text. With empty attributes the label falls back to a
    // fixed word and the id stays empty.
    EXPECT_EQ(NotesText::inlineText({}, QStringLiteral(R"({"type":"embed","attrs":{}})"), true),
              QStringLiteral("[@Corbelia](node:)"));
    // JSON that cannot be parsed is passed over and the text itself is used.
    EXPECT_EQ(NotesText::inlineText(AttributedText(QStringLiteral("kept")), QStringLiteral("{oops"), false),
              QStringLiteral("kept"));
}

} // namespace corbelia::test
