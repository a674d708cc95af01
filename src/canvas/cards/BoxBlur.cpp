#include "canvas/cards/BoxBlur.h"

#include "platform/PoolShare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <QThreadPool>
#include <thread>
#include <vector>

namespace corbelia {

BlurBoxes blurBoxes(double sigma)
{
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    if (wl < 1) wl = 1;
    const int wu = wl + 2;
    const double m = std::round((12 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4));
    BlurBoxes boxes{};
    for (int i = 0; i < 3; ++i) boxes.widths[i] = m > i ? wl : wu;
    return boxes;
}

namespace {

// Rounds a box sum to its mean exactly as `(sum + box / 2) / box`, looked up
// instead of divided: the sums of one pass never pass 255 * box.
std::vector<uchar> roundedMeans(int box)
{
    std::vector<uchar> means(static_cast<size_t>(255) * box + 1);
    for (size_t sum = 0; sum < means.size(); ++sum) means[sum] = static_cast<uchar>((sum + box / 2) / box);
    return means;
}

// One box pass along each row, premultiplied ARGB bytes, reading `from` and
// writing `to`; pixels past the edge repeat the edge. All four channels move
// together so each pixel is read once as it enters and once as it leaves.
void rowPass(const uchar* from, uchar* to, int width, int firstRow, int endRow, qsizetype stride, int box,
             const uchar* means)
{
    const int radius = box / 2;
    for (int y = firstRow; y < endRow; ++y) {
        const uchar* in = from + y * stride;
        uchar* out = to + y * stride;
        auto at = [&](int x) { return in + std::clamp(x, 0, width - 1) * 4; };
        int s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int x = -radius; x <= radius; ++x) {
            const uchar* p = at(x);
            s0 += p[0], s1 += p[1], s2 += p[2], s3 += p[3];
        }
        for (int x = 0; x < width; ++x) {
            uchar* pixel = out + x * 4;
            pixel[0] = means[s0], pixel[1] = means[s1], pixel[2] = means[s2], pixel[3] = means[s3];
            const uchar* leaving = at(x - radius);
            const uchar* coming = at(x + radius + 1);
            s0 += coming[0] - leaving[0], s1 += coming[1] - leaving[1];
            s2 += coming[2] - leaving[2], s3 += coming[3] - leaving[3];
        }
    }
}

// The same pass down the columns, walked along the rows: one running sum per
// byte of a row, moved down by adding the row that enters the box and taking
// away the one that leaves, so memory is read in order rather than a stride
// apart.
void columnPass(const uchar* from, uchar* to, int firstByte, int endByte, int height, qsizetype stride, int box,
                const uchar* means, int* sums)
{
    const int radius = box / 2;
    auto row = [&](int y) { return from + std::clamp(y, 0, height - 1) * stride; };
    int* s = sums + firstByte;
    const int bytes = endByte - firstByte;
    std::fill_n(s, bytes, 0);
    for (int y = -radius; y <= radius; ++y) {
        const uchar* in = row(y) + firstByte;
        for (int i = 0; i < bytes; ++i) s[i] += in[i];
    }
    for (int y = 0; y < height; ++y) {
        uchar* out = to + y * stride + firstByte;
        for (int i = 0; i < bytes; ++i) out[i] = means[s[i]];
        const uchar* leaving = row(y - radius) + firstByte;
        const uchar* coming = row(y + radius + 1) + firstByte;
        for (int i = 0; i < bytes; ++i) s[i] += coming[i] - leaving[i];
    }
}

// Runs `band(0..count-1)` on this thread and the shared pool's, and returns
// when all are done. Each band writes only its own rows or columns, so the
// result never depends on which thread took it.
void inBands(int count, const std::function<void(int)>& band)
{
    PoolShare::each(*QThreadPool::globalInstance(), count - 1, size_t(count), [&](size_t i) { band(int(i)); });
}

// How many bands a picture is split into: one for the small ones, whose
// threads would cost more than they save.
int bandCount(int width, int height)
{
    constexpr qsizetype perBand = 128 * 128;
    const qsizetype area = qsizetype(width) * height;
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const qsizetype wanted = std::min<qsizetype>({area / perBand, cores, 8, height, width});
    return static_cast<int>(std::max<qsizetype>(1, wanted));
}

} // namespace

std::optional<QImage> boxBlur(const QImage& image, double sigma)
{
    if (!(sigma > 0) || image.isNull()) return std::nullopt;
    QImage work = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (work.isNull()) return std::nullopt;
    // Writable first: a picture over someone else's buffer is copied here,
    // and the copy's rows may be packed closer than the original's.
    uchar* pixels = work.bits();
    if (!pixels) return std::nullopt;
    const int width = work.width(), height = work.height();
    const qsizetype stride = work.bytesPerLine();
    std::vector<uchar> other, middle;
    std::vector<int> sums;
    const BlurBoxes boxes = blurBoxes(sigma);
    std::vector<uchar> means[3];
    try {
        other.resize(static_cast<size_t>(stride) * height);
        middle.resize(other.size());
        sums.resize(static_cast<size_t>(width) * 4);
        for (int i = 0; i < 3; ++i) means[i] = roundedMeans(boxes.widths[i]);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // Each square box is a row pass and a column pass; the three passes
    // alternate between the picture's own pixels and the second buffer.
    uchar* buffers[2] = {pixels, other.data()};
    int current = 0;
    // The rows split into bands for the row pass and the columns for the
    // column pass; each band reads only what the pass before finished.
    const int bands = bandCount(width, height);
    for (int i = 0; i < 3; ++i) {
        const int box = boxes.widths[i];
        const uchar* mean = means[i].data();
        const uchar* from = buffers[current];
        uchar* to = buffers[1 - current];
        inBands(bands, [&](int band) {
            rowPass(from, middle.data(), width, height * band / bands, height * (band + 1) / bands, stride, box, mean);
        });
        inBands(bands, [&](int band) {
            columnPass(middle.data(), to, width * band / bands * 4, width * (band + 1) / bands * 4, height, stride, box,
                       mean, sums.data());
        });
        current = 1 - current;
    }
    if (buffers[current] != pixels) std::memcpy(pixels, buffers[current], other.size());
    return work;
}

} // namespace corbelia
