#include "canvas/cards/PixelRows.h"
#include "support/PixelPaths.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corbelia {
namespace {

// A small generator of its own, so that every path is given the same pixels
// on every run.
struct Noise {
    quint32 state;
    quint32 next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int below(int n) { return int(next() % quint32(n)); }
};

quint32 premultiplied(Noise& noise, quint32 alpha)
{
    const auto channel = [&] { return quint32(noise.below(int(alpha) + 1)); };
    return alpha << 24 | channel() << 16 | channel() << 8 | channel();
}

// What kind of pixels run `run` pixels on from a row's start: runs of one
// kind let a whole eight or sixteen be clear, opaque or white at once, as
// most of a card's are, and the mixed runs put every kind side by side.
enum class Kind { clear, opaque, part, white, mixed };

Kind kindAt(int x, int y, int run, quint32 seed)
{
    static constexpr Kind kinds[] = {Kind::clear, Kind::opaque, Kind::part, Kind::white, Kind::mixed};
    Noise noise{quint32(x / run) * 2654435761u + quint32(y) * 40503u + seed + 1};
    noise.next();
    return kinds[noise.below(5)];
}

quint32 anyPixel(Noise& noise, Kind kind)
{
    switch (kind) {
    case Kind::clear: return 0;
    case Kind::opaque: return premultiplied(noise, 255);
    case Kind::white: return 0xffffffff;
    case Kind::part: return premultiplied(noise, quint32(1 + noise.below(254)));
    case Kind::mixed: break;
    }
    return anyPixel(noise, Kind(noise.below(4)));
}

// A premultiplied white (every channel its alpha), as a fade's.
quint32 whitePixel(Noise& noise, Kind kind)
{
    const quint32 a = kind == Kind::clear                           ? 0
                      : kind == Kind::opaque || kind == Kind::white ? 255
                      : kind == Kind::part                          ? quint32(noise.below(256))
                                                                    : quint32(noise.below(3) * 127);
    return a << 24 | a << 16 | a << 8 | a;
}

uchar alphaOf(Noise& noise, Kind kind)
{
    switch (kind) {
    case Kind::clear: return 0;
    case Kind::opaque:
    case Kind::white: return 255;
    case Kind::part: return uchar(1 + noise.below(254));
    case Kind::mixed: break;
    }
    return uchar(noise.below(3) == 0 ? 0 : noise.below(256));
}

// Rows laid out in a buffer of their own, 64-byte aligned, with room
// before, between and after them: the bytes outside the rows show a path
// writing past them.
struct Rows {
    std::vector<uchar> storage;
    uchar* base = nullptr;         // the buffer, on a cache line's start
    qsizetype size = 0;            // bytes from `base`
    qsizetype start = 0, line = 0; // bytes from `base`
    uchar* at(int y) { return base + start + y * line; }
    std::vector<uchar> bytes() const { return {base, base + size}; }
};

Rows rowsOf(int count, int rows, int pixelBytes, int lead, int gap)
{
    Rows r;
    r.line = qsizetype(count) * pixelBytes + gap;
    r.start = 64 + lead;
    r.size = r.start + r.line * rows + 128;
    r.storage.assign(size_t(r.size + 64), 0);
    const auto from = reinterpret_cast<quintptr>(r.storage.data());
    r.base = r.storage.data() + (64 - from % 64) % 64;
    return r;
}

struct Shape {
    int count, rows;
    int toLead, toGap;     // bytes: a whole number of pixels
    int fromLead, fromGap; // bytes: any for alphas, a whole number of pixels else
    int run;               // pixels of one kind
};

enum class Op { blend, whites, black, copy, fill };

const char* nameOf(Op op)
{
    switch (op) {
    case Op::blend: return "blend";
    case Op::whites: return "whites";
    case Op::black: return "black";
    case Op::copy: return "copy";
    case Op::fill: return "fill";
    }
    return "";
}

// The target and source for `op` on `shape`, filled the same for every
// path, and the target after the op on the path now set.
std::vector<uchar> drawn(Op op, const Shape& s, quint32 seed)
{
    const bool alphas = op == Op::black;
    Rows to = rowsOf(s.count, s.rows, 4, s.toLead, s.toGap);
    Rows from = rowsOf(s.count, s.rows, alphas ? 1 : 4, s.fromLead, s.fromGap);
    Noise noise{seed * 7919u + 17};
    for (qsizetype i = 0; i < to.size; ++i) to.base[i] = uchar(noise.next());
    for (qsizetype i = 0; i < from.size; ++i) from.base[i] = uchar(noise.next());
    for (int y = 0; y < s.rows; ++y) {
        auto* target = reinterpret_cast<quint32*>(to.at(y));
        for (int x = 0; x < s.count; ++x) {
            // A fade's target is mostly white; a copy's any premultiplied.
            const Kind under = op == Op::whites && kindAt(x, y, s.run, seed + 5) != Kind::part
                                   ? Kind::white
                                   : kindAt(x, y, s.run, seed + 9);
            target[x] = anyPixel(noise, under);
            const Kind kind = kindAt(x, y, s.run, seed);
            if (alphas)
                from.at(y)[x] = alphaOf(noise, kind);
            else
                reinterpret_cast<quint32*>(from.at(y))[x] =
                    op == Op::whites ? whitePixel(noise, kind) : anyPixel(noise, kind);
        }
    }
    auto* first = reinterpret_cast<quint32*>(to.at(0));
    const auto* source = reinterpret_cast<const quint32*>(from.at(0));
    switch (op) {
    case Op::blend: blendRows(first, to.line, source, from.line, s.count, s.rows); break;
    case Op::whites: blendWhitesRows(first, to.line, source, from.line, s.count, s.rows); break;
    case Op::black: blendBlackRows(first, to.line, from.at(0), from.line, s.count, s.rows); break;
    case Op::copy: copyRows(first, to.line, source, from.line, s.count, s.rows); break;
    case Op::fill: fillRows(first, to.line, anyPixel(noise, Kind::mixed), s.count, s.rows); break;
    }
    // The rows and the bytes around them, which no path may change.
    return to.bytes();
}

std::string firstDifference(const std::vector<uchar>& a, const std::vector<uchar>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return "first differs at byte " + std::to_string(i);
    return {};
}

// Every row op on every path the processor has gives the plain path's
// bytes, in the rows and around them: for each length up to past two
// sixteens (every mask's tail, every ragged last eight, the short rows
// done one by one), rows starting anywhere in a cache line, lines with
// odd gaps after them, alpha rows an odd number of bytes apart, and runs
// of clear, opaque and white pixels the paths skip or take whole.
TEST(PixelRows, EveryPathGivesThePlainPathsBytes)
{
    const std::vector<PixelPath> faster = test::fasterPixelPaths();
    if (faster.empty()) GTEST_SKIP() << "this processor has only the plain path";
    const struct {
        int toLead, toGap, fromLead, fromGap, run, rows;
    } layouts[] = {
        {0, 0, 0, 0, 16, 3},   // aligned, packed rows
        {4, 12, 1, 3, 8, 4},   // a pixel in, odd gaps: alphas an odd number of bytes apart
        {60, 4, 44, 28, 5, 5}, // the last pixel of a cache line first, runs across eights
        {28, 36, 7, 1, 3, 2},  // short runs: mixed eights
        {12, 0, 63, 0, 40, 3}, // runs longer than a row
    };
    const Op ops[] = {Op::blend, Op::whites, Op::black, Op::copy, Op::fill};
    quint32 seed = 1;
    for (const auto& l : layouts)
        for (int count = 0; count <= 40; ++count)
            for (const Op op : ops) {
                ++seed;
                const bool alphas = op == Op::black;
                const Shape shape{count,
                                  l.rows,
                                  l.toLead,
                                  l.toGap,
                                  alphas ? l.fromLead : l.fromLead / 4 * 4,
                                  alphas ? l.fromGap : l.fromGap / 4 * 4,
                                  l.run};
                const std::vector<uchar> expected = [&] {
                    const test::ScopedPixelPath plain(PixelPath::plain);
                    return drawn(op, shape, seed);
                }();
                for (const PixelPath path : faster) {
                    test::ScopedPixelPath on(path);
                    EXPECT_EQ(firstDifference(drawn(op, shape, seed), expected), "")
                        << nameOf(op) << " of " << count << " pixels on " << test::nameOf(path) << ", layout from "
                        << l.toLead << " lead, " << l.toGap << " gap, " << l.run << " run";
                }
            }
}

} // namespace
} // namespace corbelia
