#include "canvas/cards/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// One box pass along rows (or columns when `columns`), premultiplied ARGB
// bytes, reading `from` and writing `to`; pixels past the edge repeat the edge.
void boxPass(const uchar* from, uchar* to, int width, int height, qsizetype stride, int box, bool columns)
{
    const int radius = box / 2;
    const int lines = columns ? width : height;
    const int length = columns ? height : width;
    const qsizetype step = columns ? stride : 4;
    std::vector<int> sums(4);
    for (int line = 0; line < lines; ++line) {
        const uchar* in = columns ? from + line * 4 : from + line * stride;
        uchar* out = columns ? to + line * 4 : to + line * stride;
        auto at = [&](int i) { return in + std::clamp(i, 0, length - 1) * step; };
        for (int c = 0; c < 4; ++c) {
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) sum += at(i)[c];
            sums[c] = sum;
        }
        for (int i = 0; i < length; ++i) {
            uchar* pixel = out + i * step;
            for (int c = 0; c < 4; ++c) pixel[c] = static_cast<uchar>((sums[c] + box / 2) / box);
            const uchar* leaving = at(i - radius);
            const uchar* coming = at(i + radius + 1);
            for (int c = 0; c < 4; ++c) sums[c] += coming[c] - leaving[c];
        }
    }
}

} // namespace

std::optional<QImage> boxBlur(const QImage& image, double sigma)
{
    if (!(sigma > 0) || image.isNull()) return std::nullopt;
    QImage work = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (work.isNull()) return std::nullopt;
    const int width = work.width(), height = work.height();
    const qsizetype stride = work.bytesPerLine();
    std::vector<uchar> other;
    try {
        other.resize(static_cast<size_t>(stride) * height);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::vector<uchar> middle(other.size());
    const BlurBoxes boxes = blurBoxes(sigma);
    uchar* pixels = work.bits();
    // Each square box is a row pass and a column pass; the three passes
    // alternate between the picture's own pixels and the second buffer.
    uchar* buffers[2] = {pixels, other.data()};
    int current = 0;
    for (const int box : boxes.widths) {
        boxPass(buffers[current], middle.data(), width, height, stride, box, false);
        boxPass(middle.data(), buffers[1 - current], width, height, stride, box, true);
        current = 1 - current;
    }
    if (buffers[current] != pixels) std::memcpy(pixels, buffers[current], other.size());
    return work;
}

} // namespace corbelia
