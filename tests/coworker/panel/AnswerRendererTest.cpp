/*
 * Feeds short markdown strings to the answer parser and checks what comes out at its two levels.
 * answerBlocks cuts a whole answer into blocks, each with an id and a variant that holds its kind.
 * AnswerRuns::build then splits inline text into styled runs, and it asks an item lookup whether a
 * node link leads to something that exists. The last test checks which URLs may open. The tests
 * share no state, only the small helpers in the two unnamed namespaces.
 */
#include "coworker/panel/AnswerBlocks.h"
#include "coworker/panel/AnswerRuns.h"
#include "coworker/panel/StreamedText.h"
#include "library/Node.h"

#include <QSet>
#include <QUrl>
#include <gtest/gtest.h>

using namespace corbelia;
using Block = AnswerBlock;

namespace {

QString md(const char* text)
{
    return QString::fromUtf8(text);
}

// On the wrong kind this records a failure but lets the test go on with an empty T instead of a
// null pointer. Otherwise the reference points into the block, so the list of blocks must outlive
// it. Calls on a temporary list use the result within the same expression or copy from it.
template <typename T> const T& as(const AnswerBlock& block)
{
    const T* kind = std::get_if<T>(&block.kind);
    EXPECT_NE(kind, nullptr) << "block " << block.id << " is of kind " << block.kind.index();
    static const T none{};
    return kind ? *kind : none;
}

QList<int> depths(const QList<Block::ListItem>& items)
{
    QList<int> out;
    for (const auto& item : items) out.append(item.depth);
    return out;
}

} // namespace

TEST(AnswerBlocks, CutsSectionsAtBlankLinesAndKeepsFencesWhole)
{
    EXPECT_TRUE(answerBlocks(QString()).isEmpty());
    EXPECT_TRUE(answerBlocks(md("\n  \n\t\n")).isEmpty());

    // A single newline does not end a paragraph: it becomes a space.
    const auto joined = answerBlocks(md("a\nb"));
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(as<Block::Paragraph>(joined[0]).text, u"a b");

    const auto two = answerBlocks(md("a\n\nb"));
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].id, 0);
    // Each section starts its ids at a multiple of 64, here 1 * 64, so blocks added to one section
    // leave the ids of the next alone.
    EXPECT_EQ(two[1].id, 64);
    EXPECT_EQ(answerBlocks(md("a\r\n\r\nb")).size(), 2);

    // The blank line inside the fence does not cut it, and the word after the opening backticks is
    // not part of the text.
    const auto code = answerBlocks(md("```text\na = 1\n\nb = 2\n```"));
    ASSERT_EQ(code.size(), 1);
    EXPECT_EQ(as<Block::Code>(code[0]).text, u"a = 1\n\nb = 2");

    // A fence that is never closed runs to the end of the input and keeps its indentation.
    const auto open = answerBlocks(md("```\nx\n\n  y"));
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(as<Block::Code>(open[0]).text, u"x\n\n  y");
}

TEST(AnswerBlocks, IdsStayUniqueWhenASectionHoldsSixtyFourBlocksOrMore)
{
    // 70 headings in one section, then a paragraph after a blank line.
    QString many;
    for (int i = 0; i < 70; ++i) many += QStringLiteral("# h%1\n").arg(i);
    const auto blocks = answerBlocks(many + QStringLiteral("\nafter\n\nlast"));
    ASSERT_EQ(blocks.size(), 72);
    QSet<int> ids;
    // A set drops duplicates, so 72 entries for 72 blocks means no id was used twice. The second
    // section would normally start at 64, which one of the headings already holds.
    for (const auto& block : blocks) ids.insert(block.id);
    EXPECT_EQ(ids.size(), 72);
    EXPECT_EQ(blocks[69].id, 69);
    EXPECT_EQ(blocks[70].id, 70);  // the next section starts after the last id
    EXPECT_EQ(blocks[71].id, 128); // and later ones where they always did
}

TEST(AnswerBlocks, ListsJoinAcrossBlankLinesOnlyWithTheirOwnSort)
{
    const auto loose = answerBlocks(md("1. a\n\n2. b"));
    ASSERT_EQ(loose.size(), 1);
    EXPECT_EQ(loose[0].id, 0);
    const auto& list = as<Block::List>(loose[0]);
    EXPECT_TRUE(list.loose);
    ASSERT_EQ(list.items.size(), 2);
    EXPECT_EQ(list.items[0].number, 1);
    EXPECT_EQ(list.items[1].number, 2);

    // Across a blank line a bullet and a number make two lists. Without one they share a list, as
    // the Unicode space test below shows.
    EXPECT_EQ(answerBlocks(md("- a\n\n1. b")).size(), 2);
    const auto three = answerBlocks(md("3) three"));
    EXPECT_EQ(as<Block::List>(three[0]).items[0].number, 3);
    EXPECT_EQ(as<Block::List>(three[0]).items[0].text, u"three");
    EXPECT_FALSE(as<Block::List>(three[0]).loose);
}

TEST(AnswerBlocks, ListDepthsTasksAndContinuations)
{
    // Depth follows nesting, not a fixed number of spaces. Indents of 0, 2, 4 and 0 give 0, 1, 2,
    // 0, and steps of a single space also go one level deeper each. Level 4 is the deepest, so the
    // sixth item stays at 4.
    EXPECT_EQ(depths(as<Block::List>(answerBlocks(md("- a\n  - b\n    - c\n- d"))[0]).items), (QList<int>{0, 1, 2, 0}));
    EXPECT_EQ(depths(as<Block::List>(answerBlocks(md("- 1\n - 2\n  - 3\n   - 4\n    - 5\n     - 6"))[0]).items),
              (QList<int>{0, 1, 2, 3, 4, 4}));
    // A tab and four spaces end up on the same level.
    EXPECT_EQ(depths(as<Block::List>(answerBlocks(md("- a\n\t- b\n    - c"))[0]).items), (QList<int>{0, 1, 1}));

    // A line without a marker right after an item continues that item's text, while a heading ends
    // the list.
    const auto continued = answerBlocks(md("- a\ncontinued"));
    ASSERT_EQ(continued.size(), 1);
    EXPECT_EQ(as<Block::List>(continued[0]).items[0].text, u"a continued");
    const auto heading = answerBlocks(md("- a\n# H"));
    ASSERT_EQ(heading.size(), 2);
    EXPECT_EQ(as<Block::Heading>(heading[1]).text, u"H");

    // The task has three states: ticked, open, and no task at all. Brackets with nothing between
    // them are no task box, so they stay in the text.
    const auto tasks = as<Block::List>(answerBlocks(md("- [x] done\n- [X] done\n- [ ] open\n- [] x"))[0]).items;
    ASSERT_EQ(tasks.size(), 4);
    EXPECT_EQ(tasks[0].task, true);
    EXPECT_EQ(tasks[1].task, true);
    EXPECT_EQ(tasks[2].task, false);
    EXPECT_EQ(tasks[2].text, u"open");
    EXPECT_EQ(tasks[3].task, std::nullopt);
    EXPECT_EQ(tasks[3].text, u"[] x");
}

// The model's markdown may hold no-break and other Unicode spaces where a
// plain one would do: after a marker they count as the space it needs.
TEST(AnswerBlocks, MarkersTakeUnicodeSpacesAndDigits)
{
    const auto bullets = answerBlocks(md("-\u00A0one\n-\u2009two\n1.\u00A0three\n2)\u202Ffour"));
    ASSERT_EQ(bullets.size(), 1);
    const auto items = as<Block::List>(bullets[0]).items;
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].text, u"one");
    EXPECT_EQ(items[1].text, u"two");
    EXPECT_EQ(items[2].number, 1);
    EXPECT_EQ(items[2].text, u"three");
    EXPECT_EQ(items[3].number, 2);
    // Digits of another script make a numbered item whose number cannot be
    // read as a decimal integer: it counts as 1.
    const auto arabic = answerListItem(md("\u0663. \u062B\u0644\u0627\u062B\u0629"));
    ASSERT_TRUE(arabic);
    EXPECT_EQ(arabic->number, 1);
    EXPECT_EQ(as<Block::Heading>(answerBlocks(md("##\u00A0Title"))[0]).text, u"Title");
    const auto tasks = as<Block::List>(answerBlocks(md("- [x]\u00A0done"))[0]).items;
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].task, true);
    EXPECT_EQ(tasks[0].text, u"done");
    EXPECT_TRUE(isAnswerRule(md("-\u00A0-\u00A0-")));
    // While it streams, a marker with a no-break space alone is held back.
    EXPECT_EQ(StreamedText::settledMarkdown(md("Intro\n-\u00A0"), true), u"Intro\n");
    // Here even the space is still to come, and the digit with its dot is held back all the same.
    EXPECT_EQ(StreamedText::settledMarkdown(md("Intro\n\u0663."), true), u"Intro\n");
}

TEST(AnswerBlocks, TablesQuotesHeadingsRulesAndTheWorkLine)
{
    // The dashes row only marks the table and is not among its rows. The escaped pipe is a
    // character of the cell, so the second row still has two cells.
    const auto table = answerBlocks(md("| a | b |\n|---|:--:|\n| 1 | x \\| y |"));
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(as<Block::Table>(table[0]).rows, (QList<QStringList>{{QStringLiteral("a"), QStringLiteral("b")},
                                                                   {QStringLiteral("1"), QStringLiteral("x | y")}}));

    // Deeper quote marks are flattened into one quote. A line without a mark ends it, even with no
    // blank line between.
    const auto quote = answerBlocks(md("> a\n>> b\nc"));
    ASSERT_EQ(quote.size(), 2);
    EXPECT_EQ(as<Block::Quote>(quote[0]).text, u"a b");
    EXPECT_EQ(as<Block::Paragraph>(quote[1]).text, u"c");

    struct Case {
        const char* line;
        // Reordering the variant's alternatives shifts these numbers.
        int kind; // index in Block::Kind
    } cases[] = {
        {"###### x", 1}, {"####### x", 0}, {"#x", 0}, {"---", 7}, {"***", 7}, {"_ _ _", 7}, {"--", 0},
    };
    for (const Case& c : cases) {
        const auto blocks = answerBlocks(md(c.line));
        ASSERT_EQ(blocks.size(), 1) << c.line;
        EXPECT_EQ(blocks[0].kind.index(), size_t(c.kind)) << c.line;
    }
    EXPECT_EQ(as<Block::Heading>(answerBlocks(md("###### x"))[0]).text, u"x");

    // The invisible U+2063 at the start of the line makes this a work block and is dropped from
    // its text.
    const auto work = answerBlocks(md("Done.\n\n\u2063Used a\nChanged b"));
    ASSERT_EQ(work.size(), 2);
    EXPECT_EQ(as<Block::Work>(work[1]).text, u"Used a Changed b");
}

namespace {

// Items "live" and "budget" exist; "binned" is in the trash.
AnswerRuns::ItemLookup lookup()
{
    return [](const QString& id) -> std::optional<Node> {
        if (id != u"live" && id != u"budget") return std::nullopt;
        Node node;
        node.id = id;
        // Differs from the labels used below, so a run that took its text from the item instead of
        // the label would fail.
        node.title = QStringLiteral("Title of ") + id;
        return node;
    };
}

// Strike is not compared: the "~~" case shows only that the marks go and that the text splits into
// two runs.
struct Styled {
    QString text;
    bool bold, italic, code;
};

QList<Styled> styled(const char* text)
{
    QList<Styled> out;
    for (const AnswerRun& run : AnswerRuns::build(QString::fromUtf8(text), false, lookup()))
        out.append({run.text, run.bold, run.italic, run.code});
    return out;
}

void expectRuns(const char* text, const QList<Styled>& want)
{
    const QList<Styled> got = styled(text);
    // The sizes must match before the loop indexes both lists. A failure here leaves only this
    // helper, so the caller's next case still runs.
    ASSERT_EQ(got.size(), want.size()) << text;
    for (qsizetype i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, want[i].text) << text << " run " << i;
        EXPECT_EQ(got[i].bold, want[i].bold) << text << " run " << i;
        EXPECT_EQ(got[i].italic, want[i].italic) << text << " run " << i;
        EXPECT_EQ(got[i].code, want[i].code) << text << " run " << i;
    }
}

} // namespace

TEST(AnswerRuns, BoldItalicCodeAndStrikeNestAsWritten)
{
    expectRuns("**bold *both* bold**",
               {{"bold ", true, false, false}, {"both", true, true, false}, {" bold", true, false, false}});
    // Stars pair up one by one from the left: "*a *", "*b*" and "* c*". That is why b is italic
    // and not bold.
    expectRuns("*a **b** c*", {{"a ", false, true, false}, {"b", false, true, false}, {" c", false, true, false}});
    expectRuns("**open", {{"**open", false, false, false}});
    expectRuns("a * b * c", {{"a ", false, false, false}, {" b ", false, true, false}, {" c", false, false, false}});
    expectRuns("****", {});
    expectRuns("~~~~", {});
    // Empty backticks give one empty code run, whereas empty bold or strike marks give no run.
    expectRuns("``", {{"", false, false, true}});
    expectRuns("`**x**`", {{"**x**", false, false, true}});
    expectRuns("~~gone~~ here", {{"gone", false, false, false}, {" here", false, false, false}});
    expectRuns("*`c`*", {{"c", false, true, true}});
}

TEST(AnswerRuns, LinksTakeBalancedTargetsAndNestedLabels)
{
    const auto bold = AnswerRuns::build(QStringLiteral("**[a](t)**"), false, lookup());
    ASSERT_EQ(bold.size(), 1);
    EXPECT_TRUE(bold[0].bold);
    EXPECT_EQ(bold[0].link, u"t");

    // The label ends at its matching bracket, and a link inside it stays plain text.
    const auto nested = AnswerRuns::build(QStringLiteral("[a [b](c)](d)"), false, lookup());
    ASSERT_EQ(nested.size(), 1);
    EXPECT_EQ(nested[0].text, u"a [b](c)");
    EXPECT_EQ(nested[0].link, u"d");

    EXPECT_EQ(AnswerRuns::build(QStringLiteral("[x](a(b)c)"), false, lookup())[0].link, u"a(b)c");
    // Without the closing parenthesis the whole text stays as written, in one run with no link.
    const auto open = AnswerRuns::build(QStringLiteral("[a](b"), false, lookup());
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0].text, u"[a](b");
    EXPECT_EQ(open[0].link, std::nullopt);
    // The backslash stops the bracket from ending the label, and it stays in the text.
    EXPECT_EQ(AnswerRuns::build(QStringLiteral("[a\\]b](t)"), false, lookup())[0].text, u"a\\]b");
    EXPECT_EQ(AnswerRuns::build(QStringLiteral("[a\nb](t)"), false, lookup())[0].link, std::nullopt);
    EXPECT_EQ(AnswerRuns::build(QStringLiteral("[a](b\nc)"), false, lookup())[0].link, std::nullopt);
}

TEST(AnswerRuns, NodeLinksBecomeItemsWithPageAndPhrase)
{
    struct Case {
        QString markdown;
        AnswerRun::Kind kind;
        QString title;
        // Stays empty when the link's page is not a number, as with "page=x".
        std::optional<int> page;
        // The phrase with its percent escapes decoded: "first%20line" becomes "first line".
        std::optional<QString> find;
        // True when the label is nothing but a page reference. Spaces around it do not matter, so
        // " Pg 4 " counts, but "see page 12" does not.
        bool pageOnly;
    } cases[] = {
        {"[@Budget](node:budget)", AnswerRun::Kind::item, "Budget", {}, {}, false},
        {"[p. 12](node:live?page=12&find=first%20line)", AnswerRun::Kind::item, "p. 12", 12, "first line", true},
        {"[Report](node:live?page=12)", AnswerRun::Kind::item, "Report", 12, {}, false},
        {"[12](node:live?page=x)", AnswerRun::Kind::item, "12", {}, {}, false},
        {"[ Pg 4 ](node:live?page=4)", AnswerRun::Kind::item, " Pg 4 ", 4, {}, true},
        {"[see page 12](node:live?page=12)", AnswerRun::Kind::item, "see page 12", 12, {}, false},
        {"[@Budget](node:binned)", AnswerRun::Kind::text, "Budget", {}, {}, false},
    };
    for (const Case& c : cases) {
        const auto runs = AnswerRuns::build(c.markdown, false, lookup());
        ASSERT_EQ(runs.size(), 1) << c.markdown.toStdString();
        EXPECT_EQ(runs[0].kind, c.kind) << c.markdown.toStdString();
        EXPECT_EQ(runs[0].text, c.title) << c.markdown.toStdString();
        EXPECT_EQ(runs[0].page, c.page) << c.markdown.toStdString();
        EXPECT_EQ(runs[0].find, c.find) << c.markdown.toStdString();
        EXPECT_EQ(runs[0].pageOnly, c.pageOnly) << c.markdown.toStdString();
        // An item the lookup does not find leaves its label as ordinary text, without the "@" and
        // with no link to follow.
        if (c.kind == AnswerRun::Kind::text) {
            EXPECT_EQ(runs[0].link, std::nullopt);
        }
    }
}

TEST(AnswerRuns, DigitGroupsGetNarrowSpacesOutsideCode)
{
    const QString thin = QStringLiteral("1\u2009000\u2009000");
    EXPECT_EQ(AnswerRuns::build(thin, false, lookup())[0].text, QStringLiteral("1\u202F000\u202F000"));
    // Only two digits follow the thin space, so this is no digit group and stays unchanged. An
    // ordinary space is left alone too.
    EXPECT_EQ(AnswerRuns::narrowDigitSpaces(QStringLiteral("1\u200900")), QStringLiteral("1\u200900"));
    EXPECT_EQ(AnswerRuns::narrowDigitSpaces(QStringLiteral("1 000")), QStringLiteral("1 000"));
    EXPECT_EQ(AnswerRuns::build(QStringLiteral("`") + thin + u'`', false, lookup())[0].text, thin);
}

TEST(AnswerRuns, OnlyWebLinksWithAHostMailAndPhoneOpen)
{
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        {"HTTPS://host/x", true}, {"http://host", true}, {"https:///x", false}, {"file:///x", false},
        {"javascript:x", false},  {"ftp://host", false}, {"mailto:a", true},    {"tel:1", true},
        {"/relative", false},     {"node:abc", false},
    };
    for (const Case& c : cases) EXPECT_EQ(linkMayOpen(QUrl(QString::fromUtf8(c.url))), c.opens) << c.url;
    EXPECT_EQ(parsedLink(std::nullopt), std::nullopt);
    // A space in the host makes the URL invalid, which gives no link at all.
    EXPECT_EQ(parsedLink(QStringLiteral("http://a b")), std::nullopt);
}
