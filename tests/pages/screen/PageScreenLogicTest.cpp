// The computations under the page screen: where the reader is among the
// headings, the phrase matcher, the cover values and gradients, and the room
// of the screen trail.

#include "pages/document/OutlineProgress.h"
#include "pages/screen/PageColumn.h"
#include "pages/document/PageCover.h"
#include "pages/screen/PageTitleField.h"
#include "pages/editor/PageReveal.h"
#include "pages/screen/ScreenTrailPlan.h"

#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace corbelia {
namespace {

// One scroll position and what it must give. Progress counts headings: -1 is before the first, 0
// is at heading 0, and a fraction is part of the way to the next.
struct LineCase {
    const char* what;
    std::vector<double> tops;
    double offset, container, content;
    std::optional<double> line;
    double progress;
};

TEST(ReadingLine, FollowsTheScrollAndReachesTheLastHeading)
{
    // Away from the end the line is offset + container / 3, 300 in the mid-page case. Heading 400
    // draws near over 132 points from 400 - 132 - 1 = 267, so 33 of the 132 are covered and
    // progress is 0 + 0.25.
    const std::vector<LineCase> cases = {
        {"no headings", {}, 0, 600, 2000, std::nullopt, -1},
        // A third of the way down: 100 + 200.
        {"mid page, between headings", {100, 400, 900, 1500}, 100, 600, 2000, 300, 33 / 132.0},
        {"a heading exactly at the line + 1", {100, 301, 900}, 100, 600, 2000, 300, 1},
        {"a hair below it", {100, 301.01, 900}, 100, 600, 2000, 300, (301 + 100.505 - 301.01) / 100.505},
        {"before the first heading, far", {500, 900}, 0, 600, 2000, 200, -1},
        {"before the first heading, within 132", {250, 900}, 0, 600, 2000, 200, -1 + (201 + 132 - 250) / 132.0},
        // Too short to scroll: the line is pushed down to the last heading.
        {"too short to scroll", {50, 200, 500}, 0, 600, 500, 200 + (500 - 200) * 1.0, 2},
        // Scrolled to within a point of the end: at least the last top.
        {"at the end", {100, 400, 2300}, 1400.5, 600, 2000, 2300, 2},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto line = readingLine(c.tops, c.offset, c.container, c.content);
        ASSERT_EQ(line.has_value(), c.line.has_value());
        if (line) {
            EXPECT_NEAR(*line, *c.line, 1e-9);
        }
        EXPECT_NEAR(outlineProgress(c.tops, c.offset, c.container, c.content), c.progress, 1e-9);
    }
}

TEST(ReadingLine, PushesTowardsUnreachableHeadingsAsTheEndNears)
{
    // Content 1000 in a 600 view: room 400, third 200. The last heading at
    // 950 can never reach 600 by scrolling; the last reachable heading (500)
    // starts the push at 300.
    const std::vector<double> tops = {100, 500, 950};
    // At offset 300 the push has just begun, so the line is the plain 300 + 200 = 500. At 350 half
    // of the last 100 points of scrolling are gone, and half of the missing 950 - 600 = 350 is
    // added: 550 + 175 = 725.
    EXPECT_NEAR(*readingLine(tops, 300, 600, 1000), 500, 1e-9);
    EXPECT_NEAR(*readingLine(tops, 350, 600, 1000), 550 + 350 * 0.5, 1e-9);
    // Within a point of the end the last heading is read.
    EXPECT_NEAR(outlineProgress(tops, 399.5, 600, 1000), 2, 1e-9);
}

TEST(OutlineProgress, ApproachZonesAndQuietUpdates)
{
    // Headings 10 apart approach over 5 points; 400 apart over 132; equal
    // tops over 1.
    auto at = [](std::vector<double> tops, double line) { return outlineProgress(tops, line - 200, 600, 100000); };
    // The helper takes 200, a third of 600, off the wanted line. The gap of 10 gives a zone of 5
    // that starts at 1010 - 5 - 1 = 1004; the line at 1006.5 is 2.5 into it, half way.
    EXPECT_NEAR(at({1000, 1010, 5000}, 1000 + 10 - 5 - 1 + 2.5), 0.5, 1e-9);
    EXPECT_NEAR(at({1000, 1400, 5000}, 1400 - 132 - 1 + 66), 0.5, 1e-9);
    EXPECT_NEAR(at({1000, 1400, 5000}, 1400 - 132 - 1), 0, 1e-9);
    // Both tops are reached at 999 + 1, so the later of two equal headings counts.
    EXPECT_NEAR(at({1000, 1000, 5000}, 999), 1, 1e-9);

    OutlineProgress progress;
    QSignalSpy changes(&progress, &OutlineProgress::changed);
    EXPECT_EQ(progress.value(), -1);
    // A step of 0.001 from the starting -1 is swallowed and one of 0.003 is told, so tiny scroll
    // movements send no signal.
    progress.update(-0.999);
    EXPECT_EQ(changes.count(), 0);
    progress.update(-0.997);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_NEAR(progress.value(), -0.997, 1e-12);
}

TEST(RevealRange, IsLooseAboutCaseAndSpacingOnly)
{
    // The range is a start and a length in UTF-16 units of the text: in the first case Hello
    // begins at 4 and the match is 5 + 3 + 5 = 13 long, its three spaces included.
    struct Case {
        const char* what;
        QString phrase;
        QString text;
        std::optional<std::pair<int, int>> range;
    };
    const QString obj = QString(QChar(0xFFFC));
    const std::vector<Case> cases = {
        {"three spaces", "hello world", "Say Hello   World now", std::make_pair(4, 13)},
        {"tab", "a b", "xa\tb", std::make_pair(1, 3)},
        {"newline", "one two", "one\ntwo", std::make_pair(0, 7)},
        {"no-break space", "one two", QStringLiteral("one\u00A0two"), std::make_pair(0, 7)},
        {"attachment", "one two", "one" + obj + "two", std::make_pair(0, 7)},
        {"phrase spacing", "  Hello \n World ", "hello world", std::make_pair(0, 11)},
        {"accents differ", "cafe", QStringLiteral("caf\u00e9"), std::nullopt},
        {"quotes differ", "it's", QStringLiteral("it\u2019s"), std::nullopt},
        {"empty phrase", " \n ", "anything", std::nullopt},
        {"absent", "zebra", "horse", std::nullopt},
        // The first four words are found; the range runs for the whole
        // phrase's length, stopping at the end of the text.
        {"four words", "alpha beta gamma delta epsilon", "xx alpha beta gamma delta zeta",
         std::make_pair(3, 27)},
        {"short and missing", "ab cd", "ab ce", std::nullopt},
        {"surrogates kept", QStringLiteral("x \U0001F600 y"), QStringLiteral("X  \U0001F600 Y"), std::make_pair(0, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In the four-word case the phrase is 30 long but 27 units follow position 3, hence 27.
        // The two-word phrase gets no such help: ab alone does not count as a find.
        EXPECT_EQ(revealRange(c.phrase, c.text), c.range);
    }
}

TEST(RevealRange, CapsAViewersPhrase)
{
    EXPECT_EQ(cappedRevealPhrase(std::nullopt), std::nullopt);
    EXPECT_EQ(cappedRevealPhrase(QStringLiteral(" \n\t ")), std::nullopt);
    EXPECT_EQ(cappedRevealPhrase(QStringLiteral("  found \n")), QStringLiteral("found"));
    EXPECT_EQ(cappedRevealPhrase(QString(250, u'a'))->size(), 200);
    // Characters, not units: 250 emoji keep 200 whole ones.
    QString faces;
    for (int i = 0; i < 250; ++i) faces += QStringLiteral("\U0001F600");
    EXPECT_EQ(cappedRevealPhrase(faces)->size(), 400);
}

TEST(CoverValue, DrawsTonesPicturesOrThePlainFill)
{
    struct Case {
        QString value;
        CoverDrawing drawing;
    };
    // A value that names no known tone and no plain file name falls back to this. Tone names are
    // matched by case, and a picture's name may hold no separator and be neither one dot nor two.
    const CoverDrawing plain{CoverDrawing::Plain{}};
    const std::vector<Case> cases = {
        {"tone:sky", {CoverDrawing::Tone{QColor(0xB8, 0xD4, 0xF6), QColor(0xD9, 0xEC, 0xF9)}}},
        {"tone:graphite", {CoverDrawing::Tone{QColor(0x5B, 0x5B, 0x60), QColor(0x1F, 0x1F, 0x22)}}},
        {"tone:Sky", plain},
        {"tone:", plain},
        {"file:cover-1.jpg", {CoverDrawing::Picture{"cover-1.jpg"}}},
        {"file:", plain},
        {"file:../secret.jpg", plain},
        {"file:a/b.jpg", plain},
        {"file:a\\b.jpg", plain},
        {"file:..", plain},
        {"file:.", plain},
        {"cover:page-1", plain},
        {"sky", plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(CoverDrawing::of(c.value), c.drawing);
    }
    EXPECT_EQ(coverTones().size(), 6u);
    EXPECT_STREQ(coverTones().front().name, "sand");
    // The band takes 0.33 of the viewport up to 286: 600 gives 198, and the cap is met at 286 /
    // 0.33, about 866.67.
    EXPECT_NEAR(coverBandHeight(1000), 286, 1e-9);
    EXPECT_NEAR(coverBandHeight(600), 198, 1e-9);
    EXPECT_NEAR(coverBandHeight(0), 0, 1e-9);
    EXPECT_NEAR(coverBandHeight(866.67), 286, 1e-9);
}

TEST(CSSGradient, PointsBetweenTheCornersTheAnglePointsAt)
{
    // Points are in units of the box and may lie outside 0 to 1. For 300 x 100 at 135 degrees the
    // line runs from (50, -50) to (250, 150) through the centre, which is (1/6, -0.5) to (5/6,
    // 1.5). An empty box gets the two corners.
    struct Case {
        QSizeF size;
        double degrees;
        QPointF start, end;
    };
    const std::vector<Case> cases = {
        {{100, 100}, 135, {0, 0}, {1, 1}},
        {{300, 100}, 135, {1 / 6.0, -0.5}, {5 / 6.0, 1.5}},
        {{300, 100}, 90, {0, 0.5}, {1, 0.5}},
        {{300, 100}, 0, {0.5, 1}, {0.5, 0}},
        {{0, 0}, 135, {0, 0}, {1, 1}},
    };
    for (const Case& c : cases) {
        const auto [start, end] = cssGradientPoints(c.size, c.degrees);
        EXPECT_NEAR(start.x(), c.start.x(), 1e-4);
        EXPECT_NEAR(start.y(), c.start.y(), 1e-4);
        EXPECT_NEAR(end.x(), c.end.x(), 1e-4);
        EXPECT_NEAR(end.y(), c.end.y(), 1e-4);
    }
}

TEST(ScreenTrailPlan, DropsHomeBeforeBackAsRoomShrinks)
{
    struct Case {
        double room, pill;
        bool home, back;
        double pillRoom;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Home and Back take 52.8 each and the gap after the pill 8.8. With 400 the pill may have 400
    // - 8.8 - 105.6 = 285.6, and its 100 leave enough for both. With 300 just 85.6 would be left,
    // so Home goes and the pill gets 238.4.
    const std::vector<Case> cases = {
        {400, 100, true, true, 285.6},
        {300, 100, false, true, 238.4},
        {120, 0, false, false, 111.2},
        {inf, 100, true, true, inf},
        // A wide pill pushes Back out too once less than 88 is left.
        {400, 260, false, false, 391.2},
        {400, 240, false, true, 338.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        const ScreenTrailPlan plan = ScreenTrailPlan::of(c.room, c.pill);
        EXPECT_EQ(plan.home, c.home);
        EXPECT_EQ(plan.back, c.back);
        // Infinity minus infinity is not a number, which a near check would fail, so endless room
        // is compared for equality.
        if (std::isinf(c.pillRoom)) {
            EXPECT_EQ(plan.pillRoom, c.pillRoom);
        } else {
            EXPECT_NEAR(plan.pillRoom, c.pillRoom, 1e-9);
        }
    }
}

TEST(PageColumnFrame, CentresTheReadingColumnAndKeepsRoomForTheOutline)
{
    struct Case {
        double width;
        bool fullWidth, cover;
        double leading, trailing, columnWidth, top;
    };
    // From 876 down to 845 wide the trailing pad is 920 - width, which holds the text's right edge
    // 75 from the window's: at 860 the box is 830, so 15 are free on each side, and 15 + 60 = 75.
    // Below that the pad stays 75 and the column narrows: 600 - 145.4 = 454.6.
    const std::vector<Case> cases = {
        {1200, false, false, 70.4, 44, 699.6, 96.8},
        {1200, false, true, 70.4, 44, 699.6, 26.4},
        {870, false, false, 70.4, 50, 699.6, 96.8},
        {860, false, false, 70.4, 60, 699.6, 96.8},
        {850, false, false, 70.4, 70, 699.6, 96.8},
        {844.8, false, false, 70.4, 75, 699.4, 96.8},
        {600, false, false, 70.4, 75, 454.6, 96.8},
        {990, true, false, 105.6, 105.6, 778.8, 96.8},
        {989, true, false, 70.4, 74.8, 843.8, 96.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const PageColumn::Frame f = PageColumn::readingFrame(c.width, c.fullWidth, c.cover);
        EXPECT_NEAR(f.leading, c.leading, 1e-9);
        EXPECT_NEAR(f.trailing, c.trailing, 1e-9);
        EXPECT_NEAR(f.width, c.columnWidth, 1e-9);
        EXPECT_NEAR(f.top, c.top, 1e-9);
        // Centred: the padded box sits in the middle.
        EXPECT_NEAR(f.x - f.leading, c.width - (f.x + f.width + f.trailing), 1e-9);
    }
    // Up to and including a veil of 57.2 the strip is 0.45 of it, 25.74 at 57.2; past that it is
    // the full 57.2.
    for (const auto& [veil, strip] : std::vector<std::pair<double, double>>{{70.4, 57.2}, {57.2, 25.74}, {60, 57.2}, {22, 9.9}})
        EXPECT_NEAR(PageColumn::dragStripHeight(veil), strip, 1e-9) << veil;
    EXPECT_EQ(PageColumn::shownTitle(QStringLiteral("Corbelia")), QString());
    EXPECT_EQ(PageColumn::shownTitle(QStringLiteral("Corbelia notes")), QStringLiteral("Corbelia notes"));
}

TEST(PageTitle, SplitsAtTheCaretAndFlattensLineBreaks)
{
    struct Case {
        QString title;
        int at;
        QString kept, carried;
    };
    // Spaces on both sides of the cut go, as in Notes today cut at 6. When nothing but spaces
    // follows the caret, the title is kept as typed; a caret past the end counts as the end.
    const std::vector<Case> cases = {
        {"Meeting notes draft", 13, "Meeting notes", "draft"},
        {"Meeting notes draft", 19, "Meeting notes draft", ""},
        {"Notes today", 6, "Notes", "today"},
        {"Plans   ", 5, "Plans   ", ""},
        {"Trip\tplan", 4, "Trip", "plan"},
        {"Far", 99, "Far", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const auto [kept, carried] = PageTitleField::split(c.title, c.at);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(carried, c.carried);
    }
    EXPECT_EQ(PageTitleField::flattened(QStringLiteral("first line\nsecond line")), u"first line second line");
    // A carriage return and line feed together make one space, not two.
    EXPECT_EQ(PageTitleField::flattened(QStringLiteral("a\r\nb\rc")), u"a b c");
    EXPECT_EQ(PageTitleField::flattened(QStringLiteral("keeps\u2028this")), QStringLiteral("keeps\u2028this"));
}

} // namespace
} // namespace corbelia
