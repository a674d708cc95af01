#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

// What the cards of zip archives, videos and audio files show in place of a
// thumbnail: the archive's top-level names, a still with the running time,
// a waveform of 36 bars. Read off the main thread, kept in process-wide
// memory caches under the file's path and modification time (so a changed
// file is read again and nothing needs removing). No display needed; any
// thread.

// The key of the media caches: path, "|", modification time.
QString mediaCacheKey(const QString& path, double modified);
// Running time as "m:ss" or "h:mm:ss", rounded to whole seconds.
QString durationText(double seconds);

namespace ZipListing {

struct Item {
    QString name;
    bool folder = false;
    bool operator==(const Item&) const = default;
};

// At most twelve top-level names, folders first, and how many there were.
struct Listing {
    QList<Item> items;
    int count = 0;
    bool operator==(const Listing&) const = default;
};

constexpr int shownRows = 12;
// How many archive versions the cache keeps, the least recently used going first.
constexpr int listingsKept = 2000;

// The archive's central directory alone, from its last 65,557 bytes and at
// most 64 KiB of directory; nothing is decompressed. None when the file is
// not a readable archive.
std::optional<Listing> read(const QString& path);
// Top-level names of entry names in their order, sorted and cut.
Listing collect(const QStringList& entryNames);
// Cached (failures too) under the media key.
std::optional<Listing> listing(const QString& path, double modified);
// The cached answer, if the archive was read: outer none when not yet.
std::optional<std::optional<Listing>> cached(const QString& path, double modified);

} // namespace ZipListing

namespace VideoStills {

struct Still {
    QImage image;
    std::optional<double> duration;
};

constexpr int longestSide = 640;

// Where the still is taken: a quarter in, never past one second; half a
// second in when the running time is unknown.
double frameTime(const std::optional<double>& duration);
// Decodes the frame at the still's time, at most 640 pixels long, upright.
// None when the file has no video that can be decoded.
std::optional<Still> make(const QString& path);
std::optional<Still> cached(const QString& path, double modified);
void store(const Still& still, const QString& path, double modified);

} // namespace VideoStills

// What the media viewer needs of a file before it plays it: whether it can be
// played here (a stream this build decodes), the video's size as shown (its
// rotation applied), and its first frame for a poster.
namespace MediaLoader {

struct Loaded {
    bool playable = false;
    std::optional<QSizeF> natural;
    QImage poster; // null when none was asked for or it failed
};

constexpr int posterSide = 1920;

Loaded load(const QString& path, bool poster);

} // namespace MediaLoader

namespace AudioWaves {

constexpr int barCount = 36;
constexpr int sampleRate = 8000;
constexpr qint64 largestFile = 6'291'456;

struct Wave {
    std::optional<QList<double>> bars; // 36 levels from 0 to 1
    std::optional<double> duration;
};

// The bars of mono samples as they arrive: each bar the root mean square of
// an equal run of the samples, over the loudest. It keeps sums of squares of
// runs, not the samples: runs of one sample until 65,536 of them, then pairs
// of runs are merged, so a long file costs no more than a short one. Below
// that, and whenever a bar's edge falls on a run's edge, bars are exact.
class Levels {
public:
    void add(const float* samples, qint64 count);
    qint64 count() const { return m_count; }
    std::optional<QList<double>> bars() const;

private:
    void fold();
    std::vector<float> m_runs; // sums of squares
    qint64 m_runLength = 1;
    qint64 m_inLast = 0; // samples in the last run
    qint64 m_count = 0;
};

// Duration, and bars for files of at most 6 MiB with an audio stream.
Wave wave(const QString& path);
std::optional<Wave> cached(const QString& path, double modified);
void store(const Wave& wave, const QString& path, double modified);
// The bars' rectangles across `area`: 2 wide, the first at the left edge and
// the last at the right, each at least 4 % of the height, centred.
QList<QRectF> barRects(const QList<double>& levels, const QRectF& area);

} // namespace AudioWaves

} // namespace corbelia
