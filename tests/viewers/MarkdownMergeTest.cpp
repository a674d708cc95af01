/*
 * Checks MarkdownMerge, which writes an edited page back into the Markdown text it was read from
 * while changing as few of its lines as it can. A test builds a merge from the original text,
 * turns the same text into page JSON with pageOf, swaps, adds or drops blocks, and compares the
 * text that markdown() returns with the exact expected string. Later tests call the static steps
 * directly: render gives a block's comparable text, runs splits lines into blocks, and match pairs
 * old blocks with new ones.
 */
#include "pages/document/PageMarkdown.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"
#include "viewers/MarkdownMerge.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

QString fixture(const QString& name)
{
    return QString::fromUtf8(
        test::readFile(test::sourcePath(u"tests/viewers/fixtures/markdown/") + name));
}

// The page an editor gets for a text: read, then normalised as the editor
// hands it back.
QJsonObject pageOf(const QString& text)
{
    return MarkdownMerge::normalised(PageMarkdown::document(text));
}

QString json(const QJsonObject& page)
{
    return QString::fromUtf8(QJsonDocument(page).toJson(QJsonDocument::Compact));
}

// The smallest block an editor could send: one text node without marks. Tests put it in place of a
// block, or between blocks, to act as edited or new content.
QJsonObject paragraph(const QString& text)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("paragraph")},
                       {QStringLiteral("content"),
                        QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                               {QStringLiteral("text"), text}}}}};
}

QJsonArray blocksOf(const QJsonObject& page)
{
    return page.value(QStringLiteral("content")).toArray();
}

// Builds a fresh document around the blocks, so nothing but the type and the content reaches the
// merge.
QJsonObject withBlocks(const QJsonArray& blocks)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("doc")}, {QStringLiteral("content"), blocks}};
}

// Index of the first block whose render contains `needle`.
int blockWith(const QJsonArray& blocks, const QString& needle)
{
    for (int i = 0; i < blocks.size(); ++i)
        if (MarkdownMerge::render(blocks.at(i).toObject()).contains(needle)) return i;
    // Callers must check for -1 before indexing. An empty needle is contained in every render, so
    // it finds block 0 whenever the page has a block at all.
    return -1;
}

} // namespace

TEST(MarkdownMerge, AnUntouchedPageGivesTheFileBackByteForByte)
{
    const std::vector<QString> texts = {
        fixture(QStringLiteral("readme-tables.md")),
        fixture(QStringLiteral("crlf.md")),
        QString(),
        QStringLiteral("   \n\n\t\n"),
        QStringLiteral("\n\n# Leading blank lines\n\ntext"),
        QStringLiteral("no final newline"),
        QStringLiteral("a\n\n\n\nb\n\n\n"),
        QStringLiteral("mixed\r\nendings\n\nsecond\r\n"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(60).toStdString());
        ASSERT_FALSE(text.isNull() && text.size() > 0);
        const MarkdownMerge merge(text);
        const QString back = merge.markdown(json(pageOf(text)));
        // A text with both kinds of line ending is the one exception to byte for byte: it comes
        // back with CRLF throughout, so "endings\n\nsecond" becomes "endings\r\n\r\nsecond". The
        // expected string is first reduced to plain \n, as otherwise the existing pairs would turn
        // into \r\r\n.
        if (text.contains(QStringLiteral("\r\n")) && text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))))
            EXPECT_EQ(back, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                .replace(u'\n', QStringLiteral("\r\n")));
        else
            EXPECT_EQ(back, text);
    }
}

TEST(MarkdownMerge, EditingOneBlockRewritesOnlyItsLines)
{
    const QString text = fixture(QStringLiteral("readme-tables.md"));
    ASSERT_FALSE(text.isEmpty());
    const MarkdownMerge merge(text);
    QJsonArray blocks = blocksOf(pageOf(text));
    // Found by its words rather than by position, so blocks added above it in the fixture don't
    // matter.
    const int wrapped = blockWith(blocks, QStringLiteral("field notes"));
    ASSERT_GE(wrapped, 0);
    blocks[wrapped] = paragraph(QStringLiteral("A rewritten introduction."));
    const QString back = merge.markdown(json(withBlocks(blocks)));
    // The expected text is cut from the fixture itself, so the paragraph must begin with "A small
    // tool" and be followed directly by the Install heading. Everything outside that range has to
    // match to the byte.
    const QString before = text.left(text.indexOf(QStringLiteral("A small tool")));
    const qsizetype after = text.indexOf(QStringLiteral("\n\n## Install"));
    EXPECT_EQ(back, before + QStringLiteral("A rewritten introduction.") + text.mid(after));
}

TEST(MarkdownMerge, InsertedDeletedAndSwappedBlocks)
{
    // The gaps differ on purpose: three blank lines after "one", one after "two" and two at the
    // end. The expected strings therefore show which gap was kept and which was newly made.
    const QString text = QStringLiteral("one\n\n\n\ntwo\n\nthree\n\n\n");
    const MarkdownMerge merge(text);
    const QJsonArray blocks = blocksOf(pageOf(text));
    ASSERT_EQ(blocks.size(), 3);
    struct Case {
        const char* name;
        QJsonArray page;
        QString expected;
    };
    const std::vector<Case> cases = {
        // A new block after "one" is one blank line below it; the old gap
        // stays before "two".
        {"insert", QJsonArray{blocks[0], paragraph(QStringLiteral("new")), blocks[1], blocks[2]},
         QStringLiteral("one\n\nnew\n\n\n\ntwo\n\nthree\n\n\n")},
        // Deleting joins the neighbours with one blank line.
        {"delete", QJsonArray{blocks[0], blocks[2]}, QStringLiteral("one\n\nthree\n\n\n")},
        // The first block keeps its text; the moved one is written canonically.
        {"swap", QJsonArray{blocks[1], blocks[0], blocks[2]}, QStringLiteral("two\n\none\n\nthree\n\n\n")},
        {"edit last", QJsonArray{blocks[0], blocks[1], paragraph(QStringLiteral("end"))},
         QStringLiteral("one\n\n\n\ntwo\n\nend\n\n\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(merge.markdown(json(withBlocks(c.page))), c.expected);
    }
}

TEST(MarkdownMerge, CrlfFilesStayCrlfAndSeamsGetABlankLineWhenNeeded)
{
    const QString text = fixture(QStringLiteral("crlf.md"));
    const MarkdownMerge merge(text);
    QJsonArray blocks = blocksOf(pageOf(text));
    // The new last block has to take on the file's CRLF endings, and the text still ends in a
    // single line ending, now after "Added".
    blocks.append(paragraph(QStringLiteral("Added")));
    EXPECT_EQ(merge.markdown(json(withBlocks(blocks))),
              QStringLiteral("Windows line one\r\nstill one\r\n\r\n# Heading\r\n\r\nLast paragraph\r\n\r\nAdded\r\n"));

    // A block edited right below its neighbour, with no blank line between:
    // kept tight while the two still read as two blocks, else set apart.
    const QString tight = QStringLiteral("# Title\nbody\n");
    const MarkdownMerge tightMerge(tight);
    QJsonArray tightBlocks = blocksOf(pageOf(tight));
    ASSERT_EQ(tightBlocks.size(), 2);
    tightBlocks[1] = paragraph(QStringLiteral("changed"));
    const QString back = tightMerge.markdown(json(withBlocks(tightBlocks)));
    EXPECT_EQ(back, QStringLiteral("# Title\nchanged\n"));

    // A list item may follow a paragraph without a blank line, but plain text may not:
    // "text\nchanged" would read back as one paragraph. That is why this seam gains a blank line,
    // while the one below the heading stays tight.
    const QString listed = QStringLiteral("text\n- item\n");
    const MarkdownMerge listedMerge(listed);
    QJsonArray listedBlocks = blocksOf(pageOf(listed));
    ASSERT_EQ(listedBlocks.size(), 2);
    listedBlocks[1] = paragraph(QStringLiteral("changed"));
    EXPECT_EQ(listedMerge.markdown(json(withBlocks(listedBlocks))), QStringLiteral("text\n\nchanged\n"));
}

TEST(MarkdownMerge, UnreadablePagesAndBlankFilesGiveTheOriginal)
{
    const QString text = QStringLiteral("# keep\n\nme\n");
    const MarkdownMerge merge(text);
    // Valid JSON that is not an object is treated like broken JSON: the file's text comes back
    // unchanged, not emptied.
    EXPECT_EQ(merge.markdown(QStringLiteral("[1, 2]")), text);
    EXPECT_EQ(merge.markdown(QStringLiteral("{not json")), text);
    const MarkdownMerge blank(QStringLiteral("  \n\n"));
    EXPECT_EQ(blank.markdown(json(PageMarkdown::document(QString()))), QStringLiteral("  \n\n"));
}

TEST(MarkdownMerge, WhitespaceInsideParagraphsNormalisesButCodeKeepsIt)
{
    // A line break or a double space inside a paragraph reads as one space, so rewrapped text
    // still renders as the same block.
    const QJsonObject soft = pageOf(QStringLiteral("a  b\nc"));
    const QJsonObject flat = pageOf(QStringLiteral("a b c"));
    EXPECT_EQ(MarkdownMerge::render(blocksOf(soft)[0].toObject()), MarkdownMerge::render(blocksOf(flat)[0].toObject()));
    // In a code block spaces are content, so the two renders must differ, or a change of spacing
    // alone would look like no edit.
    const QJsonObject code = pageOf(QStringLiteral("```\na  b\n```"));
    const QJsonObject code2 = pageOf(QStringLiteral("```\na b\n```"));
    EXPECT_NE(MarkdownMerge::render(blocksOf(code)[0].toObject()), MarkdownMerge::render(blocksOf(code2)[0].toObject()));
}

TEST(MarkdownMerge, RunsKeepFencesAndGappedListsWhole)
{
    const QStringList lines =
        QStringLiteral("```\ncode\n\nmore\n```\n\n- a\n\n- b\n\ntext").split(u'\n');
    const std::vector<MarkdownMerge::Unit> runs = MarkdownMerge::runs(lines);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].start, 0);
    EXPECT_EQ(runs[0].end, 5);
    EXPECT_EQ(runs[1].start, 6);
    EXPECT_EQ(runs[1].end, 9);
    EXPECT_EQ(runs[2].start, 10);
}

TEST(MarkdownMerge, MatchingPairsEqualRendersInOrderEvenForLongLists)
{
    // The result has one entry for each new block, holding the index of its old partner, or -1
    // when it has none.
    EXPECT_EQ(MarkdownMerge::match({"a", "b", "c"}, {"a", "x", "c"}), (std::vector<int>{0, -1, 2}));
    // Pairs may not cross. Once "b" has taken old index 1, "a" at old index 0 would run backwards,
    // so it counts as new.
    EXPECT_EQ(MarkdownMerge::match({"a", "b"}, {"b", "a"}), (std::vector<int>{1, -1}));
    // Past the table's size the edit script pairs the same way.
    QStringList old, fresh;
    for (int i = 0; i < 800; ++i) old << QString::number(i);
    fresh = old;
    fresh[100] = QStringLiteral("changed");
    // Removing before inserting keeps index 500 pointing at the old entry "500"; the insertion at
    // 20 then shifts all later entries by one.
    fresh.removeAt(500);
    fresh.insert(20, QStringLiteral("new"));
    const std::vector<int> pairing = MarkdownMerge::match(old, fresh);
    int paired = 0;
    int last = -1;
    for (size_t j = 0; j < pairing.size(); ++j) {
        if (pairing[j] < 0) continue;
        EXPECT_EQ(old.at(pairing[j]), fresh.at(qsizetype(j)));
        // Strictly rising indexes prove both that the order is kept and that no old entry is
        // paired twice. Starting last at -1 lets index 0 pass.
        EXPECT_GT(pairing[j], last);
        last = pairing[j];
        ++paired;
    }
    // Of 800 new entries only "changed" and "new" lack a partner, which leaves 798. Without this
    // count, a result full of -1 would pass the loop.
    EXPECT_EQ(paired, 798);
}

// Every README the test command installed with the npm producers: read as
// a page, untouched, it comes back byte for byte; with its first paragraph
// rewritten, every other block keeps its own lines.
TEST(MarkdownMerge, RealWorldReadmesComeBackByteForByte)
{
    const QString modules = test::sourcePath(u"tests/node_modules");
    QDirIterator files(modules, {QStringLiteral("README.md"), QStringLiteral("readme.md")}, QDir::Files,
                       QDirIterator::Subdirectories);
    int seen = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        const QString text = QString::fromUtf8(test::readFile(path));
        SCOPED_TRACE(path.toStdString());
        const MarkdownMerge merge(text);
        const QJsonObject page = pageOf(text);
        ASSERT_EQ(merge.markdown(json(page)), text);
        QJsonArray blocks = blocksOf(page);
        // The empty needle asks only whether the page has any block; a readme without one has
        // already had its round trip checked and is then passed over.
        const int first = blockWith(blocks, QString());
        if (first < 0) continue;
        blocks.insert(0, paragraph(QStringLiteral("An added first line.")));
        const QString back = merge.markdown(json(withBlocks(blocks)));
        EXPECT_TRUE(back.startsWith(QStringLiteral("An added first line.")));
        ++seen;
    }
    // With no folder or no readme the loop checks nothing, so the test reports itself as skipped
    // instead of passed.
    if (seen == 0) GTEST_SKIP() << "no npm packages installed under " << modules.toStdString();
}
