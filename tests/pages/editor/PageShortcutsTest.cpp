// Markdown habits typed into a page: block shortcuts at a line's start,
// inline marks, typed links, depth clamping and code indentation.

#include "pages/PageInteriorSupport.h"
#include "pages/editor/PageTypedShortcuts.h"

#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

TEST(PageShortcuts, LineStartsTurnIntoBlocks) {
    struct Case {
        const char* typed;
        Block kind;
        // Empty means the paragraph carries no list start at all. "1. " expects that, while "3. "
        // must store 3.
        std::optional<qint64> start;
        QString language;
        QString left; // the text the line keeps
    };
    // The rows that stay text mark the limits: an upper-case X in the brackets, a "#" with no
    // space after it, a ten-digit number, and a marker that follows another character.
    const std::vector<Case> cases{
        {"# ", Block::h1, {}, {}, {}},          {"## ", Block::h2, {}, {}, {}},
        {"### ", Block::h3, {}, {}, {}},        {"- ", Block::ul, {}, {}, {}},
        {"* ", Block::ul, {}, {}, {}},          {"+ ", Block::ul, {}, {}, {}},
        {"[] ", Block::todo, {}, {}, {}},       {"[ ] ", Block::todo, {}, {}, {}},
        {"[x] ", Block::done, {}, {}, {}},      {"> ", Block::quote, {}, {}, {}},
        {"3. ", Block::ol, 3, {}, {}},          {"1. ", Block::ol, {}, {}, {}},
        {"```js ", Block::code, {}, "js", {}},  {"``` ", Block::code, {}, {}, {}},
        // Not shortcuts: the typed characters stay as text.
        {"[X] ", Block::p, {}, {}, "[X] "},     {"#", Block::p, {}, {}, "#"},
        {"1234567890. ", Block::p, {}, {}, "1234567890. "},
        {"a# ", Block::p, {}, {}, "a# "},
    };
    for (const Case& c : cases) {
        TypedPage page;
        page.type(QString::fromUtf8(c.typed));
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(page.kind(0), c.kind);
        // An empty QString equals a null one, so the rows with {} here check that the typed marker
        // is gone from the line.
        EXPECT_EQ(page.text(0), c.left);
        const QVariant start = page.page.paragraphKey(0, PageKey::listStart);
        // The validity check keeps a missing key apart from a number: toLongLong() on an invalid
        // QVariant gives 0, which would pass for a stored start.
        EXPECT_EQ(start.isValid() ? std::optional<qint64>(start.toLongLong()) : std::nullopt, c.start);
        EXPECT_EQ(page.page.paragraphKey(0, PageKey::codeLanguage).toString(), c.language);
    }
}

TEST(PageShortcuts, ShortcutsKeepToTheirPlaces) {
    // Inside a code block nothing happens.
    TypedPage code(pageOf({R"({"type":"codeBlock","content":[{"type":"text","text":"x"}]})"}));
    code.page.caret(1);
    code.type(QStringLiteral("# "));
    EXPECT_EQ(code.kind(0), Block::code);
    EXPECT_EQ(code.text(0), QStringLiteral("x# "));

    // Notes take lists, to-dos and quotes, never headings or dividers.
    TypedPage notes(PageDocument::emptyDocumentJSON(), true);
    // The same two characters make a heading in the default page of the test above.
    notes.type(QStringLiteral("# "));
    EXPECT_EQ(notes.kind(0), Block::p);
    EXPECT_EQ(notes.text(0), QStringLiteral("# "));
    TypedPage notesList(PageDocument::emptyDocumentJSON(), true);
    // The marker "- " is used up by the shortcut, so only the x typed after it lands in the item.
    notesList.type(QStringLiteral("- x"));
    EXPECT_EQ(notesList.kind(0), Block::ul);
    EXPECT_EQ(notesList.text(0), QStringLiteral("x"));
}

TEST(PageShortcuts, DividersAndTheBackspaceThatTakesAShortcutBack) {
    TypedPage page;
    // The third dash is enough; unlike the markers in the first test, no space has to follow.
    page.type(QStringLiteral("---"));
    ASSERT_EQ(page.page.doc()->blockCount(), 2);
    EXPECT_EQ(page.kind(0), Block::hr);
    EXPECT_EQ(page.kind(1), Block::p);
    EXPECT_EQ(page.caret(), 1);

    // Typed before text already on the line: the divider goes above it.
    TypedPage above(pageOf({para(QStringLiteral("words"))}));
    above.page.caret(0);
    above.type(QStringLiteral("---"));
    // Two blocks, not three: the paragraph that was there serves as the one below the divider, so
    // no empty one is added.
    ASSERT_EQ(above.page.doc()->blockCount(), 2);
    EXPECT_EQ(above.kind(0), Block::hr);
    EXPECT_EQ(above.text(1), QStringLiteral("words"));

    // Backspace right after a shortcut brings the typed text back.
    TypedPage bullet;
    bullet.type(QStringLiteral("- "));
    // Without a bullet at this point, the Backspace below would prove nothing about taking a
    // shortcut back.
    ASSERT_EQ(bullet.kind(0), Block::ul);
    bullet.key(Qt::Key_Backspace);
    EXPECT_EQ(bullet.kind(0), Block::p);
    EXPECT_EQ(bullet.text(0), QStringLiteral("- "));
    // After another edit in between it no longer does.
    TypedPage later;
    // The a is the edit in between. Two Backspaces then remove the letter and the bullet, ending
    // in an empty paragraph, and "- " does not come back.
    later.type(QStringLiteral("- a"));
    later.key(Qt::Key_Backspace);
    later.key(Qt::Key_Backspace);
    EXPECT_EQ(later.kind(0), Block::p);
    EXPECT_EQ(later.text(0), QString());
}

TEST(PageShortcuts, ClosingDelimitersMarkTheWord) {
    TypedPage bold;
    // Eight characters are typed and four stay: the asterisks go, leaving a at index 0 and the
    // bold word at 1 to 3. The opening pair also works in the middle of a word.
    bold.type(QStringLiteral("a**big**"));
    EXPECT_EQ(bold.text(0), QStringLiteral("abig"));
    const AttributedText t = bold.view()->pageText();
    EXPECT_FALSE(isTrue(t.attributes(0), PageKey::bold));
    EXPECT_TRUE(isTrue(t.attributes(1), PageKey::bold));
    // Typing goes on unmarked.
    bold.type(QStringLiteral("x"));
    // Index 4 is the new x. The text is fetched again because t was taken before it was typed.
    EXPECT_FALSE(isTrue(bold.view()->pageText().attributes(4), PageKey::bold));

    TypedPage snake;
    // The part "_case_" looks like a delimited word, but underscores inside a word must stay as
    // typed.
    snake.type(QStringLiteral("snake_case_name"));
    EXPECT_EQ(snake.text(0), QStringLiteral("snake_case_name"));

    TypedPage code;
    code.type(QStringLiteral("`x`"));
    EXPECT_EQ(code.text(0), QStringLiteral("x"));
    // PageKey::code is the mark on characters, separate from the block kind Block::code.
    EXPECT_TRUE(isTrue(code.view()->pageText().attributes(0), PageKey::code));

    TypedPage alone;
    // An opening and a closing pair with nothing between them have no word to mark, so all four
    // asterisks stay.
    alone.type(QStringLiteral("****"));
    EXPECT_EQ(alone.text(0), QStringLiteral("****"));
}

TEST(PageShortcuts, TypedAddressesBecomeLinks) {
    struct Case {
        const char* typed;
        int at;           // where the link starts
        const char* href; // none: no link
    };
    const std::vector<Case> cases{
        {"see example.com ", 4, "http://example.com"},
        {"(example.org) ", 1, "http://example.org"},
        {"https://a.io/x?y=1, ", 0, "https://a.io/x?y=1"},
        {"me@mail.example.net ", 0, "mailto:me@mail.example.net"},
        {"ftp://files.example.com ", 0, nullptr},
        {"a.b ", 0, nullptr},
        {"1.50 ", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TypedPage page;
        page.type(QString::fromUtf8(c.typed));
        const AttributedText t = page.view()->pageText();
        const Attributes a = t.attributes(c.at);
        if (!c.href) {
            EXPECT_FALSE(a.contains(PageKey::link));
            // Rows without a link stop here, since the checks below need both link keys and a
            // non-null href.
            continue;
        }
        ASSERT_TRUE(a.contains(PageKey::link));
        EXPECT_EQ(std::get<QString>(a.value(PageKey::link)), QString::fromUtf8(c.href));
        ASSERT_TRUE(a.contains(PageKey::linkAttrs));
        // The address is held twice, as a plain string and inside the attribute object, and the
        // two must agree.
        EXPECT_EQ(std::get<QJsonObject>(a.value(PageKey::linkAttrs)).value(QStringLiteral("href")).toString(),
                  QString::fromUtf8(c.href));
        // The text typed after it is no link.
        EXPECT_FALSE(t.attributes(t.length() - 2).contains(PageKey::link));
    }
}

TEST(PageShortcuts, DepthsHangUnderWhatComesBefore) {
    const QString bullet = QStringLiteral(
        R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"%1"}]}]}]})");
    TypedPage page(pageOf({R"({"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"H"}]})",
                           bullet.arg("a"), bullet.arg("b"), para(QStringLiteral("c"))}));
    // Deep items directly under a heading, as a paste could leave them.
    QTextCursor c(page.page.doc());
    // Pairs of paragraph number and depth: a gets 3 and b gets 4, while the heading is paragraph
    // 0.
    for (const auto& [n, d] : {std::pair{1, 3}, std::pair{2, 4}}) {
        c.setPosition(page.page.paragraph(n).position());
        // setBlockFormat() replaces the whole format, so the depth is added to a copy of the
        // current one to keep the paragraph's other properties.
        QTextBlockFormat f = c.blockFormat();
        f.setProperty(PageTextBridge::property(PageKey::depth), qlonglong(d));
        c.setBlockFormat(f);
    }
    // The call takes a document position, not a paragraph number, and its effect reaches past that
    // paragraph to the ones after it.
    page.view()->typed().clampDepths(page.page.paragraph(1).position());
    // Nothing can nest under a heading, so a drops from 3 to 0. The item b was one deeper and may
    // stay so, which takes it from 4 to 1.
    EXPECT_EQ(page.depth(1), 0);
    EXPECT_EQ(page.depth(2), 1) << "the child moved up with its item";
    EXPECT_EQ(page.depth(3), 0);
}

TEST(PageShortcuts, TabIndentsCodeLines) {
    // The newline in the JSON becomes a line separator within one block, so both code lines are
    // read as text(0).
    const QString lines = QStringLiteral("a") + lineSeparator + QStringLiteral("b");
    TypedPage page(pageOf({QStringLiteral(R"({"type":"codeBlock","content":[{"type":"text","text":"a\nb"}]})")}));
    ASSERT_EQ(page.text(0), lines);
    // The selection spans a, the separator and b. Tab must indent both lines rather than replace
    // them, and Shift-Tab below relies on the selection still covering both.
    page.page.caret(3, 0);
    page.key(Qt::Key_Tab);
    EXPECT_EQ(page.text(0), QStringLiteral("\ta") + lineSeparator + QStringLiteral("\tb"));
    page.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(page.text(0), lines);

    // Shift-Tab on a line that starts with two spaces takes both.
    TypedPage spaces(pageOf({QStringLiteral(R"({"type":"codeBlock","content":[{"type":"text","text":"  x"}]})")}));
    spaces.page.caret(3);
    spaces.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(spaces.text(0), QStringLiteral("x"));
    // The caret moves back with its text: 3 less the two removed spaces.
    EXPECT_EQ(spaces.caret(), 1);
}

TEST(PageCaret, UpOnTheFirstLineAndLeftAtTheStartLeaveForTheTitle) {
    TypedPage page(pageOf({para(QStringLiteral("first")), para(QStringLiteral("second"))}));
    // The count is never reset, so each check below includes the exits before it.
    int exits = 0;
    page.view()->onExitTop = [&] { ++exits; };
    page.page.caret(page.page.paragraph(1).position() + 2);
    page.key(Qt::Key_Up);
    EXPECT_EQ(exits, 0) << "an ordinary move from the second line";
    // The caret is in the middle of the first line: Up leaves from there, not just from position
    // 0.
    page.page.caret(3);
    page.key(Qt::Key_Up);
    EXPECT_EQ(exits, 1);
    page.page.caret(0);
    page.key(Qt::Key_Left);
    EXPECT_EQ(exits, 2);
    // Without a title above, both are ordinary moves.
    page.view()->onExitTop = nullptr;
    page.page.caret(3);
    page.key(Qt::Key_Up);
    // Still 2: the removed callback is not called again.
    EXPECT_EQ(exits, 2);
}

} // namespace
} // namespace corbelia::test
