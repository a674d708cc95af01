// Page rich text through the editor's text storage and back.

#include "pages/PageEditorSupport.h"

#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// Compares the text before load() with the one text() returns, not with the JSON literals, so
// anything attributedText changes on the way in is not mistaken for a loss in the text document.
TEST(PageTextBridge, EveryBlockKindRoundTrips) {
    const QString json = pageOf({
        QStringLiteral(R"({"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Plan"}]})"),
        QStringLiteral(
            R"({"type":"paragraph","content":[{"type":"text","text":"bold","marks":[{"type":"bold"}]},{"type":"text","text":" and "},{"type":"text","text":"code","marks":[{"type":"code"}]},{"type":"text","text":" "},{"type":"text","text":"here","marks":[{"type":"link","attrs":{"href":"https://example.com","target":"_blank","rel":"noopener noreferrer nofollow","class":null}}]}]})"),
        QStringLiteral(
            R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"one"}]},{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"nested"}]}]}]}]}]})"),
        QStringLiteral(
            R"({"type":"orderedList","attrs":{"start":4},"content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"four"}]}]}]})"),
        QStringLiteral(
            R"({"type":"codeBlock","attrs":{"language":"js"},"content":[{"type":"text","text":"a\nb"}]})"),
        QStringLiteral(R"({"type":"horizontalRule"})"),
        QStringLiteral(
            R"({"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"cell"}]}]}]}]})"),
        QStringLiteral(
            R"({"type":"paragraph","content":[{"type":"text","text":"see "},{"type":"mention","attrs":{"id":"n1","label":"Notes"}}]})"),
        QStringLiteral(R"({"type":"paragraph"})"),
    });
    const AttributedText text = PageDocument::attributedText(json, PageStyle::Look{});
    QTextDocument document;
    PageTextBridge::load(document, text);
    const AttributedText back = PageTextBridge::text(document);
    // Equal strings prove only that characters and paragraph breaks survive. The JSON comparison
    // that follows covers what a string can't show, such as block kinds, marks, the list start of
    // 4 and the mention's id.
    EXPECT_EQ(back.string(), text.string());
    EXPECT_EQ(PageDocument::json(back, ItemLookup::none()), PageDocument::json(text, ItemLookup::none()));
    // QTextDocument counts the separator that ends its last block, which here pairs with the line
    // feed that closes the text. The total agrees only if special blocks and the mention take as
    // many positions in the document as in the text.
    EXPECT_EQ(document.characterCount(), text.length());
}

TEST(PageTextBridge, InsertingKeepsParagraphKeysWhereTheTextWouldKeepThem) {
    QTextDocument document;
    PageTextBridge::load(
        document,
        PageDocument::attributedText(
            pageOf({QStringLiteral(
                R"({"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"ab"}]})")}),
            PageStyle::Look{}));
    // Two plain paragraphs into the middle of the heading: the heading keeps
    // its first half, the second pasted paragraph takes the rest.
    AttributedText pasted(QStringLiteral("x\ny"),
                          {{PageKey::block, QStringLiteral("p")}, {PageKey::depth, qint64(0)}});
    QTextCursor c(&document);
    // Position 1 lies between a and b. The x therefore joins a in the heading, the line feed ends
    // that paragraph, and y is put in front of b.
    c.setPosition(1);
    PageTextBridge::insert(c, pasted);
    const AttributedText back = PageTextBridge::text(document);
    EXPECT_EQ(back.string(), QStringLiteral("ax\nyb\n"));
    EXPECT_EQ(stringAttribute(back.attributes(0), PageKey::block), QStringLiteral("h1"));
    // In the expected string offset 3 is y, the first character of the second paragraph. Had the
    // split copied the heading's keys, this would read h1.
    EXPECT_EQ(stringAttribute(back.attributes(3), PageKey::block), QStringLiteral("p"));
}

} // namespace
} // namespace corbelia::test
