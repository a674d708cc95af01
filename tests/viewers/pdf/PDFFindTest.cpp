/*
 * Runs the PDF search against a viewer that is really shown, covering folding, match order,
 * wrapping, the match cap, pages without text and the query taken from picked text. Each test
 * waits for the viewer to load, opens the find and polls, because results arrive through the event
 * loop. The page view's selection is shared with the search: opening reads it and closing leaves
 * the current match in it, so a test that searches twice for different phrases clears it in
 * between.
 */
#include "viewers/PDFTestSupport.h"

#include "viewers/pdf/PDFFind.h"
#include "interface/FindBar.h"

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// All three conditions are needed: a search that is still pending is not yet searching, so the
// absence of a running search alone proves nothing. A blank query never finishes, so it cannot be
// waited for here.
bool searchSettles(PDFFind& find)
{
    return test::waitUntil([&] { return !find.searchPending() && !find.searching() && find.finished(); },
                           std::chrono::seconds(30));
}

} // namespace

TEST(FindInPDF, IgnoresCaseAndDiacritics)
{
    test::ShownPDF shown(test::fixture("text.pdf"));
    ASSERT_TRUE(shown.waitLoaded());
    PDFFind& find = shown.state.find();
    const struct {
        const char* query;
        bool found;
    } cases[] = {{"cafe creme", true}, {"CAFÉ", true}, {"naive", true}, {"RESUME", true}, {"zebra", false}};
    for (const auto& c : cases) {
        // Closing leaves the last match picked, and open takes picked text
        // as its phrase: drop it as a click elsewhere would.
        shown.pages()->setCurrentSelection(std::nullopt);
        // The accented query is UTF-8 in the source, where É takes two bytes; a Latin-1 conversion
        // would search for two wrong characters.
        find.setQuery(QString::fromUtf8(c.query));
        find.open();
        ASSERT_TRUE(searchSettles(find)) << c.query;
        EXPECT_EQ(find.count() > 0, c.found) << c.query;
        if (c.found) {
            EXPECT_EQ(find.current(), 1) << c.query;
        }
        find.close();
    }
}

TEST(FindInPDF, TheFirstCurrentMatchIsOnOrAfterTheReadingPageAndStepsWrap)
{
    test::ShownPDF shown(test::fixture("text.pdf"), {600, 700});
    ASSERT_TRUE(shown.waitLoaded());
    PDFFind& find = shown.state.find();
    shown.pages()->goToPage(2);
    // goToPage counts from 0 and page() from 1. The move has to land before the find opens, since
    // the reading page decides which match becomes current.
    ASSERT_TRUE(test::waitUntil([&] { return shown.state.page() == 3; }));
    // The colon keeps paragraphs 10 and up from matching.
    find.setQuery(QStringLiteral("paragraph 1:"));
    find.open();
    ASSERT_TRUE(searchSettles(find));
    ASSERT_EQ(find.count(), 3);
    EXPECT_EQ(find.current(), 3) << "the match on page 3, where the reader is";
    find.step(1);
    EXPECT_EQ(find.current(), 1) << "forward from the last wraps to the first";
    find.step(-1);
    EXPECT_EQ(find.current(), 3) << "backward from the first wraps to the last";

    // Every match before the reading page: the first one in the document
    // becomes current once the search ends.
    find.close();
    shown.pages()->setCurrentSelection(std::nullopt);
    find.setQuery(QStringLiteral("Page 1, paragraph"));
    find.open();
    ASSERT_TRUE(searchSettles(find));
    EXPECT_EQ(find.count(), 6);
    EXPECT_EQ(find.current(), 1);
    EXPECT_EQ(find.matches().front().page, 0);

    // Closing leaves the current match picked, without its colour.
    find.close();
    ASSERT_TRUE(shown.pages()->currentSelection().has_value());
    EXPECT_FALSE(shown.pages()->currentSelection()->color.has_value());
    const std::optional<QColor> picked = test::paintedAt(*shown.pages(), *shown.pages()->currentSelection());
    ASSERT_TRUE(picked);
    EXPECT_FALSE(test::litAsCurrent(*picked) || test::litAsMatch(*picked)) << picked->name().toStdString();
    EXPECT_TRUE(test::pagesPainted(*shown.pages(), test::litAsMatch).empty()) << "no match stays marked";
    EXPECT_EQ(find.query(), QStringLiteral("Page 1, paragraph")) << "the phrase stays for the next open";
}

TEST(FindInPDF, StopsAtAThousandMatches)
{
    QTemporaryDir folder;
    test::MiniPDF pdf;
    // 30 pages of 50 lines with three words each hold 4500 matches, well past the cap of 1000.
    for (int p = 0; p < 30; ++p) {
        test::MiniPDF::Page page;
        for (int l = 0; l < 50; ++l) page.lines << QStringLiteral("fox fox fox");
        pdf.pages.push_back(page);
    }
    const QString path = folder.filePath(QStringLiteral("foxes.pdf"));
    test::writeFile(path, pdf.bytes());
    test::ShownPDF shown(path);
    ASSERT_TRUE(shown.waitLoaded());
    PDFFind& find = shown.state.find();
    find.setQuery(QStringLiteral("fox"));
    find.open();
    ASSERT_TRUE(searchSettles(find));
    EXPECT_EQ(find.count(), 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(find.count(), 1000) << "nothing arrives after the cap";
}

TEST(FindInPDF, APDFWithoutTextSaysSo)
{
    test::ShownPDF shown(test::fixture("blank.pdf"));
    ASSERT_TRUE(shown.waitLoaded());
    PDFFind& find = shown.state.find();
    FindBar bar(find);
    find.setQuery(QStringLiteral("anything"));
    find.open();
    ASSERT_TRUE(test::waitUntil([&] { return find.noText(); }));
    ASSERT_TRUE(searchSettles(find));
    EXPECT_EQ(find.count(), 0);
    EXPECT_EQ(bar.countText(), QStringLiteral("No text"));

    test::ShownPDF text(test::fixture("grey.pdf"));
    ASSERT_TRUE(text.waitLoaded());
    text.state.find().open();
    // Lets work queued by open run first; otherwise the wait could pass on a search that has not
    // begun.
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::waitUntil([&] { return !text.state.find().searching(); }));
    EXPECT_FALSE(text.state.find().noText());
}

TEST(FindInPDF, WhiteSpaceSearchesNothingAndPickedTextBecomesTheQuery)
{
    test::ShownPDF shown(test::fixture("text.pdf"));
    ASSERT_TRUE(shown.waitLoaded());
    PDFFind& find = shown.state.find();
    find.setQuery(QStringLiteral("   "));
    find.open();
    // Only the pending state is waited for, since a blank query leaves finished() false.
    ASSERT_TRUE(test::waitUntil([&] { return !find.searchPending(); }));
    EXPECT_EQ(find.count(), 0);
    EXPECT_FALSE(find.finished());
    find.close();
    // Outer white space is dropped and the line break becomes one space, giving "lazy dog" in
    // place of the blank query.
    shown.pages()->setCurrentSelection(PDFSelection{0, {}, QStringLiteral("  lazy\ndog \n"), {}});
    find.open();
    EXPECT_EQ(find.query(), QStringLiteral("lazy dog"));
    find.close();
    // One character over the limit, so the earlier phrase stays.
    shown.pages()->setCurrentSelection(PDFSelection{0, {}, QString(201, QLatin1Char('a')), {}});
    find.open();
    EXPECT_EQ(find.query(), QStringLiteral("lazy dog")) << "over 200 characters is not taken";
}
