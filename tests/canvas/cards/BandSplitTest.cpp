#include "canvas/cards/BandSplit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>

namespace corbelia::test {

namespace {

// What each band of `split` takes where row `y` takes work(y).
std::vector<double> timesOf(const BandSplit& split, const std::function<double(int)>& work)
{
    std::vector<double> times;
    for (int k = 0; k < split.count(); ++k) {
        double sum = 0;
        for (int y = split.edges()[k]; y < split.edges()[k + 1]; ++y) sum += work(y);
        times.push_back(sum);
    }
    return times;
}

double slowest(const std::vector<double>& times)
{
    return *std::max_element(times.cbegin(), times.cend());
}

double mean(const std::vector<double>& times)
{
    return std::accumulate(times.cbegin(), times.cend(), 0.0) / double(times.size());
}

} // namespace

// Until times come, the bands are of equal height (to a row), cover every
// row once, and are as many as asked where each keeps a few rows.
TEST(BandSplit, StartsWithBandsOfEqualHeight)
{
    struct Case {
        int height, count, bands;
    };
    for (const Case c : {Case{1800, 14, 14}, Case{700, 14, 14}, Case{1801, 13, 13}, Case{100, 14, 6}, Case{10, 4, 1},
                         Case{0, 4, 1}, Case{64, 1, 1}}) {
        BandSplit split;
        split.fit(c.height, c.count);
        ASSERT_EQ(split.count(), c.bands) << c.height << " rows in " << c.count;
        EXPECT_EQ(split.edges().front(), 0);
        EXPECT_EQ(split.edges().back(), c.height);
        for (int k = 0; k < split.count(); ++k) {
            const QRect rows = split.rows(k, 50);
            EXPECT_EQ(rows.top(), split.edges()[k]);
            EXPECT_EQ(rows.width(), 50);
            EXPECT_LE(std::abs(rows.height() - c.height / c.bands), 1) << c.height << " rows, band " << k;
        }
    }
}

// Bands whose rows hold uneven work move their cuts, over a few frames,
// until the slowest band takes about its share; the cuts stay in order
// and each band keeps some rows.
TEST(BandSplit, CutsWhereEachBandTakesItsShare)
{
    constexpr int height = 1800, count = 14;
    struct Case {
        const char* name;
        std::function<double(int)> work;
    };
    const Case cases[] = {
        {"all the work in the top third", [](int y) { return y < 600 ? 1.0 : 0.02; }},
        {"a heavy stripe in the middle", [](int y) { return y >= 800 && y < 1100 ? 8.0 : 1.0; }},
        {"growing down the picture", [](int y) { return 0.1 + y / 100.0; }},
        {"rows of cards and gaps", [](int y) { return (y / 90) % 2 ? 0.3 : 2.0; }},
    };
    for (const Case& c : cases) {
        BandSplit split;
        split.fit(height, count);
        const double before = slowest(timesOf(split, c.work)) / mean(timesOf(split, c.work));
        for (int frame = 0; frame < 12; ++frame) split.took(timesOf(split, c.work));
        const std::vector<double> after = timesOf(split, c.work);
        EXPECT_GT(before, 1.2) << c.name << ": uneven to start with";
        EXPECT_LT(slowest(after) / mean(after), 1.06) << c.name;
        ASSERT_EQ(split.count(), count) << c.name;
        for (int k = 0; k < count; ++k) EXPECT_GE(split.edges()[k + 1] - split.edges()[k], 16) << c.name;
    }
}

// Times that differ by a little from frame to frame (the machine's noise)
// leave even cuts where they are; times of another count, or not measured,
// teach nothing; another height starts again from equal bands.
TEST(BandSplit, KeepsItsCutsThroughNoise)
{
    BandSplit split;
    split.fit(1800, 14);
    const QList<int> even = split.edges();
    for (int frame = 0; frame < 20; ++frame) {
        std::vector<double> times;
        for (int k = 0; k < 14; ++k) times.push_back((k + frame) % 2 ? 1.02 : 0.98);
        split.took(times);
        ASSERT_EQ(split.edges(), even) << "frame " << frame;
    }
    for (const std::vector<double>& wrong :
         {std::vector<double>(13, 1.0), std::vector<double>{5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1},
          std::vector<double>{5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, std::nan("")}}) {
        split.took(wrong);
        EXPECT_EQ(split.edges(), even);
    }
    for (int frame = 0; frame < 4; ++frame) split.took({9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_LT(split.edges()[1], even[1]) << "the heavy top band is cut smaller";
    split.fit(1800, 14);
    EXPECT_NE(split.edges(), even) << "the same picture keeps what it learnt";
    split.fit(1700, 14);
    EXPECT_EQ(split.edges()[1], 1700 / 14);
    split.cut({100, 50, 1700, 900, 2000});
    EXPECT_EQ(split.edges(), (QList<int>{0, 100, 900, 1700})) << "cuts out of order or outside are left out";
}

// Cuts that fall inside rows kept out move to the nearer end of them
// (spans that meet are one), in order; those outside stay.
TEST(BandSplit, KeepsItsCutsOutOfRowsDrawnTurned)
{
    struct Case {
        const char* name;
        QList<std::pair<int, int>> spans;
        QList<int> edges;
    };
    // Equal cuts of 1400 rows in 7: 200, 400, ... 1200.
    const Case cases[] = {
        {"none", {}, {0, 200, 400, 600, 800, 1000, 1200, 1400}},
        {"one cut nearer the top", {{190, 260}}, {0, 190, 400, 600, 800, 1000, 1200, 1400}},
        {"one cut nearer the bottom", {{120, 210}}, {0, 210, 400, 600, 800, 1000, 1200, 1400}},
        {"a cut on an edge stays", {{200, 300}}, {0, 200, 400, 600, 800, 1000, 1200, 1400}},
        {"two spans that meet", {{580, 700}, {650, 810}}, {0, 200, 400, 580, 810, 1000, 1200, 1400}},
        {"two cuts into one band", {{350, 1100}}, {0, 200, 350, 350, 1100, 1100, 1200, 1400}},
        {"beyond the picture", {{-40, 260}, {1190, 1500}}, {0, 260, 400, 600, 800, 1000, 1190, 1400}},
    };
    for (const Case& c : cases) {
        BandSplit split;
        split.fit(1400, 7);
        split.keepOut(c.spans);
        EXPECT_EQ(split.edges(), c.edges) << c.name;
    }
}

} // namespace corbelia::test
