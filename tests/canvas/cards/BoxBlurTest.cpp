#include "canvas/cards/BoxBlur.h"

#include <QImage>
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace corbelia;

namespace {

// The blur written the plain way: every output byte sums its whole box again,
// reading past the edges as the edge pixel, and rounds to the nearest mean.
std::vector<uchar> referenceBlur(const QImage& image, double sigma)
{
    const int width = image.width(), height = image.height();
    std::vector<uchar> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        std::copy_n(image.constScanLine(y), width * 4, pixels.begin() + static_cast<qsizetype>(y) * width * 4);
    auto byte = [&](const std::vector<uchar>& from, int x, int y, int c) {
        return int(
            from[(static_cast<size_t>(std::clamp(y, 0, height - 1)) * width + std::clamp(x, 0, width - 1)) * 4 + c]);
    };
    for (const int box : blurBoxes(sigma).widths) {
        const int radius = box / 2;
        for (const bool down : {false, true}) {
            std::vector<uchar> next(pixels.size());
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 4; ++c) {
                        int sum = 0;
                        for (int k = -radius; k <= radius; ++k)
                            sum += down ? byte(pixels, x, y + k, c) : byte(pixels, x + k, y, c);
                        next[(static_cast<size_t>(y) * width + x) * 4 + c] = static_cast<uchar>((sum + box / 2) / box);
                    }
            pixels.swap(next);
        }
    }
    return pixels;
}

// Premultiplied noise: no colour byte above its alpha, with runs of clear and
// of full pixels so the sums meet both ends of their range.
void fillNoise(QImage& image, unsigned seed)
{
    std::mt19937 random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const unsigned kind = random() % 4;
            const int alpha = kind == 0 ? 0 : kind == 1 ? 255 : int(random() % 256);
            auto channel = [&] { return alpha == 0 ? 0 : int(random() % (alpha + 1)); };
            line[x] = qRgba(channel(), channel(), channel(), alpha);
        }
    }
}

struct BlurCase {
    int width, height;
    double sigma;
    int extraStride; // bytes past each row's pixels, for pictures that share a larger buffer
};

} // namespace

class BoxBlurMatches : public testing::TestWithParam<BlurCase> {};

TEST_P(BoxBlurMatches, ThePlainBoxBlurByteForByte)
{
    const BlurCase c = GetParam();
    const qsizetype stride = c.width * 4 + c.extraStride;
    std::vector<uchar> buffer(static_cast<size_t>(stride) * c.height, 0xAB);
    QImage image(buffer.data(), c.width, c.height, stride, QImage::Format_ARGB32_Premultiplied);
    fillNoise(image, static_cast<unsigned>(c.width * 7919 + c.height * 104729 + c.sigma * 10));

    const std::vector<uchar> expected = referenceBlur(image, c.sigma);
    const std::optional<QImage> blurred = boxBlur(image, c.sigma);
    ASSERT_TRUE(blurred);
    ASSERT_EQ(blurred->size(), image.size());
    ASSERT_EQ(blurred->format(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < c.height; ++y) {
        const uchar* line = blurred->constScanLine(y);
        for (int i = 0; i < c.width * 4; ++i)
            ASSERT_EQ(int(line[i]), int(expected[static_cast<size_t>(y) * c.width * 4 + i]))
                << "pixel " << i / 4 << "," << y << " byte " << i % 4;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BoxBlurMatches,
                         testing::Values(BlurCase{1, 1, 2, 0},   // one pixel: every box reads only the edge
                                         BlurCase{1, 37, 3, 0},  // one column
                                         BlurCase{41, 1, 3, 0},  // one row
                                         BlurCase{5, 4, 0.4, 0}, // boxes of one pixel leave it as it is
                                         BlurCase{6, 9, 12, 0},  // boxes far wider than the picture
                                         BlurCase{33, 20, 1.5, 0}, BlurCase{64, 64, 4.5, 0}, BlurCase{90, 70, 18, 0},
                                         BlurCase{17, 23, 2.5, 12},  // a padded stride
                                         BlurCase{301, 257, 9, 0},   // large enough to split into bands
                                         BlurCase{520, 130, 30, 8}), // uneven bands, wide boxes, padded
                         [](const testing::TestParamInfo<BlurCase>& info) {
                             const BlurCase& c = info.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) + "Sigma" +
                                    std::to_string(int(c.sigma * 10)) + "Pad" + std::to_string(c.extraStride);
                         });
