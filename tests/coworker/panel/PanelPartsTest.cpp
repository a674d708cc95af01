#include "coworker/panel/CaretFollower.h"
#include "coworker/panel/PanelLayouts.h"
#include "coworker/panel/SourceDomains.h"
#include "coworker/panel/StreamedText.h"
#include "interface/Motion.h"
#include "interface/TimingCurves.h"

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Frames come from the test, with its own timestamps.
class StreamedTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StreamedText::setManualFrames(true);
        setReduceMotionOverride(false);
    }
    void TearDown() override
    {
        StreamedText::setManualFrames(false);
        setReduceMotionOverride(std::nullopt);
    }
};

} // namespace

TEST_F(StreamedTextTest, StreamedTextShowsFinishedTextAtOnceAndRevealsLaterTextInWholeWords)
{
    StreamedText done(QStringLiteral("All of it."), false);
    EXPECT_EQ(done.shown(), u"All of it.");
    EXPECT_TRUE(done.caughtUp());

    StreamedText text(QString(), true);
    text.update(QStringLiteral("one two thr"), true);
    EXPECT_EQ(text.shown(), QString());
    // The first frame counts 1/60 s: 90 characters a second earns 1.5, so
    // one character, stretched to the end of its word.
    EXPECT_TRUE(text.step(10.0));
    EXPECT_EQ(text.shown(), u"one");
    // Enough budget for the rest, but the last word is still arriving.
    for (double t = 10.05; t < 11; t += 0.05) text.step(t);
    EXPECT_EQ(text.shown(), u"one two ");
    EXPECT_FALSE(text.caughtUp());
    // The stream ends: the partial word comes out at the fast rate.
    text.update(QStringLiteral("one two three"), false);
    EXPECT_FALSE(text.caughtUp());
    bool again = true;
    for (double t = 11; again && t < 12; t += 0.016) again = text.step(t);
    EXPECT_EQ(text.shown(), u"one two three");
    EXPECT_TRUE(text.caughtUp());
}

TEST_F(StreamedTextTest, StreamedTextCountsALongPauseAsSixtyFourMilliseconds)
{
    QString words;
    for (int i = 0; i < 200; ++i) words += QStringLiteral("ab ");
    StreamedText text(QString(), true);
    text.update(words, true);
    text.step(1.0);
    const qsizetype first = text.shown().size();
    // 600 behind: 960 characters a second; a 5 s gap earns 0.064 s of it
    // (61), capped at 48 a frame, plus the rest of a word.
    text.step(6.0);
    const qsizetype revealed = text.shown().size() - first;
    EXPECT_GE(revealed, 48);
    EXPECT_LE(revealed, 50);
}

TEST_F(StreamedTextTest, StreamedTextWaitsForAWordWithoutWhiteSpaceAndRestartsOnReplacedText)
{
    StreamedText text(QStringLiteral("See "), true);
    text.update(QStringLiteral("See https://example.com/long/path"), true);
    for (double t = 1; t < 2; t += 0.016) text.step(t);
    EXPECT_EQ(text.shown(), u"See ");
    // A retried answer that does not continue the shown text starts over.
    text.update(QStringLiteral("Other"), true);
    EXPECT_EQ(text.shown(), QString());

    setReduceMotionOverride(true);
    StreamedText calm(QString(), true);
    calm.update(QStringLiteral("Everything at once, half"), true);
    EXPECT_EQ(calm.shown(), u"Everything at once, half");
    EXPECT_FALSE(calm.ticking());
}

TEST(StreamedTextSettled, HoldsBackAnUnfinishedTail)
{
    struct Case {
        const char* text;
        const char* settled;
    } cases[] = {
        {"Intro\n- ", "Intro\n"},
        {"Intro\n12.", "Intro\n"},
        {"Intro\n1234", "Intro\n1234"},
        {"Intro\n### ", "Intro\n"},
        {"Intro\n>", "Intro\n"},
        {"See [the pa", "See "},
        {"See [the page](https://exa", "See "},
        {"See [x](a(b", "See "},
        {"See [the page](https://example.com) now", "See [the page](https://example.com) now"},
        {"A [word]", "A "},
        {"Some **bold", "Some "},
        {"Some **bold** ok", "Some **bold** ok"},
        {"Run `ls", "Run "},
        {"```sh", "```sh"},
        {"Rule\n| a | b |", "Rule\n"},
        {"| a | b |\n| 1", ""},
        {"Rule\n| a | b |\n|---|---|\n| 1 | 2", "Rule\n| a | b |\n|---|---|\n"},
        {"Rule\n| a | b |\n|---|---|\n| 1 | 2 |", "Rule\n| a | b |\n|---|---|\n| 1 | 2 |"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StreamedText::settledMarkdown(QString::fromUtf8(c.text), true), QString::fromUtf8(c.settled))
            << c.text;
    EXPECT_EQ(StreamedText::settledMarkdown(QStringLiteral("Intro\n- "), false), u"Intro\n- ");
}

TEST(StreamedTextSettled, CopyTextDropsMarkupAndTheWorkLine)
{
    EXPECT_EQ(answerCopyText(
                  QStringLiteral("  Ask [@Budget](node:b1) about **this** and `code`.\n\n\u2063Used [B](node:b1)")),
              u"Ask Budget about this and code.");
    EXPECT_EQ(answerCopyText(QStringLiteral("# Title\n- [site](https://a.b/(x))")), u"# Title\n- site");
}

TEST(SourceChips, DomainsDropSubdomainsButKeepCountryLevels)
{
    struct Case {
        const char* url;
        const char* domain;
    } cases[] = {
        {"https://www.example.com/a", "example.com"},
        {"https://news.bbc.co.uk/x", "bbc.co.uk"},
        {"https://www.ox.ac.uk", "ox.ac.uk"},
        {"https://a.b.example.info", "example.info"},
        {"https://shop.example.co", "example.co"},
        {"https://localhost/x", "localhost"},
        {"not a url", "not a url"},
        {"mailto:someone", "mailto:someone"},
    };
    for (const Case& c : cases) EXPECT_EQ(sourceDomain(QString::fromUtf8(c.url)), QString::fromUtf8(c.domain)) << c.url;

    const QList<CoworkerTurn::WebSource> sources{
        {"First", "https://docs.example.com/1"},
        {"Second", "https://www.example.com/2"},
        {"", "https://a.org"},
        {"", "https://b.org"},
        {"", "https://c.org"},
        {"", "https://d.org"},
    };
    const auto unique = uniqueSources(sources);
    ASSERT_EQ(unique.size(), 5);
    EXPECT_EQ(unique[0].title, u"First");
    EXPECT_EQ(moreSourcesLabel(int(unique.size()) - 4), u"Show 1 more source");
    EXPECT_EQ(moreSourcesLabel(3), u"Show 3 more sources");
}

TEST(TokenFieldLayout, ChipsShareRowsAndTheFieldTakesTheRestOrARowOfItsOwn)
{
    // A field 35.2 high that wraps to two lines below 200 wide.
    const TokenFieldLayout::Measure field = [](double width) { return width < 200 ? 61.6 : 35.2; };
    const TokenFieldLayout layout{154, 6.6, 4.4, 9.9};
    const QList<QSizeF> chips{{120, 33}, {100, 33}};

    const auto narrow = layout.place(chips, field, 300);
    EXPECT_DOUBLE_EQ(narrow[0].x(), 0);
    EXPECT_DOUBLE_EQ(narrow[1].x(), 126.6);
    EXPECT_DOUBLE_EQ(narrow[2].x(), 9.9);
    EXPECT_DOUBLE_EQ(narrow[2].y(), 37.4);
    EXPECT_DOUBLE_EQ(narrow[2].width(), 300 - 9.9);

    const auto wide = layout.place(chips, field, 600);
    EXPECT_DOUBLE_EQ(wide[2].x(), 233.2);
    EXPECT_DOUBLE_EQ(wide[2].y(), 0);
    EXPECT_NEAR(wide[2].width(), 366.8, 1e-9);

    // Room enough by width, but the text would wrap there: a row of its own.
    const auto wraps = layout.place(chips, field, 400);
    EXPECT_DOUBLE_EQ(wraps[2].y(), 37.4);

    const auto alone = layout.place({}, field, 300);
    EXPECT_EQ(alone[0], QRectF(0, 0, 300, 35.2));
    EXPECT_DOUBLE_EQ(layout.sizeThatFits({}, field, std::nullopt).width(), 400);

    // A chip wider than the row stays first in its row.
    const auto big = layout.place({{500, 33}}, field, 300);
    EXPECT_EQ(big[0], QRectF(0, 0, 500, 33));
    EXPECT_DOUBLE_EQ(big[1].y(), 37.4);
}

TEST(TokenFieldLayout, BarRowAndPanelColumnShareOutTheRoom)
{
    const BarRow row{8};
    const auto frames = row.place(
        500, [](double) { return 40.0; }, {{300, 35}, {200, 35}}, [](int, double width) { return QSizeF(width, 35); });
    EXPECT_DOUBLE_EQ(frames[1].width(), 180);
    EXPECT_DOUBLE_EQ(frames[2].width(), 200); // the last keeps its ideal width
    EXPECT_DOUBLE_EQ(frames[0].width(), 500 - 188 - 208);
    EXPECT_DOUBLE_EQ(row.place(-5, [](double) { return 1.0; }, {}, {})[0].width(), 0);

    const PanelColumn column{300, 63.8, 105.6};
    EXPECT_EQ(column.heights({50, 400}), (QList<double>{50, 300}));
    EXPECT_EQ(column.heights({103.8, 400, 400}), (QList<double>{103.8, 260, 260}));
    EXPECT_EQ(column.heights({363.8, 400}), (QList<double>{363.8, 105.6}));
    EXPECT_EQ(PanelColumn{std::nullopt}.heights({500, 600}), (QList<double>{500, 600}));

    EXPECT_DOUBLE_EQ(cubicBezier(0, 0.3, 0.9), 0);
    EXPECT_DOUBLE_EQ(cubicBezier(1, 0.3, 0.9), 1);
    EXPECT_DOUBLE_EQ(cubicBezier(0.5, 0.5, 0.5), 0.5);
    EXPECT_NEAR(shimmerEase(0.5), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(shimmerEase(0), 0);
}

TEST(CaretFollower, FollowsTheEndThatMovesAndScrollsOnlyPastHalfAPoint)
{
    using Range = CaretFollower::Range;
    struct Case {
        Range selection;
        Range last;
        int followed;
    };
    const Case cases[] = {
        {{12, 0}, {}, 12},       // a caret is itself
        {{12, 0}, {3, 4}, 12},   // whatever came before
        {{10, 5}, {}, 15},       // a first selection: its end
        {{10, 5}, {10, 2}, 15},  // grown forward from the same start: the end
        {{8, 7}, {10, 5}, 8},    // grown backward: the start
        {{4, 20}, {10, 0}, 4},   // a caret at 10 selected back to 4
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaretFollower::followed(c.selection, c.last), c.followed)
            << c.selection.location << "+" << c.selection.length << " after " << c.last.location;

    // Content 300 tall seen through 100 from 100 down, with a margin of 6.6.
    const QRectF visible(0, 100, 400, 100);
    struct Scroll {
        CaretFollower::Line line;
        std::optional<double> to;
    };
    const Scroll scrolls[] = {
        {{QRectF(0, 140, 50, 26.4)}, std::nullopt},        // well inside
        {{QRectF(0, 106.9, 50, 26.4)}, std::nullopt},      // 6.6 above it lands 0.3 over the edge
        {{QRectF(0, 106.0, 50, 26.4)}, 99.4},              // 0.6 over the edge: up to the margin
        {{QRectF(0, 167.3, 50, 26.4)}, std::nullopt},      // the bottom 0.3 past
        {{QRectF(0, 180, 50, 26.4)}, 113},                 // below: its bottom and the margin in
        {{QRectF(0, 40, 50, 26.4), true, false}, 0},       // the first line shows the content's top
        {{QRectF(0, 250, 50, 26.4), false, true}, 200},    // the last line its bottom
        {{QRectF(0, 120, 50, 26.4), true, false}, 0},      // even when the line itself shows
        {{QRectF(0, 120, 50, 26.4), true, true}, 0},       // a line both first and last: the top wins
    };
    for (const Scroll& s : scrolls) {
        const std::optional<double> to = CaretFollower::scrollTo(s.line, 300, visible, 6.6);
        ASSERT_EQ(to.has_value(), s.to.has_value()) << s.line.rect.top();
        if (to) {
            EXPECT_NEAR(*to, *s.to, 1e-9) << s.line.rect.top();
        }
    }
}
