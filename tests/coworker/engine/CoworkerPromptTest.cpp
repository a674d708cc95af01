/*
 * Tests the text side of the prompts and of writing pages back. Texts are cut to a limit with a
 * note of what is left, and marked text is split by page. Pictures and embeds become numbered
 * markers and are put back from the stored page by number. The last test adds, replaces and edits
 * whole pages and compares the resulting blocks in a short readable form.
 */
#include "coworker/engine/CoworkerPrompt.h"
#include "coworker/engine/PageWrites.h"
#include "pages/document/PageMarkdown.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

// The line has no line feed in it, so each test decides where the only possible early cut lies.
QString lineOf(qsizetype length, QChar fill = u'a')
{
    return QString(length, fill);
}

TEST(CoworkerPromptCut, KeepsShortTextsAndCutsAtALateLineFeed)
{
    using CoworkerPrompt::cut;
    const QString exact = lineOf(38000);
    EXPECT_EQ(cut(exact, 38000), exact);
    // One character over the limit is enough for a cut. Without a line feed to cut at, it falls
    // exactly on the limit.
    EXPECT_EQ(cut(lineOf(38001), 38000), lineOf(38000) + QStringLiteral("\n(… 1 more characters)"));

    // A line feed at 30,000 lies past three quarters of the limit: the cut is there.
    const QString late = lineOf(30000) + u'\n' + lineOf(19999, u'b');
    ASSERT_EQ(late.size(), 50000);
    // Three quarters of 38,000 is 28,500. The line feed is not kept but counted with the rest:
    // 50,000 - 30,000 = 20,000.
    EXPECT_EQ(cut(late, 38000), lineOf(30000) + QStringLiteral("\n(… 20000 more characters)"));
    // So does one at 6,500 of 8,000 (past 6,000).
    const QString past = lineOf(6500) + u'\n' + lineOf(5000, u'b');
    EXPECT_EQ(cut(past, 8000), lineOf(6500) + QStringLiteral("\n(… 5001 more characters)"));
    // One at 5,000 of 8,000 does not: the cut is at the limit, with the extra counted.
    const QString early = lineOf(5000) + u'\n' + lineOf(5000, u'b');
    // The text has 10,001 characters, so 2,001 are left after 8,000, and the third argument adds
    // 120 to make 2,121.
    EXPECT_EQ(cut(early, 8000, 120), early.left(8000) + QStringLiteral("\n(… 2121 more characters)"));
    // The hint's offset is the number of characters kept, so reading on from there neither repeats
    // nor skips one.
    EXPECT_EQ(cut(lineOf(20), 10, 0, CoworkerPrompt::offsetHint),
              lineOf(10) + QStringLiteral("\n(… 10 more characters: read it with offset 10 for the rest)"));
}

TEST(CoworkerPromptCut, CountsCharactersAsThePersonSeesThem)
{
    // Each family emoji is one character of several code units.
    const QString family = QStringLiteral("👨‍👩‍👧");
    QString text;
    for (int i = 0; i < 12; ++i) text += family;
    EXPECT_EQ(CoworkerPrompt::characterCount(text), 12);
    EXPECT_EQ(CoworkerPrompt::cut(text, 12), text);
    QString ten;
    for (int i = 0; i < 10; ++i) ten += family;
    EXPECT_EQ(CoworkerPrompt::cut(text, 10), ten + QStringLiteral("\n(… 2 more characters)"));
}

TEST(CoworkerPromptPages, ReadsMarkedTextByPage)
{
    const QString marked = QStringLiteral("before\n[page 1]\none\n\n[page 3]\nthree\n[page 3]\nagain\n[slide 7]\nseven");
    const QHash<int, QString> pages = CoworkerPrompt::pagesByNumber(marked);
    // The words before the first marker are not added to page 1, and the marker lines themselves
    // are dropped.
    EXPECT_EQ(pages.value(1), QStringLiteral("one\n\n"));
    // A number that comes up twice has its parts joined in order, so neither overwrites the other.
    EXPECT_EQ(pages.value(3), QStringLiteral("three\nagain\n"));
    EXPECT_EQ(CoworkerPrompt::lastPageNumber(marked), 7);
    EXPECT_EQ(CoworkerPrompt::lastPageNumber(QStringLiteral("no markers")), std::nullopt);

    // Both ends of the range are included. Runs of spaces shrink to one and a blank line parts the
    // pages. The second value is 3 although only two slides were asked for, so a caller can tell
    // that more follows.
    const auto range = CoworkerPrompt::pages(QStringLiteral("[slide 1]\nA\n[slide 2]\nB   b\n[slide 3]\nC"), 1, 2);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, QStringLiteral("[slide 1]\nA\n\n[slide 2]\nB b"));
    EXPECT_EQ(range->second, 3);
    EXPECT_EQ(CoworkerPrompt::pages(QStringLiteral("plain words"), 1, 2), std::nullopt);
}

QJsonObject block(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

const char* image = R"({"type":"image","attrs":{"src":"a.png"}})";
const char* embed = R"({"type":"embed","attrs":{"url":"https://example.com"}})";

TEST(CoworkerPromptMarkers, NumberPicturesAndPutThemBack)
{
    const QJsonArray blocks{block(image), block(R"({"type":"paragraph","content":[{"type":"text","text":"Hi"}]})"),
                            block(embed), block(image)};
    // Pictures and embeds share one count, so the embed between the two pictures takes number 2.
    // The paragraph takes none.
    const auto [marked, count] = CoworkerPrompt::markPictures(blocks);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(PageMarkdown::markdownBlock(marked.at(0).toObject()).trimmed(), QStringLiteral("[picture 1]"));
    EXPECT_EQ(PageMarkdown::markdownBlock(marked.at(2).toObject()).trimmed(), QStringLiteral("[embed 2]"));
    EXPECT_EQ(PageMarkdown::markdownBlock(marked.at(3).toObject()).trimmed(), QStringLiteral("[picture 3]"));

    const QJsonObject stored{{QStringLiteral("type"), QStringLiteral("doc")}, {QStringLiteral("content"), blocks}};
    // The markers have to be isolated before the text is parsed. In Markdown, lines without a
    // blank line between them form one paragraph, and no marker would be a block of its own.
    const QJsonObject written = PageMarkdown::document(
        CoworkerPrompt::isolateMarkers(QStringLiteral("New words\n  [picture 3]  \n[picture 2]\n[picture 9]")));
    // Both the number and the kind must fit the stored page. Otherwise the marker stays as an
    // ordinary paragraph.
    const QJsonArray back = CoworkerPrompt::restorePictures(written.value(QStringLiteral("content")).toArray(), stored);
    ASSERT_EQ(back.size(), 4);
    EXPECT_EQ(back.at(1).toObject(), block(image)) << "a kept marker brings its own picture back";
    EXPECT_EQ(back.at(2).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("paragraph"))
        << "block 2 is an embed, not a picture";
    EXPECT_EQ(back.at(3).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("paragraph"))
        << "there is no ninth";
}

QJsonObject pageOf(const QString& markdown)
{
    return PageMarkdown::document(markdown);
}

// The blocks of a document as "type:text" words, pictures by their source.
QStringList shape(const std::optional<QString>& json)
{
    QStringList out;
    // A missing result gets a word of its own, so it can't pass for a document without blocks.
    if (!json) return {QStringLiteral("(none)")};
    for (const QJsonValue& value : QJsonDocument::fromJson(json->toUtf8()).object()[QStringLiteral("content")].toArray()) {
        const QJsonObject block = value.toObject();
        const QString type = block[QStringLiteral("type")].toString();
        out << (type == QLatin1String("image") ? QStringLiteral("image:") + block[QStringLiteral("attrs")][QStringLiteral("src")].toString()
                                                : type + u':' + PageMarkdown::markdownBlock(block).trimmed());
    }
    return out;
}

TEST(PageWrites, AddsReplacesAndEditsKeepingPictures)
{
    // The picture is appended as a block after parsing, which makes it picture 1 of the current
    // page.
    QJsonObject current = pageOf(QStringLiteral("# Plan\n\nFirst line"));
    QJsonArray content = current.value(QStringLiteral("content")).toArray();
    content.append(block(image));
    current.insert(QStringLiteral("content"), content);

    const QJsonObject added = pageOf(QStringLiteral("Added"));
    const QStringList page{"heading:# Plan", "paragraph:First line", "image:a.png"};
    // The first flag replaces the page and the second puts the new blocks at its start; with both
    // false they go to the end.
    EXPECT_EQ(shape(pageJSON(added, current, false, false)), page + QStringList{"paragraph:Added"});
    EXPECT_EQ(shape(pageJSON(added, current, false, true)), QStringList{"paragraph:Added"} + page);
    EXPECT_EQ(shape(pageJSON(added, current, true, false)), QStringList{"paragraph:Added"});
    // Replacing drops the old blocks, but a marker alone in its paragraph brings the picture back.
    // The same marker inside a sentence stays as words.
    EXPECT_EQ(shape(pageJSON(pageOf(QStringLiteral("Only [picture 1] kept\n\n[picture 1]")), current, true, false)),
              (QStringList{"paragraph:Only [picture 1] kept", "image:a.png"}));
    // A new page's one empty paragraph is not kept before text added to its end.
    EXPECT_EQ(shape(pageJSON(added, pageOf(QString()), false, false, true)), QStringList{"paragraph:Added"});

    // The new words are read as Markdown, and the blocks that the edit does not touch, the picture
    // among them, stay as they were.
    const QString edited = applyPageEdits({{QStringLiteral("First line"), QStringLiteral("**Better** line")}}, current);
    EXPECT_EQ(shape(edited), (QStringList{"heading:# Plan", "paragraph:**Better** line", "image:a.png"}));
    EXPECT_THROW(applyPageEdits({{QStringLiteral("missing"), QStringLiteral("x")}}, current), PageEditFailure);
    // The letter stands twice in “First line” alone. An edit needs words that occur exactly once,
    // or it throws instead of choosing a place.
    EXPECT_THROW(applyPageEdits({{QStringLiteral("i"), QStringLiteral("x")}}, current), PageEditFailure)
        << "words found more than once are not guessed at";

}

} // namespace
} // namespace corbelia
