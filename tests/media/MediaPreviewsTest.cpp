/*
 * Checks the small previews of media and archives: duration texts, the moment a still is taken,
 * the names listed from a zip, and the bars drawn for sound. Pure calculations get tables of
 * inputs and expected results. Zip reading gets archives built byte by byte in a temporary folder,
 * while stills and waves get clips made by FFmpeg during the run. The zip cache steps build on one
 * another, since they rewrite a file under a path already cached and then ask again.
 */
#include "support/TestSupport.h"
#include "media/MediaPreviews.h"
#include "viewers/MediaTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace corbelia;
using namespace corbelia::test;

namespace {

// A zip's central directory and end record; the reader needs nothing else.
QByteArray zipOf(const QList<QByteArray>& names, int commentLength = 0, quint32 offset = 0)
{
    // Bytes left unset stay zero, the extra and comment lengths included, so the next header
    // starts right after the name. The entry counts in the end record stay zero too, which leaves
    // the directory's size and offset to guide the reader. Whoever puts bytes in front must pass
    // their number as the offset, and a comment length has to fit 16 bits.
    QByteArray directory;
    for (const QByteArray& name : names) {
        QByteArray header(46, '\0');
        qToLittleEndian<quint32>(0x02014b50, header.data());
        qToLittleEndian<quint16>(static_cast<quint16>(name.size()), header.data() + 28);
        directory += header + name;
    }
    QByteArray end(22, '\0');
    qToLittleEndian<quint32>(0x06054b50, end.data());
    qToLittleEndian<quint32>(static_cast<quint32>(directory.size()), end.data() + 12);
    qToLittleEndian<quint32>(offset, end.data() + 16);
    qToLittleEndian<quint16>(static_cast<quint16>(commentLength), end.data() + 20);
    return directory + end + QByteArray(commentLength, 'c');
}

QStringList names(const ZipListing::Listing& listing)
{
    QStringList shown;
    // The slash makes a plain comparison of strings also check whether an item was taken for a
    // folder.
    for (const ZipListing::Item& item : listing.items) shown << (item.folder ? item.name + u'/' : item.name);
    return shown;
}

} // namespace

TEST(MediaPreviews, DurationTextsAndStillTimes)
{
    struct Shown {
        double seconds;
        const char* text;
    };
    // Seconds are rounded before they are split into minutes and hours: 59.5 becomes 60 and shows
    // as 1:00, not 0:60, while 3599.4 becomes 3599 and stays below the hour.
    for (const Shown& s : {Shown{2, "0:02"}, Shown{65.4, "1:05"}, Shown{59.5, "1:00"}, Shown{59.6, "1:00"},
                           Shown{600, "10:00"}, Shown{3599.4, "59:59"}, Shown{3725, "1:02:05"}})
        EXPECT_EQ(durationText(s.seconds), QString::fromLatin1(s.text)) << s.seconds;

    struct Time {
        std::optional<double> duration;
        double at;
    };
    // The expected times are a quarter of the duration, at most one second: 3 gives 0.75, and 600
    // would give 150 but stops at 1.0. An unknown or infinite duration falls back to 0.5.
    for (const Time& t : {Time{2, 0.5}, Time{600, 1.0}, Time{3, 0.75}, Time{std::nullopt, 0.5},
                          Time{std::numeric_limits<double>::infinity(), 0.5}})
        EXPECT_DOUBLE_EQ(VideoStills::frameTime(t.duration), t.at);

    EXPECT_EQ(mediaCacheKey(QStringLiteral("/a/b.zip"), 12), QStringLiteral("/a/b.zip|12.0"));
}

TEST(ZipListingTest, TopLevelNamesInOrderAndCut)
{
    struct Case {
        const char* name;
        QStringList entries;
        QStringList shown;
        int count;
    };
    QStringList fifteen, twelve;
    for (int i = 1; i <= 15; ++i) fifteen << QStringLiteral("f%1.txt").arg(i, 2, 10, QChar(u'0'));
    for (int i = 1; i <= 12; ++i) twelve << QStringLiteral("f%1.txt").arg(i, 2, 10, QChar(u'0'));
    // The count is of distinct top-level names before the cut, so fifteen files show twelve and
    // still count 15. Entries below one folder fold into it: "docs/" and "docs/a.txt" are one
    // item. A folder holding nothing but litter, like "sub/", is still listed.
    const Case cases[] = {
        {"folders first, then by name", {"docs/", "docs/a.txt", "b.txt", "A.txt"}, {"docs/", "A.txt", "b.txt"}, 3},
        {"numbers by value", {"file10", "file2"}, {"file2", "file10"}, 2},
        {"system litter and rooted names left out", {"__MACOSX/x", ".DS_Store", "Thumbs.db", "/etc/x", "sub/.DS_Store"},
         {"sub/"}, 1},
        {"a file that turns out a folder", {"a", "a/b"}, {"a/"}, 1},
        {"twelve of fifteen", fifteen, twelve, 15},
        {"nothing left", {"__MACOSX/a", "__MACOSX/b"}, {}, 0},
    };
    for (const Case& c : cases) {
        const ZipListing::Listing listing = ZipListing::collect(c.entries);
        EXPECT_EQ(names(listing), c.shown) << c.name;
        EXPECT_EQ(listing.count, c.count) << c.name;
    }
}

TEST(ZipListingTest, ReadsTheCentralDirectoryAndSurvivesDamage)
{
    QTemporaryDir dir;
    const auto file = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        writeFile(path, bytes);
        return path;
    };
    // The byte 0xff is not valid UTF-8, so that name must come back with a replacement character
    // instead of spoiling the listing.
    const QByteArray good = zipOf({"docs/", "docs/a.txt", "b.txt", "bad\xff.txt"});
    QByteArray damaged = good;
    damaged[0] = 'X'; // the first central header's signature broken

    EXPECT_FALSE(ZipListing::read(file("empty.zip", QByteArray())));
    // An end record takes 22 bytes, so 21 is the longest file that is too short to hold one.
    EXPECT_FALSE(ZipListing::read(file("short.zip", QByteArray(21, 'P'))));
    EXPECT_FALSE(ZipListing::read(file("no-end.zip", QByteArray(4000, 'x'))));
    EXPECT_FALSE(ZipListing::read(dir.filePath(QStringLiteral("missing.zip"))));

    const std::optional<ZipListing::Listing> read = ZipListing::read(file("good.zip", good));
    ASSERT_TRUE(read);
    EXPECT_EQ(names(*read), (QStringList{"docs/", "b.txt", QStringLiteral("bad\uFFFD.txt")}));

    const std::optional<ZipListing::Listing> broken = ZipListing::read(file("damaged.zip", damaged));
    ASSERT_TRUE(broken); // an end record but no directory to walk: an empty listing, the glyph shows
    EXPECT_TRUE(broken->items.isEmpty());

    // The longest comment still leaves the end record at the tail's start.
    const std::optional<ZipListing::Listing> commented =
        ZipListing::read(file("comment.zip", QByteArray(100, '\0') + zipOf({"x.txt"}, 65535, 100)));
    // The end record starts 22 + 65535 = 65557 bytes before the end of the file, and a search
    // through a shorter tail would miss it. The 100 bytes in front also show that the directory is
    // found by its recorded offset.
    ASSERT_TRUE(commented);
    EXPECT_EQ(names(*commented), QStringList{"x.txt"});

    // Cached under path and time, failures too.
    const QString path = dir.filePath(QStringLiteral("good.zip"));
    EXPECT_FALSE(ZipListing::cached(path, 5));
    EXPECT_EQ(ZipListing::listing(path, 5), read);
    // Emptying the file tells a cached answer from a fresh one: time 5 must still give the old
    // listing, while time 6 has to read and fail.
    writeFile(path, QByteArray());
    EXPECT_EQ(ZipListing::listing(path, 5), read); // the same version is not read again
    EXPECT_FALSE(ZipListing::listing(path, 6));
    // Two optionals are nested here. The outer one says whether this version was looked up, the
    // inner one whether a listing came of it, so a remembered failure differs from a version never
    // asked for.
    ASSERT_TRUE(ZipListing::cached(path, 6));
    EXPECT_FALSE(ZipListing::cached(path, 6)->has_value());

    // Versions past the bound push the oldest out instead of piling up.
    for (int version = 0; version < ZipListing::listingsKept + 10; ++version)
        ZipListing::listing(path, 1000 + version);
    // The file is empty by now, so these are remembered failures, and they count towards the bound
    // like listings. The loop adds ten more than are kept, which pushes out version 1000 while the
    // last one stays.
    EXPECT_FALSE(ZipListing::cached(path, 1000)) << "the oldest version went";
    EXPECT_TRUE(ZipListing::cached(path, 1000 + ZipListing::listingsKept + 9));
}

TEST(AudioWavesTest, LevelsOfRunsAndBarShapes)
{
    struct Case {
        const char* name;
        std::vector<float> samples;
    };
    std::vector<float> twenty(20), hundred(100), silence(8000, 0.0f), ramp(300'000);
    for (size_t i = 0; i < twenty.size(); ++i) twenty[i] = static_cast<float>(i + 1) / 20;
    for (size_t i = 0; i < hundred.size(); ++i) hundred[i] = i < 72 ? static_cast<float>(i % 2) : 9.0f;
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / static_cast<float>(ramp.size());

    AudioWaves::Levels few;
    few.add(twenty.data(), 20);
    const QList<double> fewBars = few.bars().value_or(QList<double>());
    ASSERT_EQ(fewBars.size(), 36);
    // Fewer samples than bars give one bar per sample, and the rest stay at zero. The loudest
    // sample is 1.0, so scaling to the peak changes nothing.
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(fewBars[i], (i + 1) / 20.0, 1e-6) << i;
    for (int i = 20; i < 36; ++i) EXPECT_EQ(fewBars[i], 0) << i;

    // 100 samples: runs of 2, the last 28 (the loud ones) take no part.
    AudioWaves::Levels pairs;
    pairs.add(hundred.data(), 100);
    // 100 / 36 gives runs of 2, covering 72 samples. Each pair of 0 and 1 has a root mean square
    // of about 0.707, which scaling to the loudest run lifts to 1. Had the nines counted, they
    // would set the peak and shrink these bars.
    for (const double bar : pairs.bars().value_or(QList<double>())) EXPECT_NEAR(bar, 1.0, 1e-6);

    AudioWaves::Levels quiet;
    quiet.add(silence.data(), static_cast<qint64>(silence.size()));
    // Silence has no peak to divide by, yet must give bars of zero; no samples at all give no
    // bars.
    for (const double bar : quiet.bars().value_or(QList<double>())) EXPECT_EQ(bar, 0);
    EXPECT_FALSE(AudioWaves::Levels().bars());

    // A long track keeps merged runs, not samples, and gives the same bars.
    AudioWaves::Levels merged;
    for (size_t at = 0; at < ramp.size(); at += 1000) merged.add(ramp.data() + at, 1000);
    // The 36 zeros keep the indexing below in range if no bars come back.
    const QList<double> mergedBars = merged.bars().value_or(QList<double>(36));
    // 300000 / 36 gives runs of 8333 samples, and the last 12 are left over. The ramp only rises,
    // so the last run is the loudest and serves as the divisor below.
    const qint64 b = static_cast<qint64>(ramp.size()) / 36;
    std::vector<double> exact;
    for (int i = 0; i < 36; ++i) {
        double sum = 0;
        for (qint64 k = i * b; k < (i + 1) * b; ++k) sum += double(ramp[k]) * ramp[k];
        exact.push_back(std::sqrt(sum / b));
    }
    for (int i = 0; i < 36; ++i) EXPECT_NEAR(mergedBars[i], exact[i] / exact.back(), 2e-3) << i;

    // Shapes: a 76-point area, one level at the left, half a level, the least height.
    const QList<QRectF> across = AudioWaves::barRects(QList<double>(36, 1.0), QRectF(0, 0, 76, 100));
    // 36 bars of width 2 take 72 of the 76 points, and the other 4 are shared among 35 gaps, a
    // step of about 2.114. The last bar then ends exactly at the right edge.
    EXPECT_NEAR(across[1].left() - across[0].left(), (76.0 - 72) / 35 + 2, 1e-9);
    EXPECT_NEAR(across.last().right(), 76, 1e-9);
    EXPECT_EQ(AudioWaves::barRects({0.3}, QRectF(10, 0, 50, 100)).first().left(), 10);
    // Half of the height 100 is 50, centred, so the bar starts at 25.
    EXPECT_EQ(AudioWaves::barRects({0.5}, QRectF(0, 0, 50, 100)).first(), QRectF(0, 25, 2, 50));
    EXPECT_EQ(AudioWaves::barRects({0.0}, QRectF(0, 0, 50, 100)).first().height(), 4);
    EXPECT_TRUE(AudioWaves::barRects({}, QRectF(0, 0, 50, 100)).isEmpty());
}

TEST(MediaPreviews, RealMediaFromFFmpeg)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    const QString portrait = dir.filePath(QStringLiteral("portrait.mp4"));
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    const QString quiet = dir.filePath(QStringLiteral("quiet.wav"));
    ASSERT_TRUE(makeMedia(videoOf(3, 1280, 720), video));
    const QString landscape = dir.filePath(QStringLiteral("landscape.mp4"));
    // This clip has to exist before the next call, which reads it as input.
    ASSERT_TRUE(makeMedia(videoOf(1, 320, 240), landscape));
    // Recorded turned: the stream asks to be shown a quarter turn round.
    ASSERT_TRUE(makeMedia({"-i", landscape, "-c", "copy", "-metadata:s:v:0", "rotate=90"}, portrait));
    ASSERT_TRUE(makeMedia(toneOf(2), tone));
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "1"}, quiet));

    const std::optional<VideoStills::Still> still = VideoStills::make(video);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->image.size(), QSize(640, 360));
    ASSERT_TRUE(still->duration);
    EXPECT_NEAR(*still->duration, 3, 0.1);
    EXPECT_EQ(durationText(*still->duration), QStringLiteral("0:03"));

    const std::optional<VideoStills::Still> upright = VideoStills::make(portrait);
    ASSERT_TRUE(upright);
    // The stream is copied, so its coded pictures are still 320 by 240; the swapped size shows
    // that the rotation was applied.
    EXPECT_EQ(upright->image.size(), QSize(240, 320));

    const AudioWaves::Wave wave = AudioWaves::wave(tone);
    ASSERT_TRUE(wave.bars);
    EXPECT_EQ(wave.bars->size(), 36);
    for (const double bar : wave.bars.value_or(QList<double>())) EXPECT_GT(bar, 0.9); // a steady tone
    ASSERT_TRUE(wave.duration);
    EXPECT_NEAR(*wave.duration, 2, 0.05);
    const AudioWaves::Wave silent = AudioWaves::wave(quiet);
    ASSERT_TRUE(silent.bars);
    for (const double bar : silent.bars.value_or(QList<double>())) EXPECT_EQ(bar, 0);

    // Hostile and missing: no crash, nothing to show.
    const QString noStream = dir.filePath(QStringLiteral("nothing.mp4"));
    // The length is given because the first byte is zero and would otherwise end the text at once.
    // The literal is split so that the "f" is not read as another hex digit of the escape before
    // it.
    writeFile(noStream, QByteArray("\x00\x00\x00\x18" "ftypmp42", 12) + QByteArray(500, '\0'));
    EXPECT_FALSE(VideoStills::make(noStream));
    EXPECT_FALSE(VideoStills::make(tone)); // sound only
    EXPECT_FALSE(AudioWaves::wave(noStream).bars);
    EXPECT_FALSE(AudioWaves::wave(dir.filePath(QStringLiteral("gone.mp3"))).bars);
    EXPECT_FALSE(AudioWaves::wave(video).bars); // no sound in it
}
