// Find in page's matching: letters without case or accents, the phrase as
// typed, the page searched in stretches around its tables, and the cap.

#include "pages/document/PageFindText.h"

#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

using Hit = PageFindText::Hit;

QStringList found(const QString& text, const QString& phrase)
{
    QStringList out;
    for (const Hit& h : PageFindText::collect(text, {}, phrase)) out << text.mid(h.start, h.length);
    return out;
}

TEST(PageFindText, FoldsCaseAndAccentsOnWholeCharacters)
{
    struct Case {
        QString text;
        QString phrase;
        QStringList expected;
    };
    const QString decomposed = QStringLiteral("cafe\u0301 au lait");
    const Case cases[] = {
        {QStringLiteral("Café, CAFE and cafe"), QStringLiteral("cafe"),
         {QStringLiteral("Café"), QStringLiteral("CAFE"), QStringLiteral("cafe")}},
        {QStringLiteral("Café"), QStringLiteral("CAFÉ"), {QStringLiteral("Café")}},
        // A decomposed accent goes with its letter.
        {decomposed, QStringLiteral("cafe"), {QStringLiteral("cafe\u0301")}},
        // Not trimmed: a trailing space must meet a space.
        {QStringLiteral("tea teapot tea."), QStringLiteral("tea "), {QStringLiteral("tea ")}},
        {QStringLiteral("Straße"), QStringLiteral("s"), {QStringLiteral("S")}},
        {QStringLiteral("a 😀 b 😀"), QStringLiteral("😀"), {QStringLiteral("😀"), QStringLiteral("😀")}},
        {QStringLiteral("aaaa"), QStringLiteral("aa"), {QStringLiteral("aa"), QStringLiteral("aa")}},
        {QStringLiteral("anything"), QString(), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(found(c.text, c.phrase), c.expected) << c.text.toStdString();
}

TEST(PageFindText, TablesPartThePageAndCellsAreSearchedWithoutTheirLastCharacter)
{
    // "ab" then a table's attachment character, then "cd".
    const QString page = QStringLiteral("xab\uFFFCcd ab");
    const std::vector<PageFindText::Table> tables{
        {3, {QStringLiteral("ab\n"), QStringLiteral("\n"), QStringLiteral("zab\n")}},
    };
    const std::vector<Hit> hits = PageFindText::collect(page, tables, QStringLiteral("ab"));
    const std::vector<Hit> expected{
        {0, 1, 2, 1 * 4096},
        {1, 0, 2, 3 * 4096 + 1},
        {3, 1, 2, 3 * 4096 + 3},
        {0, 7, 2, 7 * 4096},
    };
    EXPECT_EQ(hits, expected);
    // Nothing spans the attachment, and a cell's closing line break is never searched.
    EXPECT_TRUE(PageFindText::collect(page, tables, QStringLiteral("b\uFFFCc")).empty());
    EXPECT_TRUE(PageFindText::collect(QStringLiteral("ab\uFFFCcd"), {{2, {}}}, QStringLiteral("bc")).empty());
    EXPECT_TRUE(PageFindText::collect(page, tables, QStringLiteral("b\n")).empty());
    // A cell that is the phrase, whole.
    EXPECT_EQ(PageFindText::collect(QStringLiteral("\uFFFC"), {{0, {QStringLiteral("cd\n")}}}, QStringLiteral("cd")).size(),
              1u);
}

TEST(PageFindText, HoldsAThousandMatchesAtMost)
{
    const QString page = QStringLiteral("ab ").repeated(1001);
    const std::vector<Hit> hits = PageFindText::collect(page, {}, QStringLiteral("ab"));
    ASSERT_EQ(hits.size(), 1000u);
    EXPECT_EQ(hits.back().start, 999 * 3);
}

TEST(PageFindText, TheCurrentMatchIsFoundAgainByItsOrder)
{
    const std::vector<Hit> hits{{0, 0, 1, 0}, {0, 5, 1, 5 * 4096}, {2, 0, 1, 9 * 4096 + 2}};
    EXPECT_EQ(PageFindText::currentAfter({}, 5 * 4096), 0);
    EXPECT_EQ(PageFindText::currentAfter(hits, std::nullopt), 1);
    EXPECT_EQ(PageFindText::currentAfter(hits, 3 * 4096), 2) << "the match after a deleted one";
    EXPECT_EQ(PageFindText::currentAfter(hits, 9 * 4096 + 2), 3) << "the first match of the same cell";
    EXPECT_EQ(PageFindText::currentAfter(hits, 20 * 4096), 1) << "none after it: the first";
}

} // namespace
} // namespace corbelia::test
