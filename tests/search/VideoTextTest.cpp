#include "ExtractionFiles.h"

#include "search/TextExtraction.h"
#include "search/VideoText.h"

namespace corbelia::test {
namespace {

class VideoText : public ExtractionFiles {};

TEST_F(VideoText, DescribesTheVideoAndReadsItsWordiestStill)
{
    EXPECT_EQ(corbelia::VideoText::videoText(fixture(QStringLiteral("Holiday_Beach.mov"))),
              QStringLiteral("Video · Holiday Beach · 0:06 · 640×360\nPRUNING DAY"));
    // Recorded upright, shown turned: the shown size; no name words left.
    EXPECT_EQ(corbelia::VideoText::videoText(fixture(QStringLiteral("PXL_20240101_123456789.mp4"))),
              QStringLiteral("Video · 0:03 · 180×320"));
    EXPECT_FALSE(corbelia::VideoText::videoText(fixture(QStringLiteral("voice-only.mp4"))));
    EXPECT_EQ(corbelia::TextExtraction::extractText({QStringLiteral("v"), fixture(QStringLiteral("voice-only.mp4")),
                                                     QStringLiteral("video/mp4")}, false),
              (corbelia::TextExtraction::Result{QStringLiteral("none"), std::nullopt}));
    EXPECT_FALSE(corbelia::VideoText::videoText(write(QStringLiteral("broken.mov"), "not a movie")));
}

TEST_F(VideoText, WritesTheRunningTime)
{
    const std::pair<double, const char*> cases[] = {
        {42, "0:42"}, {754, "12:34"}, {3725, "1:02:05"}, {3599.4, "59:59"}, {3599.5, "1:00:00"}, {0.4, "0:00"}};
    for (const auto& [seconds, shown] : cases)
        EXPECT_EQ(corbelia::VideoText::runningTime(seconds), QString::fromLatin1(shown)) << seconds;
}

TEST_F(VideoText, KeepsTheLabelsSeenMostOften)
{
    corbelia::VideoText::Tallies tallies;
    const auto see = [&](const QStringList& labels) {
        for (const QString& label : labels) {
            if (!tallies.counts.contains(label)) tallies.order << label;
            ++tallies.counts[label];
        }
    };
    see({QStringLiteral("beach"), QStringLiteral("sky")});
    see({QStringLiteral("sea"), QStringLiteral("sky")});
    see({QStringLiteral("sea"), QStringLiteral("sky")});
    for (int i = 0; i < 12; ++i) see({QStringLiteral("w%1").arg(i)});
    const QStringList kept = corbelia::VideoText::keptLabels(tallies);
    ASSERT_EQ(kept.size(), 12);
    EXPECT_EQ(kept.mid(0, 4), (QStringList{QStringLiteral("sky"), QStringLiteral("sea"), QStringLiteral("beach"), QStringLiteral("w0")}));
    EXPECT_EQ(corbelia::VideoText::describe(QStringLiteral("Holiday_Beach.mov"), {42, 1920, 1080}, kept.mid(0, 2)),
              QStringLiteral("Video · Holiday Beach · 0:42 · 1920×1080 · shows sky, sea"));
}

} // namespace
} // namespace corbelia::test
