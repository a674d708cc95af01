#include "ExtractionFiles.h"

#include "search/TextExtraction.h"
#include "search/VideoText.h"
#include "platform/SceneClassifier.h"

namespace corbelia::test {
namespace {

// A classifier that gives the n-th still read the n-th set of labels, as a
// model would see each still's scene.
class VideoText : public ExtractionFiles {
protected:
    void TearDown() override { SceneClassifier::install({}); }
    void classifyStillsAs(std::vector<QStringList> stills)
    {
        SceneClassifier::install([this, stills](const QImage& picture, const QRectF& region) {
            std::vector<SceneClassifier::Observation> seen;
            // Only the whole picture answers; its tiles add nothing.
            if (region != QRectF(QPointF(0, 0), QSizeF(picture.size()))) return seen;
            if (read < stills.size())
                for (const QString& label : stills[read]) seen.push_back({label, 0.9f});
            ++read;
            return seen;
        });
    }
    size_t read = 0;
};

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
    // Still labels of equal confidence come in the identifiers' order.
    QStringList ten, two;
    for (int i = 0; i < 10; ++i) ten << QStringLiteral("w%1").arg(i, 2, 10, QChar(u'0'));
    two << QStringLiteral("w10") << QStringLiteral("w11");
    classifyStillsAs({{QStringLiteral("beach"), QStringLiteral("sky")},
                      {QStringLiteral("sea"), QStringLiteral("sky")},
                      {QStringLiteral("sea"), QStringLiteral("sky")},
                      ten,
                      two});
    // Too small for words: only the labels are read.
    const QImage tiny(2, 2, QImage::Format_RGB32);
    corbelia::VideoText::Tallies tallies;
    for (int still = 0; still < 5; ++still) corbelia::VideoText::readStill(tiny, tallies);
    const QStringList kept = corbelia::VideoText::keptLabels(tallies);
    // Three stills before two, two before one, equals as first seen, twelve in all.
    ASSERT_EQ(kept.size(), 12);
    EXPECT_EQ(kept.mid(0, 4), (QStringList{QStringLiteral("sky"), QStringLiteral("sea"), QStringLiteral("beach"), QStringLiteral("w00")}));
    EXPECT_EQ(kept.last(), QStringLiteral("w08"));
    // A still was read, and none held words.
    ASSERT_TRUE(tallies.best.has_value());
    EXPECT_FALSE(*tallies.best);
    EXPECT_EQ(corbelia::VideoText::describe(QStringLiteral("Holiday_Beach.mov"), {42, 1920, 1080}, kept.mid(0, 2)),
              QStringLiteral("Video · Holiday Beach · 0:42 · 1920×1080 · shows sky, sea"));
}

TEST_F(VideoText, ShowsTheLabelsInItsLine)
{
    classifyStillsAs({{QStringLiteral("orchard")},
                      {QStringLiteral("ladder"), QStringLiteral("orchard")},
                      {QStringLiteral("orchard")},
                      {QStringLiteral("ladder")}});
    EXPECT_EQ(corbelia::VideoText::videoText(fixture(QStringLiteral("Holiday_Beach.mov"))),
              QStringLiteral("Video · Holiday Beach · 0:06 · 640×360 · shows orchard, ladder\nPRUNING DAY"));
    EXPECT_EQ(read, 4u);
}

TEST_F(VideoText, AStillFarFromItsTimeIsNotTaken)
{
    // Frames at 0 s and 8 s only, 8.1 s long: the stills are asked at
    // 1.2, 3.2, 5.3 and 7.3 s, and only the last has a frame within 1 s.
    classifyStillsAs({{QStringLiteral("snow")}, {QStringLiteral("snow")}, {QStringLiteral("snow")}, {QStringLiteral("snow")}});
    EXPECT_EQ(corbelia::VideoText::videoText(fixture(QStringLiteral("Two_Frames.mp4"))),
              QStringLiteral("Video · Two Frames · 0:08 · 320×180 · shows snow"));
    EXPECT_EQ(read, 1u);
}

} // namespace
} // namespace corbelia::test
