// Colouring of code paragraphs: the spans each language gives, and the
// display formats that never enter the text.

#include "pages/PageEditorSupport.h"
#include "pages/editor/CodeColours.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

using Span = CodeColours::Span;

// A span by its text and the name of its palette colour.
struct Coloured {
    // The piece of text itself, not its position, so two equal words in one paragraph can be told
    // apart only by their order in the list.
    QString text;
    QString colour;
    // Lets EXPECT_EQ compare whole vectors of spans.
    bool operator==(const Coloured&) const = default;
};

// The palette must be the one the spans were made with. Roles are tried in order, so if two shared
// a colour the first would be named; a colour outside the five comes back as its hex name, which
// shows up in the failure message.
QString colourName(const QColor& c, const PageStyle::Palette& p) {
    if (c == p.kw) return QStringLiteral("kw");
    if (c == p.str) return QStringLiteral("str");
    if (c == p.com) return QStringLiteral("com");
    if (c == p.num) return QStringLiteral("num");
    if (c == p.fn) return QStringLiteral("fn");
    return c.name();
}

std::vector<Coloured> coloured(const QString& text, const QString& language,
                               const PageStyle::Palette& palette = PageStyle::standardPalette()) {
    std::vector<Coloured> out;
    // The spans keep the order in which they are returned, so the expected lists below state order
    // as well as content.
    for (const Span& s : CodeColours::spans(text, language, palette))
        out.push_back({text.mid(s.location, s.length), colourName(s.colour, palette)});
    return out;
}

// The test library finds this through the argument's namespace and prints a failed list as
// "SELECT:kw" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Coloured& c) {
    return os << c.text.toStdString() << ':' << c.colour.toStdString();
}

TEST(CodeColours, SpansByLanguage) {
    struct Case {
        const char* language;
        QString text;
        std::vector<Coloured> expected;
    };
    // A comment or string takes everything inside it: the 3 in "-- 3 rows" gets no span of its
    // own, and "//" within quotes starts no comment. A keyword wins over a call, so "print" before
    // a bracket is a keyword in Python and a function in "ts". The shebang line, "12px" and "//"
    // in CSS stay uncoloured.
    const std::vector<Case> cases{
        {"sql", QStringLiteral("SELECT * FROM t"), {{"SELECT", "kw"}, {"FROM", "kw"}}},
        {"sql", QStringLiteral("select count(id) -- 3 rows"), {{"select", "kw"}, {"count", "kw"}, {"-- 3 rows", "com"}}},
        {"python", QStringLiteral("print(x)"), {{"print", "kw"}}},
        {"python", QStringLiteral("def f(): return 'a' # done 2"),
         {{"def", "kw"}, {"f", "fn"}, {"return", "kw"}, {"'a'", "str"}, {"# done 2", "com"}}},
        {"ts", QStringLiteral("print(x)"), {{"print", "fn"}}},
        {"ts", QStringLiteral("const s = \"a // b\"; // 42"), {{"const", "kw"}, {"\"a // b\"", "str"}, {"// 42", "com"}}},
        {"ts", QStringLiteral("let n = 3.25 + `x\\`y`"), {{"let", "kw"}, {"3.25", "num"}, {"`x\\`y`", "str"}}},
        {"bash", QStringLiteral("#!/bin/bash"), {}},
        {"bash", QStringLiteral("echo \"hi\" # say"), {{"echo", "kw"}, {"\"hi\"", "str"}, {"# say", "com"}}},
        {"css", QStringLiteral("a { margin: auto; } // no"), {{"auto", "kw"}}},
        {"css", QStringLiteral("/* box */ width: 12px"), {{"/* box */", "com"}}},
        // A language the table does not know, or none, reads as "ts".
        {"JS", QStringLiteral("return f(1) // x"), {{"return", "kw"}, {"f", "fn"}, {"1", "num"}, {"// x", "com"}}},
        {"", QStringLiteral("import x from 'y'"), {{"import", "kw"}, {"from", "kw"}, {"'y'", "str"}}},
        {"rust", QStringLiteral("fn main() /* a */"), {{"main", "fn"}, {"/* a */", "com"}}},
        // Each paragraph is coloured on its own: an unclosed block comment is none.
        {"ts", QStringLiteral("/* starts here"), {}},
        // Lines of one paragraph: a line comment ends at its line.
        {"python", QStringLiteral("# one") + QChar(0x2028) + QStringLiteral("True"),
         {{"# one", "com"}, {"True", "kw"}}},
    };
    // Whole lists are compared, so a span too many fails just as a missing one does.
    for (const Case& c : cases)
        EXPECT_EQ(coloured(c.text, QString::fromLatin1(c.language)), c.expected)
            << c.language << ": " << c.text.toStdString();
}

TEST(CodeColours, LanguagesAndPalettes) {
    // Names are matched without case and longer ones reduced to the table's short key; an unknown
    // one falls back to "ts".
    EXPECT_EQ(CodeColours::language(QStringLiteral("TypeScript")), QStringLiteral("ts"));
    EXPECT_EQ(CodeColours::language(QStringLiteral("SQL")), QStringLiteral("sql"));
    EXPECT_EQ(CodeColours::language(QStringLiteral("go")), QStringLiteral("ts"));
    ASSERT_TRUE(CodeColours::pattern(QStringLiteral("css")).has_value());
    // On glass, code takes the glass palette's syntax colours.
    const auto spans = CodeColours::spans(QStringLiteral("select 1"), QStringLiteral("sql"),
                                          PageStyle::palette(PageStyle::Look{.glass = true}));
    // The two spans are the keyword "select" and the number "1", in that order. It asserts because
    // indexing a shorter vector is undefined.
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].colour, QColor(0xBE, 0x9D, 0xF7));
    EXPECT_EQ(spans[1].colour, QColor(0xF6, 0xAB, 0x6B));
}

TEST(CodeColours, DisplayFormatsStayOutOfTheText) {
    EditorFixture page(pageOf({
        QStringLiteral(R"({"type":"codeBlock","attrs":{"language":"sql"},"content":[{"type":"text","text":"select 1"}]})"),
        para(QStringLiteral("after")),
    }));
    // Text, edit signal and generation are recorded before the first apply(), so that anything it
    // writes into the document shows as a difference later.
    const QString before = page.json();
    QSignalSpy edited(page.view.get(), &PageTextView::textEdited);
    const qint64 generation = page.view->generation();
    const QTextBlock code = page.paragraph(0);
    // apply() returns whether it changed the paragraph's formats.
    EXPECT_TRUE(CodeColours::apply(code, PageStyle::standardPalette()));
    // These formats belong to the block's layout, one for "select" and one for "1". They affect
    // drawing only and are no part of the document's own character formats.
    ASSERT_EQ(code.layout()->formats().size(), 2);
    // Applying again to unchanged text changes nothing.
    EXPECT_FALSE(CodeColours::apply(code, PageStyle::standardPalette()));
    page.view->show();
    // Showing, painting and running the event loop come before the checks, so that a change made
    // while drawing or queued for later would have happened by then.
    page.view->grab();
    QApplication::processEvents();
    EXPECT_EQ(page.view->generation(), generation);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(page.json(), before);
    // Character formats set through a cursor would have left an undo step here.
    EXPECT_FALSE(page.doc()->isUndoAvailable());
    // A paragraph that stops being code loses its colours.
    page.view->setBlock(Block::p, std::make_pair(0, 1), false, 0, false);
    // True again, because clearing counts as a change. The colours are still there after
    // setBlock(), so apply() has to run on paragraphs that have stopped being code as well.
    EXPECT_TRUE(CodeColours::apply(page.paragraph(0), PageStyle::standardPalette()));
    EXPECT_TRUE(page.paragraph(0).layout()->formats().isEmpty());
}

} // namespace
} // namespace corbelia::test
