/*
 * Takes page documents from stored JSON to attributed text and back, and holds the reader and the
 * writer to exact strings. The helpers read() and roundTrip() go through the reader, while
 * contentOf() runs the writer and keeps only the blocks. In the text a block is a line whose
 * attributes name its kind and depth, and mentions are completed from a library that the fixture
 * owns. Further tests cover merging, excerpts, plain text and placeholders, and the last ones feed
 * in broken, mistyped, very deep and very long documents.
 */
#include "pages/PageTestSupport.h"

#include "library/Library.h"
#include "pages/document/MentionAttachment.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageTable.h"
#include "pages/document/PageTrouble.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;
using corbelia::test::array;
using corbelia::test::object;
using corbelia::test::written;

namespace {

const PageStyle::Look look;

// With page set, the text is made fit for a whole page: it has at least one line, and an empty
// paragraph is added after an ending that needs one. Tests that look at a single block pass false
// to see that block alone.
AttributedText read(const char* json, bool page = true)
{
    return PageDocument::attributedText(object(json), look, page, false);
}

// The document's own attrs are not part of the attributed text, so they are read from the JSON a
// second time and handed to the writer. Input that does not parse is read as an empty object.
QString roundTrip(const QString& json, const ItemLookup& items)
{
    return PageDocument::json(PageDocument::attributedText(PageJSON::parseObject(json).value_or(QJsonObject()), look, true, false),
                              items, PageDocument::attrs(json));
}

// The least a line needs: its kind and its depth. Tests add marks, mentions or attachments to a
// copy of this.
Attributes para(Block block, qint64 depth = 0)
{
    Attributes a;
    a.insert(PageKey::block, toText(block));
    a.insert(PageKey::depth, depth);
    return a;
}

QString contentOf(const AttributedText& text, const ItemLookup& items)
{
    // Parsing the output and writing "content" again drops the wrapper around the blocks, so the
    // expected strings can start at the array. Output that is no JSON object would make value()
    // throw and fail the test.
    return written(PageJSON::parseObject(PageDocument::json(text, items)).value().value(QStringLiteral("content")));
}

// A library model with one space and three items, for mentions: a library
// of the test's own, not the shared one, so that what mentions are written
// with can only come from the items handed to the writer.
class PageDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The slug holds a space so that every href built from it shows the escaping, as in
        // /s/my%20space/n/F1. The folder has a colour and no icon, the page an icon and no colour,
        // so a mention of either shows one value filled in and the other null.
        ASSERT_TRUE(dir.isValid());
        Space space;
        space.id = QStringLiteral("s1");
        space.slug = QStringLiteral("my space");
        library.setSpaces({space});
        QHash<QString, Node> nodes;
        Node folder;
        folder.id = QStringLiteral("F1");
        folder.kind = NodeKind::folder;
        folder.title = QStringLiteral("Plans");
        folder.color = NodeColor::green;
        nodes.insert(folder.id, folder);
        Node page;
        page.id = QStringLiteral("P1");
        page.kind = NodeKind::page;
        page.title = QStringLiteral("Notes");
        page.icon = QStringLiteral("📒");
        nodes.insert(page.id, page);
        library.setNodes(nodes);
    }

    // The order of these three matters: the library takes its path from the directory, and the
    // lookup points at the library. Each is built after what it needs and destroyed before it.
    QTemporaryDir dir;
    Library library{dir.path()};
    const LibraryItems items{&library};
};

} // namespace

TEST_F(PageDocumentTest, EveryNodeMarkAndAttributeRoundTripsToTheSameBytes)
{
    // Besides the usual attributes this link carries a null title and a number under a key of its
    // own. Both must come back, so the writer cannot rebuild a link from its address alone.
    const QJsonObject link{{QStringLiteral("type"), QStringLiteral("link")},
                           {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("href"), QStringLiteral("https://a.example/x?y=1")},
                                                                 {QStringLiteral("target"), QStringLiteral("_blank")},
                                                                 {QStringLiteral("rel"), QStringLiteral("noopener")},
                                                                 {QStringLiteral("class"), QStringLiteral("c")},
                                                                 {QStringLiteral("title"), QJsonValue::Null},
                                                                 {QStringLiteral("data-extra"), 7}}}};
    // The mention of P1 has a label other than the library's title "Notes" and must keep it. GONE
    // is not in the library, yet its href is still built from the space. mysteryBlock has a type
    // the reader does not know and must survive whole. The last block is a paragraph without
    // indent, because after an ending such as a heading or a list the reader would add an empty
    // paragraph and the bytes would differ.
    QJsonObject doc = object(R"({"type":"doc","attrs":{"font":"serif","smallText":true,"fullWidth":false,"locked":true,
        "cover":"sunset","unknownSetting":[1,2]},"content":[
      {"type":"paragraph","content":[
        {"type":"text","text":"plain "},
        {"type":"text","text":"bold","marks":[{"type":"bold"}]},
        {"type":"text","text":"it","marks":[{"type":"italic"}]},
        {"type":"text","text":"gone","marks":[{"type":"strike"}]},
        {"type":"text","text":"under","marks":[{"type":"underline"}]},
        {"type":"text","text":"code","marks":[{"type":"code"}]},
        {"type":"text","text":"all","marks":[{"type":"bold"},{"type":"italic"},{"type":"strike"},{"type":"underline"},{"type":"code"}]},
        {"type":"hardBreak"},
        {"type":"mention","attrs":{"id":"F1","label":"Plans","kind":"folder","icon":null,"color":"green",
          "href":"/s/my%20space/n/F1","mentionSuggestionChar":"@"}},
        {"type":"mention","attrs":{"id":"P1","label":"Old name","kind":"page","icon":"📒","color":null,
          "href":"/s/my%20space/n/P1","mentionSuggestionChar":"@"}},
        {"type":"mention","attrs":{"id":"GONE","label":"Lost","kind":"page","icon":null,"color":null,
          "href":"/s/my%20space/n/GONE","mentionSuggestionChar":"@"}},
        {"type":"text","text":" end/slash"}]},
      {"type":"paragraph","attrs":{"indent":2},"content":[{"type":"text","text":"indented"}]},
      {"type":"paragraph"},
      {"type":"heading","attrs":{"level":3},"content":[{"type":"text","text":"Head"}]},
      {"type":"heading","attrs":{"level":1,"indent":1}},
      {"type":"bulletList","content":[
        {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"one"}]},
          {"type":"orderedList","attrs":{"start":3},"content":[
            {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"three"}]}]},
            {"type":"listItem","content":[{"type":"paragraph"}]}]},
          {"type":"paragraph","content":[{"type":"text","text":"second para"}]},
          {"type":"paragraph","attrs":{"indent":2},"content":[{"type":"text","text":"deep"}]}]},
        {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"two"}]}]}]},
      {"type":"taskList","content":[
        {"type":"taskItem","attrs":{"checked":true},"content":[{"type":"paragraph","content":[{"type":"text","text":"done"}]}]},
        {"type":"taskItem","attrs":{"checked":false},"content":[{"type":"paragraph","content":[{"type":"text","text":"todo"}]}]}]},
      {"type":"blockquote","content":[
        {"type":"paragraph","content":[{"type":"text","text":"quoted"}]},
        {"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"qh"}]},
        {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"qi"}]}]}]},
        {"type":"codeBlock","attrs":{"language":"py"},"content":[{"type":"text","text":"x = 1\ny = 2"}]},
        {"type":"horizontalRule"},
        {"type":"callout","attrs":{"tone":"warm"},"content":[{"type":"paragraph","content":[{"type":"text","text":"kept in quote"}]}]}]},
      {"type":"codeBlock","attrs":{"language":"js"},"content":[{"type":"text","text":"a\nb"}]},
      {"type":"codeBlock"},
      {"type":"orderedList","attrs":{"indent":1},"content":[{"type":"listItem","content":[{"type":"paragraph"}]}]},
      {"type":"horizontalRule"},
      {"type":"horizontalRule","attrs":{"indent":1}},
      {"type":"blockquote","attrs":{"indent":1},"content":[{"type":"paragraph","content":[{"type":"text","text":"indented quote"}]}]},
      {"type":"table","content":[{"type":"tableRow","content":[
        {"type":"tableHeader","attrs":{"colspan":1,"rowspan":1,"colwidth":[120],"align":"center"},
          "content":[{"type":"paragraph","content":[{"type":"text","text":"h"}]}]},
        {"type":"tableCell","attrs":{"colspan":1,"rowspan":1,"colwidth":null,"align":null},
          "content":[{"type":"paragraph"}]}]}]},
      {"type":"image","attrs":{"src":"data:image/png;base64,AAAA","alt":"pic","title":null}},
      {"type":"embed","attrs":{"id":"P1","kind":"page","label":"Notes","icon":null,"href":"/s/x/n/P1"}},
      {"type":"mysteryBlock","attrs":{"z":1,"a":{"nested":true}},"content":[{"type":"text","text":"odd"}]},
      {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"stray item"}]}]},
      {"type":"paragraph","content":[{"type":"text","text":"x","marks":[{"type":"bold"},{"type":"italic"},{"type":"code"}]},
        {"type":"text","text":"linked","marks":[{"type":"bold"}]}]}
    ]})");
    ASSERT_FALSE(doc.isEmpty());
    // A link mark in the middle, with attributes of its own.
    QJsonArray content = doc.value(QStringLiteral("content")).toArray();
    // Qt's JSON getters return copies, so a change made deep inside has to be put back level by
    // level, from the text node through its paragraph and the content array to the document.
    // Leaving out one step would lose the link without any error.
    QJsonObject last = content.last().toObject();
    QJsonArray inlines = last.value(QStringLiteral("content")).toArray();
    QJsonObject linked = inlines.at(1).toObject();
    linked.insert(QStringLiteral("marks"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("bold")}}, link});
    inlines.replace(1, linked);
    last.insert(QStringLiteral("content"), inlines);
    content.replace(content.size() - 1, last);
    doc.insert(QStringLiteral("content"), content);
    const QString canonical = written(doc);

    const QString once = roundTrip(canonical, items);
    EXPECT_EQ(once, canonical);
    EXPECT_EQ(roundTrip(once, items), canonical);
}

TEST_F(PageDocumentTest, UnknownNodesAreKeptVerbatimAsSortedCompactJSON)
{
    const char* json = R"({"type":"doc","content":[{"type":"widget","content":[{"type":"text","text":"a/b"}],"attrs":{"z":1,"a":2}}]})";
    const AttributedText text = read(json);
    // The replace turns the escaped slash of the literal into a plain one, so the expected text is
    // a/b. The second line break is the empty paragraph added because the page ends in a block
    // that is no paragraph.
    EXPECT_EQ(text.string(), QStringLiteral("a\\/b\n\n").replace(QStringLiteral("\\/"), QStringLiteral("/")));
    // The whole node travels as text on its line, with sorted keys and slashes escaped, and the
    // writer puts it back in that form.
    EXPECT_EQ(stringAttribute(text.attributes(0), PageKey::raw).value(),
              QStringLiteral(R"({"attrs":{"a":2,"z":1},"content":[{"text":"a\/b","type":"text"}],"type":"widget"})"));
    EXPECT_EQ(PageDocument::json(text, items),
              QStringLiteral(R"({"content":[{"attrs":{"a":2,"z":1},"content":[{"text":"a\/b","type":"text"}],"type":"widget"},{"type":"paragraph"}],"type":"doc"})"));

    // Integers too wide for 64 bits come back digit for digit, not rounded
    // through a double; a string of digits stays a string.
    const QString wide = QStringLiteral(
        R"({"type":"doc","content":[{"type":"widget","attrs":{"big":12345678901234567890,"neg":-98765432109876543210,)"
        R"("list":[18446744073709551616,9223372036854775807,1.5e300],"s":"12345678901234567890 \" 99999999999999999999"}}]})");
    // Only the number 1.5e300 changes its spelling, to 1.5e+300, since it is an ordinary double.
    // The string has an escaped quote between two runs of digits, so code that looks for wide
    // numbers has to know where the string really ends.
    const QString kept = R"({"attrs":{"big":12345678901234567890,"list":[18446744073709551616,9223372036854775807,1.5e+300],)"
                         R"("neg":-98765432109876543210,"s":"12345678901234567890 \" 99999999999999999999"},"type":"widget"})";
    // prepare() is given the text itself. In a QJsonObject 12345678901234567890 would already be
    // rounded, as it is larger than 9223372036854775807, the greatest 64-bit signed integer.
    const AttributedText opened = PageDocument::prepare(wide, look, items);
    EXPECT_EQ(stringAttribute(opened.attributes(0), PageKey::raw).value(), kept);
    EXPECT_EQ(PageDocument::json(opened, items), QStringLiteral(R"({"content":[)") + kept + QStringLiteral(R"(,{"type":"paragraph"}],"type":"doc"})"));
}

TEST_F(PageDocumentTest, EmptyTextWritesTheFixedEmptyDocument)
{
    // The fixed text has "type" before "content", unlike other written documents, whose keys are
    // sorted. As soon as the document has attrs, as in the last check of this test, the sorted
    // form is used.
    EXPECT_EQ(PageDocument::json(AttributedText(), items), QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph"}]})"));
    EXPECT_EQ(PageDocument::emptyDocumentJSON(), QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph"}]})"));
    EXPECT_EQ(PageDocument::emptyDocumentJSON().size(), 47);
    const AttributedText empty = read(R"({"type":"doc","content":[{"type":"paragraph"}]})");
    // An empty paragraph is a lone line break, and that one character carries the block's
    // attributes.
    EXPECT_EQ(empty.string(), QStringLiteral("\n"));
    EXPECT_EQ(stringAttribute(empty.attributes(0), PageKey::block).value(), QStringLiteral("p"));
    EXPECT_EQ(intAttribute(empty.attributes(0), PageKey::depth).value(), 0);
    // A document without content still gives a page one line to type in; read as a part and not as
    // a page, it gives no text at all.
    EXPECT_EQ(read(R"({"type":"doc"})").string(), QStringLiteral("\n"));
    EXPECT_TRUE(read(R"({"type":"doc"})", false).isEmpty());
    EXPECT_EQ(PageDocument::json(AttributedText(), items, QJsonObject{{QStringLiteral("font"), QStringLiteral("mono")}}),
              QStringLiteral(R"({"attrs":{"font":"mono"},"content":[{"type":"paragraph"}],"type":"doc"})"));
}

TEST_F(PageDocumentTest, ReaderFallsBackOnMissingAndMistypedValues)
{
    struct Case {
        const char* block;
        Block kind;
        qint64 depth;
    };
    // Levels are held to 1 to 6 and indents to 0 to 6, so level 9 becomes h6 and indent 8 becomes
    // 6. A number given as a string is not converted: level "2" falls back to h1 and indent "3" to
    // 0. The kind of list decides over the kind of item, so a checked task item in a bullet list
    // is a plain bullet, and "yes" does not tick a task.
    const Case cases[] = {
        {R"({"type":"heading","attrs":{"level":0}})", Block::h1, 0},
        {R"({"type":"heading","attrs":{"level":-3}})", Block::h1, 0},
        {R"({"type":"heading","attrs":{"level":"2"}})", Block::h1, 0},
        {R"({"type":"heading","attrs":{"level":9}})", Block::h6, 0},
        {R"({"type":"paragraph","attrs":{"indent":8}})", Block::p, 6},
        {R"({"type":"paragraph","attrs":{"indent":-2}})", Block::p, 0},
        {R"({"type":"paragraph","attrs":{"indent":"3"}})", Block::p, 0},
        {R"({"type":"bulletList","content":[{"type":"taskItem","attrs":{"checked":true},"content":[{"type":"paragraph"}]}]})", Block::ul, 0},
        {R"({"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":"yes"}}]})", Block::todo, 0},
    };
    for (const Case& c : cases) {
        // Read as a part, so that the first character belongs to the block under test and not to a
        // paragraph added for the page.
        const AttributedText text = read((QByteArray(R"({"type":"doc","content":[)") + c.block + "]}").constData(), false);
        ASSERT_FALSE(text.isEmpty()) << c.block;
        EXPECT_EQ(stringAttribute(text.attributes(0), PageKey::block).value(), toText(c.kind)) << c.block;
        EXPECT_EQ(intAttribute(text.attributes(0), PageKey::depth).value(), c.depth) << c.block;
    }
    // A stray string in "content" drops the whole array; a mention without label or title shows "item".
    EXPECT_TRUE(read(R"({"type":"doc","content":[{"type":"paragraph"},"x"]})", false).isEmpty());
    const AttributedText mention = read(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"mention","attrs":{"id":"q"}}]}]})");
    EXPECT_EQ(stringAttribute(mention.attributes(0), PageKey::mentionLabel).value(), QStringLiteral("item"));
    // A link mark without attrs still makes a link, with an empty address, while the unknown mark
    // "sparkle" is dropped.
    const AttributedText link = read(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"l","marks":[{"type":"link"},{"type":"sparkle"}]}]}]})");
    EXPECT_EQ(stringAttribute(link.attributes(0), PageKey::link).value(), QString());
    // The replace shortens the long link mark in the literal to one with only an empty href, and
    // that is what is compared. So the writer adds no class, rel or target to a link that was
    // stored without them.
    EXPECT_EQ(contentOf(link, items), QStringLiteral(R"([{"content":[{"marks":[{"attrs":{"class":"text-accent-blue underline underline-offset-2","href":"","rel":"noopener noreferrer nofollow","target":"_blank","title":null},"type":"link"}],"text":"l","type":"text"}],"type":"paragraph"}])")
                                 .replace(QStringLiteral(R"({"attrs":{"class":"text-accent-blue underline underline-offset-2","href":"","rel":"noopener noreferrer nofollow","target":"_blank","title":null},"type":"link"})"),
                                          QStringLiteral(R"({"attrs":{"href":""},"type":"link"})")));
}

TEST_F(PageDocumentTest, ReaderShapesListsQuotesCodeAndTrailingParagraph)
{
    const AttributedText nested = read(R"({"type":"doc","content":[{"type":"bulletList","content":[{"type":"listItem","content":[
        {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"in"}]}]}]}]}]}]})", false);
    // The item has no paragraph of its own, only an inner list. The inner line "in" comes first at
    // depth 1, and an empty line for the outer item follows at depth 0. That line's only character
    // is at index 3, after "i", "n" and the first line break.
    EXPECT_EQ(nested.string(), QStringLiteral("in\n\n"));
    EXPECT_EQ(intAttribute(nested.attributes(0), PageKey::depth).value(), 1);
    EXPECT_EQ(intAttribute(nested.attributes(3), PageKey::depth).value(), 0);

    const AttributedText ordered = read(R"({"type":"doc","content":[{"type":"orderedList","attrs":{"start":5},"content":[
        {"type":"listItem","content":[{"type":"paragraph"}]},{"type":"listItem","content":[{"type":"paragraph"}]}]},
        {"type":"orderedList","content":[{"type":"listItem","content":[{"type":"paragraph"}]}]}]})", false);
    // Each line here is a single line break, so the index is also the line number. Every line of a
    // list carries the list's start, not its own number: both items say 5, and the next list,
    // which names no start, says 1.
    EXPECT_EQ(intAttribute(ordered.attributes(0), PageKey::listStart).value(), 5);
    EXPECT_EQ(intAttribute(ordered.attributes(1), PageKey::listStart).value(), 5);
    EXPECT_EQ(intAttribute(ordered.attributes(2), PageKey::listStart).value(), 1);

    const AttributedText quote = read(R"({"type":"doc","content":[{"type":"blockquote","content":[{"type":"paragraph"},{"type":"heading","attrs":{"level":2}}]}]})", false);
    // A paragraph in a quote becomes a block kind of its own, while a heading stays a heading and
    // only gets the inQuote flag. Code that asks whether a line is quoted has to look at both.
    EXPECT_EQ(stringAttribute(quote.attributes(0), PageKey::block).value(), QStringLiteral("quote"));
    EXPECT_FALSE(quote.attributes(0).contains(PageKey::inQuote));
    EXPECT_EQ(stringAttribute(quote.attributes(1), PageKey::block).value(), QStringLiteral("h2"));
    EXPECT_TRUE(isTrue(quote.attributes(1), PageKey::inQuote));

    const AttributedText code = read(R"({"type":"doc","content":[{"type":"codeBlock","content":[{"type":"text","text":"a\nb"},{"type":"text","text":"c"}]}]})", false);
    // A line break inside code becomes U+2028, so that the code block stays one line of the text;
    // a real line break would end the block. The two neighbouring text nodes run together.
    EXPECT_EQ(code.string(), QStringLiteral("a\u2028bc\n"));

    // A block that cannot be shown is named by its type in brackets, and one without a type gets
    // empty brackets.
    EXPECT_EQ(read(R"({"type":"doc","content":[{"type":"odd"},{"foo":1}]})", false).string(), QStringLiteral("[odd]\n[]\n"));

    // Each of these endings gets an empty paragraph added, even a paragraph that is only indented,
    // so two line breaks close the text. The result must then count as complete, or opening the
    // page again would add yet another line.
    for (const char* last : {R"({"type":"heading"})", R"({"type":"codeBlock"})", R"({"type":"horizontalRule"})",
                             R"({"type":"blockquote","content":[{"type":"paragraph"}]})", R"({"type":"odd"})",
                             R"({"type":"image","attrs":{"src":"x"}})", R"({"type":"paragraph","attrs":{"indent":1}})",
                             R"({"type":"bulletList","content":[{"type":"listItem"}]})"}) {
        const AttributedText text = read((QByteArray(R"({"type":"doc","content":[)") + last + "]}").constData());
        EXPECT_TRUE(text.string().endsWith(QStringLiteral("\n\n"))) << last;
        EXPECT_FALSE(PageDocument::needsTrailingParagraph(text)) << last;
    }
    EXPECT_EQ(read(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]})").string(),
              QStringLiteral("a\n"));
}

TEST_F(PageDocumentTest, WriterMarksBreaksAndMentions)
{
    AttributedText text;
    Attributes a = para(Block::p);
    Attributes styled = a;
    styled.insert(PageKey::bold, true);
    styled.insert(PageKey::italic, true);
    // On a link the underline belongs to the link itself and is not written as a mark, so "L"
    // comes out without one. The "C" below has the same underline and no link, and there the mark
    // is written.
    styled.insert(PageKey::underline, qint64(1));
    styled.insert(PageKey::link, QStringLiteral("https://new.example"));
    // The address set on the text wins over the one among the stored attributes, while the stored
    // rel is kept. A link whose address was edited therefore keeps its other attributes.
    QJsonObject stored{{QStringLiteral("href"), QStringLiteral("https://old.example")}, {QStringLiteral("rel"), QStringLiteral("x")}};
    styled.insert(PageKey::linkAttrs, stored);
    text.append(QStringLiteral("L"), styled);
    Attributes coded = a;
    coded.insert(PageKey::bold, true);
    coded.insert(PageKey::italic, true);
    coded.insert(PageKey::underline, qint64(1));
    coded.insert(PageKey::code, true);
    text.append(QStringLiteral("C"), coded);
    text.append(QStringLiteral("a\u2028\u2028b"), a);
    Attributes chip = a;
    chip.insert(PageKey::mention, QStringLiteral("NOPE"));
    chip.insert(PageKey::mentionLabel, QStringLiteral("Gone"));
    // Two placeholder characters with equal attributes form one run, but they must still be
    // written as two mentions. The library does not know the id, so the label comes from the text
    // and the kind falls back to page.
    text.append(QStringLiteral("\uFFFC\uFFFC"), chip);
    text.append(QStringLiteral("\n"), a);
    text.append(QStringLiteral("\u2028\n"), a);
    EXPECT_EQ(contentOf(text, items),
              QStringLiteral(R"([{"content":[{"marks":[{"type":"bold"},{"type":"italic"},{"attrs":{"href":"https:\/\/new.example","rel":"x"},"type":"link"}],"text":"L","type":"text"},)"
                             R"({"marks":[{"type":"bold"},{"type":"italic"},{"type":"underline"},{"type":"code"}],"text":"C","type":"text"},)"
                             R"({"text":"a","type":"text"},{"type":"hardBreak"},{"type":"hardBreak"},{"text":"b","type":"text"},)"
                             R"({"attrs":{"color":null,"href":"\/s\/my%20space\/n\/NOPE","icon":null,"id":"NOPE","kind":"page","label":"Gone","mentionSuggestionChar":"@"},"type":"mention"},)"
                             R"({"attrs":{"color":null,"href":"\/s\/my%20space\/n\/NOPE","icon":null,"id":"NOPE","kind":"page","label":"Gone","mentionSuggestionChar":"@"},"type":"mention"}],"type":"paragraph"},)"
                             R"({"content":[{"type":"hardBreak"}],"type":"paragraph"}])"));
}

TEST_F(PageDocumentTest, MentionsAreWrittenFromTheItemsHandedIn)
{
    // The shared library knows nothing of these items; the writer finds them
    // only through the lookup it is given.
    ASSERT_FALSE(Library::shared().node(QStringLiteral("F1")));
    AttributedText text;
    Attributes chip = para(Block::p);
    chip.insert(PageKey::mention, QStringLiteral("F1"));
    chip.insert(PageKey::mentionLabel, QStringLiteral("Plans"));
    text.append(QStringLiteral("\uFFFC"), chip);
    text.append(QStringLiteral("\n"), para(Block::p));
    // The lookup finds the folder and fills in its colour, kind and href. With a lookup that knows
    // nothing, only the id and the label from the text are left, and even the href is null because
    // no space is known.
    const struct {
        const ItemLookup& items;
        const char* mention;
    } cases[] = {
        {items, R"({"attrs":{"color":"green","href":"\/s\/my%20space\/n\/F1","icon":null,"id":"F1","kind":"folder","label":"Plans","mentionSuggestionChar":"@"},"type":"mention"})"},
        {ItemLookup::none(), R"({"attrs":{"color":null,"href":null,"icon":null,"id":"F1","kind":"page","label":"Plans","mentionSuggestionChar":"@"},"type":"mention"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contentOf(text, c.items), QStringLiteral(R"([{"content":[)") + QString::fromUtf8(c.mention) +
                                                QStringLiteral(R"(],"type":"paragraph"}])"));
    // A library that has gone reads as one that knows nothing.
    std::optional<LibraryItems> gone;
    {
        // The library lives only inside this block while the lookup outlives it. The check inside
        // shows that the lookup worked before, so the empty answers afterwards come from the
        // library's end.
        QTemporaryDir other;
        Library shortLived(other.path());
        shortLived.setNodes(library.nodes());
        gone.emplace(&shortLived);
        EXPECT_TRUE(gone->node(QStringLiteral("F1")));
    }
    EXPECT_FALSE(gone->node(QStringLiteral("F1")));
    EXPECT_FALSE(gone->space());
    EXPECT_EQ(contentOf(text, *gone), contentOf(text, ItemLookup::none()));
}

TEST_F(PageDocumentTest, WriterGroupsListsQuotesAndDepths)
{
    struct Line {
        Block block;
        qint64 depth;
        bool quoted;
        const char* text;
        std::optional<qint64> start;
    };
    // Makes one line of text per entry, so each check below reads as a list of lines beside the
    // tree the writer has to build from them.
    const auto build = [this](std::initializer_list<Line> lines) {
        AttributedText text;
        for (const Line& l : lines) {
            Attributes a = para(l.block, l.depth);
            if (l.quoted) a.insert(PageKey::inQuote, true);
            if (l.start) a.insert(PageKey::listStart, *l.start);
            text.append(QString::fromUtf8(l.text) + u'\n', a);
        }
        return contentOf(text, items);
    };
    // Only the start on a list's first line counts: the 7 on the second line is ignored, and a
    // start of 1 is the default and left out. A first line with 3 does write it, as the next check
    // shows.
    EXPECT_EQ(build({{Block::ol, 0, false, "a", 1}, {Block::ol, 0, false, "b", 7}}),
              QStringLiteral(R"([{"content":[{"content":[{"content":[{"text":"a","type":"text"}],"type":"paragraph"}],"type":"listItem"},{"content":[{"content":[{"text":"b","type":"text"}],"type":"paragraph"}],"type":"listItem"}],"type":"orderedList"}])"));
    EXPECT_EQ(build({{Block::ol, 0, false, "a", 3}}),
              QStringLiteral(R"([{"attrs":{"start":3},"content":[{"content":[{"content":[{"text":"a","type":"text"}],"type":"paragraph"}],"type":"listItem"}],"type":"orderedList"}])"));
    // A change of list kind ends one list and opens another, though the depth is the same. Open
    // and done tasks are one kind in this sense and share a list, as the next check shows.
    EXPECT_EQ(build({{Block::ul, 0, false, "", {}}, {Block::ol, 0, false, "", {}}}),
              QStringLiteral(R"([{"content":[{"content":[{"type":"paragraph"}],"type":"listItem"}],"type":"bulletList"},{"content":[{"content":[{"type":"paragraph"}],"type":"listItem"}],"type":"orderedList"}])"));
    EXPECT_EQ(build({{Block::todo, 0, false, "", {}}, {Block::done, 0, false, "", {}}}),
              QStringLiteral(R"([{"content":[{"attrs":{"checked":false},"content":[{"type":"paragraph"}],"type":"taskItem"},{"attrs":{"checked":true},"content":[{"type":"paragraph"}],"type":"taskItem"}],"type":"taskList"}])"));
    // A deeper paragraph after a bullet belongs to that bullet's item. The item's content sits at
    // depth 1, so a depth of 3 leaves an indent of 2.
    EXPECT_EQ(build({{Block::ul, 0, false, "", {}}, {Block::p, 3, false, "", {}}}),
              QStringLiteral(R"([{"content":[{"content":[{"type":"paragraph"},{"attrs":{"indent":2},"type":"paragraph"}],"type":"listItem"}],"type":"bulletList"}])"));
    EXPECT_EQ(build({{Block::p, 2, false, "", {}}, {Block::h2, 1, false, "", {}}}),
              QStringLiteral(R"([{"attrs":{"indent":2},"type":"paragraph"},{"attrs":{"indent":1,"level":2},"type":"heading"}])"));
    // The bullet is quoted by its flag and the paragraph by its kind, and both must land in the
    // same blockquote.
    EXPECT_EQ(build({{Block::ul, 0, true, "", {}}, {Block::quote, 0, false, "", {}}}),
              QStringLiteral(R"([{"content":[{"content":[{"content":[{"type":"paragraph"}],"type":"listItem"}],"type":"bulletList"},{"type":"paragraph"}],"type":"blockquote"}])"));
    // Same kind and same depth, but only the second line is quoted, so they cannot share a list.
    EXPECT_EQ(build({{Block::ul, 0, false, "", {}}, {Block::ul, 0, true, "", {}}}),
              QStringLiteral(R"([{"content":[{"content":[{"type":"paragraph"}],"type":"listItem"}],"type":"bulletList"},{"content":[{"content":[{"content":[{"type":"paragraph"}],"type":"listItem"}],"type":"bulletList"}],"type":"blockquote"}])"));
    EXPECT_EQ(build({{Block::code, 0, false, "", {}}}), QStringLiteral(R"([{"type":"codeBlock"}])"));
    // The reader's change for code is turned back here: U+2028 is written as a line break again.
    EXPECT_EQ(build({{Block::code, 0, false, "x\u2028y", {}}}),
              QStringLiteral(R"([{"content":[{"text":"x\ny","type":"text"}],"type":"codeBlock"}])"));
    // Hostile depths: negative counts as 0, huge ones nest without running away.
    EXPECT_EQ(build({{Block::p, -4, false, "", {}}}), QStringLiteral(R"([{"type":"paragraph"}])"));
}

TEST_F(PageDocumentTest, WriterKeepsTablesAndPictures)
{
    const char* json = R"({"type":"doc","content":[{"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"c"}]}]}]}]},
        {"type":"image","attrs":{"src":"data:x"}}]})";
    AttributedText text = read(json);
    // The writer is expected to repeat this stored text exactly. The comma after it shows that
    // another block follows.
    const QString kept = stringAttribute(text.attributes(0), PageKey::raw).value();
    EXPECT_TRUE(PageDocument::json(text, items).startsWith(QStringLiteral(R"({"content":[)") + kept + u','));

    // A table edited in its grid is written from the live table.
    auto table = attachmentOf<PageBlockAttachment>(text.attributes(0), PageKey::attachment);
    ASSERT_TRUE(table);
    PageTable* live = table->table();
    ASSERT_TRUE(live);
    // The raw text on the line still says "c" after this, so the "d" in the output can only come
    // from the live table. Row and column count from 0, and a cell takes an array of blocks, not
    // bare text.
    live->setCell(0, 0, QJsonArray{object(R"({"type":"paragraph","content":[{"type":"text","text":"d"}]})")}, false);
    EXPECT_TRUE(PageDocument::json(text, items).startsWith(QStringLiteral(
        R"({"content":[{"type":"table","content":[{"content":[{"content":[{"content":[{"text":"d","type":"text"}],"type":"paragraph"}],"type":"tableCell"}],"type":"tableRow"}]},)")));

    // A picture whose attachment character was deleted keeps only its leftover text.
    AttributedText orphan;
    // The raw attribute alone is not enough to bring the picture back; without its attachment
    // character the line is written as a normal paragraph.
    Attributes raw = para(Block::raw);
    raw.insert(PageKey::raw, QStringLiteral(R"({"attrs":{"src":"x"},"type":"image"})"));
    orphan.append(QStringLiteral("left\n"), raw);
    EXPECT_EQ(contentOf(orphan, items), QStringLiteral(R"([{"content":[{"text":"left","type":"text"}],"type":"paragraph"}])"));

    // "x", a picture, "y" in one paragraph: three blocks.
    AttributedText mixed;
    mixed.append(QStringLiteral("x"), para(Block::p));
    Attributes picture = para(Block::p);
    // The picture sits in the middle of a paragraph whose attributes say plain text. The writer
    // has to end the paragraph before it and begin a new one after it, because a picture is a
    // block of its own in the document.
    picture.insert(PageKey::attachment, std::static_pointer_cast<TextAttachment>(
                                            PageBlockAttachment::make(object(R"({"type":"image","attrs":{"src":"s"}})"))));
    mixed.append(QStringLiteral("\uFFFC"), picture);
    mixed.append(QStringLiteral("y\n"), para(Block::p));
    EXPECT_EQ(contentOf(mixed, items),
              QStringLiteral(R"([{"content":[{"text":"x","type":"text"}],"type":"paragraph"},{"attrs":{"src":"s"},"type":"image"},{"content":[{"text":"y","type":"text"}],"type":"paragraph"}])"));
}

TEST(PageDocumentKept, RestoreReplacesOnlyWellFormedPlaceholders)
{
    PageDocument::Kept kept;
    // add() keeps the text aside and hands out an object with one key, the marker, whose value is
    // the index of the kept text. The first one gets 0.
    const QJsonObject placeholder = kept.add(QStringLiteral(R"({"k":1})"));
    EXPECT_EQ(placeholder.value(PageDocument::Kept::marker()).toInt(), 0);
    EXPECT_TRUE(PageDocument::Kept::marker().startsWith(QStringLiteral("corbelia.kept.")));
    // The text built from this has four tries in a row: index 0, index 5 where only one text is
    // kept, a number followed by a stray x, and one cut off right after the colon. The first alone
    // is replaced; the others stay as they are, and the cut-off one must not be read past its end.
    const QString m = PageDocument::Kept::marker();
    const QString text = QStringLiteral("[{\"") + m + QStringLiteral("\":0},{\"") + m + QStringLiteral("\":5},{\"") + m +
                         QStringLiteral("\":0x},{\"") + m + QStringLiteral("\":");
    EXPECT_EQ(kept.restore(text), QStringLiteral("[{\"k\":1},{\"") + m + QStringLiteral("\":5},{\"") + m +
                                      QStringLiteral("\":0x},{\"") + m + QStringLiteral("\":"));
    // With nothing kept, even index 0 points to no text and stays.
    EXPECT_EQ(PageDocument::Kept().restore(text), text);
}

TEST(PageDocumentText, PlainTextOfNodes)
{
    EXPECT_EQ(PageDocument::text(object(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]},{"type":"paragraph","content":[{"type":"text","text":"b"}]}]})")),
              QStringLiteral("a\nb"));
    // Cells are parted by tabs, so blocks inside one cell are joined with a space and not with the
    // line break used between the blocks of a document.
    EXPECT_EQ(PageDocument::text(object(R"({"type":"tableRow","content":[{"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"x"}]},{"type":"paragraph","content":[{"type":"text","text":"y"}]}]},{"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"z"}]}]}]})")),
              QStringLiteral("x y\tz"));
    // A mention adds nothing here, unlike in excerptLines, where it shows its label or "item".
    EXPECT_EQ(PageDocument::text(object(R"({"type":"paragraph","content":[{"type":"text","text":"a"},{"type":"mention","attrs":{"label":"m"}},{"type":"text","text":"b"}]})")),
              QStringLiteral("ab"));
    // A node's own text wins, and its content is not looked at.
    EXPECT_EQ(PageDocument::text(object(R"({"text":"own","content":[{"text":"no"}]})")), QStringLiteral("own"));
}

TEST(PageDocumentMerge, DisjointOverlappingAndIdenticalChanges)
{
    const QJsonArray base = array(R"([{"n":1},{"n":2},{"n":3},{"n":4}])");
    // Mine changes index 1 only, while theirs changes index 3 and adds an element after it. The
    // two ranges do not touch, so both changes fit into one result, whichever side is named first.
    const QJsonArray mine = array(R"([{"n":1},{"n":"2m"},{"n":3},{"n":4}])");
    const QJsonArray theirs = array(R"([{"n":1},{"n":2},{"n":3},{"n":"4t"},{"n":5}])");
    EXPECT_EQ(written(PageDocument::merge(base, mine, theirs).value()), QStringLiteral(R"([{"n":1},{"n":"2m"},{"n":3},{"n":"4t"},{"n":5}])"));
    EXPECT_EQ(written(PageDocument::merge(base, theirs, mine).value()), QStringLiteral(R"([{"n":1},{"n":"2m"},{"n":3},{"n":"4t"},{"n":5}])"));
    // Mine grew before theirs' change.
    const QJsonArray grown = array(R"([{"n":0},{"n":0.5},{"n":1},{"n":2},{"n":3},{"n":4}])");
    // Two elements added at the front push the later change from index 3 to 5, so the merge has to
    // find the place of their change from the base and not from its index in mine.
    EXPECT_EQ(written(PageDocument::merge(base, grown, theirs).value()),
              QStringLiteral(R"([{"n":0},{"n":0.5},{"n":1},{"n":2},{"n":3},{"n":"4t"},{"n":5}])"));
    const QJsonArray other = array(R"([{"n":1},{"n":"2x"},{"n":3},{"n":4}])");
    // Both sides changed index 1 to different values, and no result is given rather than one side
    // being picked. The same change made on both sides, checked next, is no conflict.
    EXPECT_FALSE(PageDocument::merge(base, mine, other).has_value());
    EXPECT_EQ(written(PageDocument::merge(base, mine, mine).value()), written(mine));
    EXPECT_EQ(written(PageDocument::merge(base, base, theirs).value()), written(theirs));
    EXPECT_EQ(written(PageDocument::merge(base, mine, base).value()), written(mine));
    // The shared beginning already takes both elements of the first array, so its last 2 must not
    // be counted again as a shared ending. Otherwise aEnd would drop to 1, below the prefix of 2.
    // As it is, the range in the first array is empty at 2, and the second array has one new
    // element from 2 to 3.
    const PageDocument::Difference d = PageDocument::difference(array(R"([1,2])"), array(R"([1,2,2])"));
    EXPECT_EQ(d.prefix, 2);
    EXPECT_EQ(d.aEnd, 2);
    EXPECT_EQ(d.bEnd, 3);
}

TEST(PageDocumentExcerpt, LinesFromJSON)
{
    const auto lines = [](const char* content) {
        return PageDocument::excerptLines(QString::fromUtf8(QByteArray(R"({"type":"doc","content":)") + content + "}"), 14);
    };
    // An empty document still gives one empty line, while text that does not parse gives none, so
    // a caller can tell the two apart.
    EXPECT_EQ(lines("[]"), (QList<ExcerptLine>{{Block::p, QString()}}));
    EXPECT_TRUE(PageDocument::excerptLines(QStringLiteral("{nope"), 14).isEmpty());
    // An item without content still counts as a line, and the empty paragraph that a page gets
    // after a list shows up here too.
    EXPECT_EQ(lines(R"([{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]},{"type":"listItem"}]}])"),
              (QList<ExcerptLine>{{Block::ul, QStringLiteral("a")}, {Block::ul, QString()}, {Block::p, QString()}}));
    QByteArray many = "[";
    for (int i = 0; i < 20; ++i) many += QByteArray(i ? "," : "") + R"({"type":"paragraph"})";
    EXPECT_EQ(lines((many + "]").constData()).size(), 14);
    // Headings are held to the same range of levels as in the reader. In the paragraph the hard
    // break becomes a space and the mention without a label shows as "item", placed straight after
    // the "b".
    EXPECT_EQ(lines(R"([{"type":"heading","attrs":{"level":9}},{"type":"heading","attrs":{"level":0}},{"type":"paragraph","content":[{"type":"text","text":"a"},{"type":"hardBreak"},{"type":"text","text":"b"},{"type":"mention"}]}])"),
              (QList<ExcerptLine>{{Block::h6, QString()}, {Block::h1, QString()}, {Block::p, QStringLiteral("a bitem")}}));
    // An inner list in front of the item's own paragraph comes out first, and the item's line
    // follows with its own mark, in the order of the document.
    EXPECT_EQ(lines(R"([{"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":true}},{"type":"taskItem","content":[{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"n"}]}]}]},{"type":"paragraph","content":[{"type":"text","text":"t"}]}]}]}])"),
              (QList<ExcerptLine>{{Block::done, QString()}, {Block::ul, QStringLiteral("n")}, {Block::todo, QStringLiteral("t")}, {Block::p, QString()}}));
    // A table takes a single line whatever its size, with the cells of all rows joined by spaces,
    // and a block of unknown type shows its name in brackets.
    EXPECT_EQ(lines(R"([{"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]},{"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]},{"type":"tableRow","content":[{"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"c"}]}]}]}]},{"type":"gizmo"}])"),
              (QList<ExcerptLine>{{Block::raw, QStringLiteral("a b c")}, {Block::raw, QStringLiteral("[gizmo]")}, {Block::p, QString()}}));
    // A card never gets more of a paragraph than it can show.
    const QString huge = QString(3 * PageDocument::excerptLineLength, u'w');
    const QByteArray paragraph = (R"([{"type":"paragraph","content":[{"type":"text","text":")" + huge + R"("}]}])").toUtf8();
    const QList<ExcerptLine> cut = lines(paragraph.constData());
    ASSERT_FALSE(cut.isEmpty());
    EXPECT_EQ(cut.first().text, huge.left(PageDocument::excerptLineLength));
    const QJsonObject deep = object(R"({"type":"paragraph","attrs":{"indent":9}})");
    std::vector<PageDocument::ExcerptDraft> drafts;
    // The indent of 9 is held to 6 here as well, so excerpts and pages agree on the depth.
    PageDocument::excerpt(deep, 0, false, drafts, 14);
    EXPECT_EQ(drafts.at(0).depth, 6);
}

TEST_F(PageDocumentTest, LinesAndPlainTextFromRichText)
{
    AttributedText text;
    text.append(QStringLiteral("see "), para(Block::p));
    Attributes chip = para(Block::p);
    chip.insert(PageKey::mention, QStringLiteral("F1"));
    chip.insert(PageKey::mentionLabel, QStringLiteral("Plans"));
    chip.insert(PageKey::attachment, std::static_pointer_cast<TextAttachment>(MentionAttachment::make(QStringLiteral("F1"), QStringLiteral("Plans"), items, false, false)));
    text.append(QStringLiteral("\uFFFC"), chip);
    text.append(QStringLiteral(" now\n"), para(Block::p));
    // Still a mention by its attributes, but in a code line. There the excerpt leaves the
    // placeholder character as it is, while the plain text puts in the label "Plans" for both
    // chips.
    Attributes codeChip = chip;
    codeChip.insert(PageKey::block, QStringLiteral("code"));
    text.append(QStringLiteral("\uFFFC"), codeChip);
    text.append(QStringLiteral("\n"), para(Block::code));
    const auto [lines, plain] = PageDocument::excerptAndText(text, 14);
    EXPECT_EQ(lines, (QList<ExcerptLine>{{Block::p, QStringLiteral("see Plans now")}, {Block::code, QStringLiteral("\uFFFC")}, {Block::p, QString()}}));
    // The plain text holds only what is in the document, so it lacks the empty closing line that
    // the excerpt shows after a code block.
    EXPECT_EQ(plain, QStringLiteral("see Plans now\nPlans\n"));
}

TEST(PageDocumentHostile, TruncatedNestedAndMistypedDocumentsReadAsEmpty)
{
    const PageStyle::Look plain;
    QByteArray deep;
    // These objects are opened and not closed again, so this input is both far too deep and cut
    // short.
    for (int i = 0; i < 5000; ++i) deep += R"({"type":"blockquote","content":[)";
    const QList<QByteArray> inputs = {
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"te)", "", "null", "[1,2]", "\"doc\"",
        R"({"type":"doc","content":{"a":1}})", R"({"type":5,"content":[{"type":[],"attrs":"x","content":7,"marks":3}]})",
        deep};
    for (const QByteArray& input : inputs) {
        const AttributedText text = PageDocument::prepare(QString::fromUtf8(input), plain, ItemLookup::none());
        // Input that cannot be read must still give a page with a line in it, and that page must
        // be writable. Of the excerpt call below only its return matters, so its result is
        // dropped.
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(PageDocument::json(text, ItemLookup::none()).isEmpty());
        PageDocument::excerptLines(QString::fromUtf8(input), 14);
    }
    // Nesting the JSON reader accepts still reads and writes back.
    QByteArray nested = R"({"type":"doc","content":[)";
    // Each quote adds an object and an array, so 200 quotes make some 400 levels of JSON, all
    // closed again below. Reader and writer have to follow them down to the paragraph and back.
    for (int i = 0; i < 200; ++i) nested += R"({"type":"blockquote","content":[)";
    nested += R"({"type":"paragraph","content":[{"type":"text","text":"deep"}]})";
    for (int i = 0; i < 200; ++i) nested += "]}";
    nested += "]}";
    const AttributedText text = PageDocument::attributedText(PageJSON::parseObject(nested).value(), plain, true, false);
    EXPECT_TRUE(text.string().startsWith(QStringLiteral("deep\n")));
    EXPECT_TRUE(PageDocument::json(text, ItemLookup::none()).contains(QStringLiteral("blockquote")));
}

TEST(PageTroubleTest, PagesThatDoNotReadOrHoldTooMuchAreTold)
{
    const QString words = QStringLiteral(R"({"type":"text","text":"words"})");
    auto doc = [](const QString& content) { return QStringLiteral(R"({"type":"doc","content":[)") + content + "]}"; };
    auto para = [](const QString& inner) { return QStringLiteral(R"({"type":"paragraph","content":[)") + inner + "]}"; };
    auto text = [](qsizetype length) {
        return QStringLiteral(R"({"type":"text","text":")") + QString(length, u'x') + QStringLiteral("\"}");
    };
    // Lists nested `levels` deep around one paragraph.
    auto nested = [&](int levels) {
        // Each level adds a list directly inside the list above it, and the closing part is
        // repeated just as often, so the JSON is well formed at any depth. The depth alone can
        // then be the trouble.
        return doc(QStringLiteral(R"({"type":"bulletList","content":[)").repeated(levels) + para(words) +
                   QStringLiteral("]}").repeated(levels));
    };
    struct Case {
        const char* name;
        QString json;
        PageTrouble trouble;
    };
    // A page with nothing stored is no trouble. The bound on a paragraph holds for the sum of its
    // text nodes: with an even limit of 2k the two nodes have k and k + 1 characters, each within
    // the bound but 2k + 1 together. In the last case the text alone is as long as storedLimit,
    // and the JSON around it takes the whole past it.
    const Case cases[] = {
        {"a sound page", doc(para(words) + "," + para(words)), PageTrouble::none},
        {"no stored text", QString(), PageTrouble::none},
        {"an empty document", QStringLiteral("{}"), PageTrouble::none},
        {"lists as deep as people nest them", nested(30), PageTrouble::none},
        {"a paragraph at the bound", doc(para(text(PageTroubles::paragraphLimit))), PageTrouble::none},
        {"broken JSON", QStringLiteral(R"({"type":"doc","content":[)"), PageTrouble::unreadable},
        {"not an object", QStringLiteral("[1,2]"), PageTrouble::unreadable},
        {"content that is no list", QStringLiteral(R"({"type":"doc","content":"words"})"), PageTrouble::unreadable},
        {"a block that is no object", doc(QStringLiteral("7")), PageTrouble::unreadable},
        {"text that is no string", doc(para(QStringLiteral(R"({"type":"text","text":[1]})"))), PageTrouble::unreadable},
        {"nested past the bound", nested(PageTroubles::depthLimit + 1), PageTrouble::unreadable},
        {"nested past what JSON reads", nested(100'000), PageTrouble::unreadable},
        {"one paragraph past the bound", doc(para(text(PageTroubles::paragraphLimit / 2) + "," +
                                                 text(PageTroubles::paragraphLimit / 2 + 1))),
         PageTrouble::tooLarge},
        {"a stored text past the bound", doc(para(text(PageTroubles::storedLimit))), PageTrouble::tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PageTroubles::check(c.json), c.trouble);
        // The page as prepared has to come to the same verdict as the check alone, so the two
        // cannot disagree about which pages open. Keeping the stored text unchanged means that a
        // page that cannot be shown loses nothing.
        const PagePrepared prepared = PagePrepared::fromJSON(c.json);
        EXPECT_EQ(prepared.trouble, c.trouble);
        EXPECT_EQ(prepared.json, c.json) << "the stored text is kept as it is";
        if (c.trouble != PageTrouble::none) {
            EXPECT_TRUE(prepared.text.isEmpty()) << "nothing is laid out";
        }
        // Every trouble has a sentence to show, and a page without trouble has none.
        EXPECT_EQ(PageTroubles::sentence(c.trouble).isEmpty(), c.trouble == PageTrouble::none);
    }
}
