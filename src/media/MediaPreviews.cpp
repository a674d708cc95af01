/*
 * Keeps the results of reading archives, videos and sounds in mutex-guarded memory caches, and
 * holds the parts of the work that need no libav. ZipListing::listing looks up, reads and stores
 * by itself, whereas stills and waves have separate cached and store calls, leaving the decoding
 * between them to the caller. Levels condenses samples into bounded runs as they arrive, bars()
 * turns these into relative levels, and barRects lays the levels out for drawing.
 */
#include "media/MediaPreviews.h"

#include "platform/NameOrder.h"
#include "media/ImageStore.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace corbelia {

namespace {

// A process-wide memory cache under the media key, bounded by cost or count.
template <typename Value>
class MediaCache {
public:
    explicit MediaCache(qint64 limit)
        : m_entries(limit)
    {
    }
    // Returns a copy made under the lock, because another thread's insert may evict and delete the
    // cached object as soon as the lock is released.
    std::optional<Value> find(const QString& path, double modified)
    {
        std::lock_guard lock(m_mutex);
        if (const Value* value = m_entries.object(mediaCacheKey(path, modified))) return *value;
        return std::nullopt;
    }
    void insert(const Value& value, const QString& path, double modified, qint64 cost = 1)
    {
        std::lock_guard lock(m_mutex);
        // QCache owns the new object and deletes it on eviction, or at once if its cost exceeds
        // the whole limit. The cost is at least 1, so an empty image still counts.
        m_entries.insert(mediaCacheKey(path, modified), new Value(value), std::max<qint64>(1, cost));
    }

private:
    std::mutex m_mutex;
    QCache<QString, Value> m_entries;
};

} // namespace

QString mediaCacheKey(const QString& path, double modified)
{
    return path + u'|' + ImageStore::decimalText(modified);
}

QString durationText(double seconds)
{
    // Rounding comes before the split, so 59.6 s shows as 1:00, not 0:60. 3725 s shows as 1:02:05.
    const long long t = std::llround(seconds);
    if (t < 3600) return QString::asprintf("%lld:%02lld", t / 60, t % 60);
    return QString::asprintf("%lld:%02lld:%02lld", t / 3600, (t / 60) % 60, t % 60);
}

namespace ZipListing {

namespace {

constexpr qint64 endRecord = 22;
constexpr qint64 tailLength = 65'557; // the end record and the longest comment
constexpr qint64 mostDirectory = 65'536;
constexpr quint32 endSignature = 0x06054b50;
constexpr quint32 headerSignature = 0x02014b50;
constexpr int headerLength = 46;

// Callers have checked that the bytes are there.
quint32 byteAt(const QByteArray& bytes, qint64 at)
{
    return static_cast<uchar>(bytes.at(at));
}

// Zip fields are little-endian: bytes 50 4B 05 06 read as 0x06054b50. byteAt widens to unsigned
// first, so the shift by 24 can't overflow a signed int.
quint32 word(const QByteArray& bytes, qint64 at)
{
    return byteAt(bytes, at) | byteAt(bytes, at + 1) << 8 | byteAt(bytes, at + 2) << 16 | byteAt(bytes, at + 3) << 24;
}

quint16 half(const QByteArray& bytes, qint64 at)
{
    return static_cast<quint16>(byteAt(bytes, at) | byteAt(bytes, at + 1) << 8);
}

// Failures too, so a damaged archive is not read again on every showing;
// bounded, since each version of every archive seen would otherwise stay.
MediaCache<std::optional<Listing>>& cache()
{
    // Allocated on first use and not deleted, so it outlives the destruction of other statics at
    // exit.
    static auto* instance = new MediaCache<std::optional<Listing>>(listingsKept);
    return *instance;
}

} // namespace

Listing collect(const QStringList& entryNames)
{
    QStringList order;
    QHash<QString, bool> folders;
    for (const QString& entry : entryNames) {
        const QStringList pieces = entry.split(u'/');
        const QString& top = pieces.first();
        if (top.isEmpty() || top == u"__MACOSX" || top == u".DS_Store" || top == u"Thumbs.db") continue;
        if (!folders.contains(top)) order.append(top);
        // A name counts as a folder once any entry has a slash after it: both "docs/" and
        // "docs/a.txt" split into two pieces. The flag is never taken back by a later plain entry.
        folders[top] = folders.value(top) || pieces.size() > 1;
    }
    QList<Item> items;
    for (const QString& name : order) items.append(Item{name, folders.value(name)});
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.folder != b.folder) return a.folder;
        return compareNames(a.name, b.name) < 0;
    });
    Listing listing;
    // Counted before the cut: with 30 names, count is 30 while items holds 12.
    listing.count = static_cast<int>(items.size());
    listing.items = items.mid(0, shownRows);
    return listing;
}

std::optional<Listing> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 size = file.size();
    if (size < endRecord) return std::nullopt;
    const qint64 tailStart = size < tailLength ? 0 : size - tailLength;
    file.seek(tailStart);
    const QByteArray tail = file.readAll();
    if (tail.isEmpty()) return std::nullopt;
    qint64 at = -1;
    // Searches from the end, so the match nearest the end of the file wins. Starting 22 bytes
    // before the end keeps the field reads at +12 and +16 inside the tail.
    for (qint64 i = tail.size() - endRecord; i >= 0; --i) {
        if (word(tail, i) == endSignature) {
            at = i;
            break;
        }
    }
    if (at < 0) return std::nullopt;
    const quint32 directorySize = word(tail, at + 12);
    const quint32 offset = word(tail, at + 16);
    QByteArray directory;
    // If the directory starts within the tail, it is taken from memory without a second read. In a
    // file of 100,000 bytes the tail starts at 34,443, so offset 90,000 is at 55,557 in it. The
    // slice runs on past the directory, and the signature test below ends the walk.
    if (offset >= tailStart && offset <= size && offset != 0xFFFFFFFFu) {
        directory = tail.mid(offset - tailStart);
    } else {
        file.seek(offset);
        directory = file.read(std::min<qint64>(directorySize, mostDirectory));
    }
    QStringList names;
    qint64 p = 0;
    while (p + headerLength <= directory.size() && word(directory, p) == headerSignature) {
        const int n = half(directory, p + 28), e = half(directory, p + 30), c = half(directory, p + 32);
        if (p + headerLength + n > directory.size()) break;
        // Invalid sequences become U+FFFD.
        names.append(QString::fromUtf8(directory.constData() + p + headerLength, n));
        // The name, extra field and comment follow the fixed 46 bytes, so all three lengths are
        // needed to reach the next header: 8, 0 and 0 give a step of 54.
        p += headerLength + n + e + c;
    }
    return collect(names);
}

std::optional<std::optional<Listing>> cached(const QString& path, double modified)
{
    return cache().find(path, modified);
}

// The lock isn't held during the read, so two threads asking at once may both read the file; the
// later insert then replaces an equal key.
std::optional<Listing> listing(const QString& path, double modified)
{
    // A hit may itself hold an empty listing, the record of an earlier failure, and is returned
    // without trying again.
    if (std::optional<std::optional<Listing>> hit = cached(path, modified)) return *hit;
    const std::optional<Listing> result = read(path);
    cache().insert(result, path, modified);
    return result;
}

} // namespace ZipListing

namespace VideoStills {

namespace {

MediaCache<Still>& cache()
{
    static auto* instance = new MediaCache<Still>(67'108'864); // bytes of frames
    return *instance;
}

} // namespace

double frameTime(const std::optional<double>& duration)
{
    if (!duration || !std::isfinite(*duration)) return 0.5;
    // A 2 s video gives 0.5 s; from 4 s upwards the result is 1 s.
    return std::min(*duration * 0.25, 1.0);
}

std::optional<Still> cached(const QString& path, double modified)
{
    return cache().find(path, modified);
}

void store(const Still& still, const QString& path, double modified)
{
    // Cost is the image's size in bytes: a 640x360 still at 4 bytes a pixel costs 921,600, so
    // about 72 of them fit.
    cache().insert(still, path, modified, static_cast<qint64>(still.image.bytesPerLine()) * still.image.height());
}

} // namespace VideoStills

namespace AudioWaves {

namespace {

constexpr qint64 mostRuns = 65'536;
constexpr float quietest = 0.000001f;

MediaCache<Wave>& cache()
{
    static auto* instance = new MediaCache<Wave>(400); // entries
    return *instance;
}

} // namespace

// May be called with blocks of any length: m_inLast carries a part-filled run over to the next
// call. A new run is begun only when a sample needs it, so the last run is never empty.
void Levels::add(const float* samples, qint64 count)
{
    for (qint64 i = 0; i < count; ++i) {
        if (m_runs.empty() || m_inLast == m_runLength) {
            if (static_cast<qint64>(m_runs.size()) == mostRuns) fold();
            m_runs.push_back(0);
            m_inLast = 0;
        }
        m_runs.back() += samples[i] * samples[i];
        ++m_inLast;
    }
    m_count += count;
}

// Called only at 65,536 runs, an even number, with the last one full. 65,536 runs of one sample
// become 32,768 runs of two. Merging in place works because the write index never passes the read
// index.
void Levels::fold()
{
    // Every run is full here, so pairs make runs of twice the length.
    for (size_t i = 0; i < m_runs.size() / 2; ++i) m_runs[i] = m_runs[2 * i] + m_runs[2 * i + 1];
    m_runs.resize(m_runs.size() / 2);
    m_runLength *= 2;
    m_inLast = m_runLength;
}

std::optional<QList<double>> Levels::bars() const
{
    const qint64 n = m_count;
    if (n == 0) return std::nullopt;
    // The division drops a remainder: 80,000 samples give bars of 2,222, and the last 8 belong to
    // none. With fewer than 36 samples each gets its own bar and the remaining bars are 0.
    const qint64 b = n >= barCount ? n / barCount : 1;
    // The sum of squares of samples [from, to), from whole runs and shares of split ones.
    const auto sum = [&](qint64 from, qint64 to) {
        float total = 0;
        for (qint64 at = from; at < to;) {
            const qint64 run = at / m_runLength;
            const qint64 runStart = run * m_runLength;
            // The last run may be part-filled, so its end is clipped to the sample count and
            // shares are taken of its real length.
            const qint64 runEnd = std::min(runStart + m_runLength, n);
            const qint64 upTo = std::min(runEnd, to);
            const float whole = m_runs[static_cast<size_t>(run)];
            // A split run is assumed to be evenly loud: one sample out of a run of four with sum 8
            // contributes 2.
            total += (at == runStart && upTo == runEnd)
                         ? whole
                         : whole * static_cast<float>(upTo - at) / static_cast<float>(runEnd - runStart);
            at = upTo;
        }
        return total;
    };
    QList<double> levels;
    float peak = 0;
    std::vector<float> values;
    for (int i = 0; i < barCount; ++i) {
        const qint64 start = std::min(i * b, n);
        const qint64 end = std::min(start + b, n);
        const float level = std::sqrt(sum(start, end) / static_cast<float>(std::max<qint64>(end - start, 1)));
        values.push_back(level);
        peak = std::max(peak, level);
    }
    // The floor keeps silence from dividing by zero, so its bars all come out as 0.
    const float divisor = peak > quietest ? peak : quietest;
    for (const float level : values) levels.append(static_cast<double>(level / divisor));
    return levels;
}

std::optional<Wave> cached(const QString& path, double modified)
{
    return cache().find(path, modified);
}

void store(const Wave& wave, const QString& path, double modified)
{
    cache().insert(wave, path, modified);
}

QList<QRectF> barRects(const QList<double>& levels, const QRectF& area)
{
    QList<QRectF> rects;
    if (levels.isEmpty()) return rects;
    const double count = static_cast<double>(levels.size());
    // Spreads the space left between bars evenly: 36 bars across 142 leave 70 for 35 gaps, a step
    // of 4, and the last bar covers 140 to 142. A single bar has no gap to divide by, hence the
    // separate case.
    const double step = levels.size() == 1 ? 2 : (area.width() - 2 * count) / (count - 1) + 2;
    for (qsizetype i = 0; i < levels.size(); ++i) {
        const double v = levels[i];
        const double h = v < 1 ? std::max(area.height() * v, 0.04 * area.height()) : area.height();
        rects.append(QRectF(area.left() + step * static_cast<double>(i), area.center().y() - h / 2, 2, h));
    }
    return rects;
}

} // namespace AudioWaves

} // namespace corbelia
