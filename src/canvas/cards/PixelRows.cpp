#include "canvas/cards/PixelRows.h"

#include <immintrin.h>
#include <algorithm>
#include <atomic>

namespace corbelia {

namespace {

// x's four channels times a / 255, rounded as Qt's raster engine does it:
// two channels at a time in 16 bits each, t + t / 256 + 128, over 256.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

inline quint32 over(quint32 d, quint32 s)
{
    if (s >= 0xff000000) return s;
    if (s == 0) return d;
    return s + byteMul(d, 255 - (s >> 24));
}

// Four pixels of `d` times the four 255 - alphas in `keep` (each in both
// 16-bit halves of its pixel), as byteMul.
inline __m128i byteMul4(__m128i d, __m128i keep)
{
    const __m128i low = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    __m128i rb = _mm_mullo_epi16(_mm_and_si128(d, low), keep);
    __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(d, 8), keep);
    rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
    ag = _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half);
    ag = _mm_andnot_si128(low, ag);
    return _mm_or_si128(rb, ag);
}

// 255 - alpha of four 32-bit alphas (0..255 in the low byte), in both
// 16-bit halves of each pixel.
inline __m128i keepOf(__m128i alphas)
{
    const __m128i k = _mm_sub_epi32(_mm_set1_epi32(255), alphas);
    return _mm_or_si128(k, _mm_slli_epi32(k, 16));
}

void blendRowSSE2(quint32* to, const quint32* from, int count)
{
    int i = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xff000000));
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) continue;
        __m128i* at = reinterpret_cast<__m128i*>(to + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaMask), alphaMask)) == 0xffff) {
            _mm_storeu_si128(at, s);
            continue;
        }
        // An opaque pixel keeps nothing and a clear one all, as one by one.
        const __m128i d = _mm_loadu_si128(at);
        _mm_storeu_si128(at, _mm_add_epi32(s, byteMul4(d, keepOf(_mm_srli_epi32(s, 24)))));
    }
    for (; i < count; ++i) to[i] = over(to[i], from[i]);
}

void blendBlackRowSSE2(quint32* to, const uchar* from, int count)
{
    int i = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        quint32 four;
        std::copy_n(from + i, 4, reinterpret_cast<uchar*>(&four));
        if (four == 0) continue;
        const __m128i a = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero), zero);
        __m128i* at = reinterpret_cast<__m128i*>(to + i);
        const __m128i s = _mm_slli_epi32(a, 24);
        if (four == 0xffffffff) {
            _mm_storeu_si128(at, s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(at);
        _mm_storeu_si128(at, _mm_add_epi32(s, byteMul4(d, keepOf(a))));
    }
    for (; i < count; ++i) to[i] = over(to[i], quint32(from[i]) << 24);
}

// The same eight pixels at a time, where the processor has AVX2.
__attribute__((target("avx2"))) inline __m256i byteMul8(__m256i d, __m256i keep)
{
    const __m256i low = _mm256_set1_epi32(0x00ff00ff);
    const __m256i half = _mm256_set1_epi16(0x80);
    __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(d, low), keep);
    __m256i ag = _mm256_mullo_epi16(_mm256_srli_epi16(d, 8), keep);
    rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), half), 8);
    ag = _mm256_add_epi16(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), half);
    ag = _mm256_andnot_si256(low, ag);
    return _mm256_or_si256(rb, ag);
}

// Eight premultiplied pixels `s` over the eight at `d`: the rounding of
// byteMul, so that the pixels are Qt's.
__attribute__((target("avx2"))) inline __m256i overEight(__m256i d, __m256i s)
{
    constexpr char o = char(0x80); // a zero byte
    // Each pixel's alpha into both 16-bit halves of its pixel.
    const __m256i alphaToHalves = _mm256_setr_epi8(3, o, 3, o, 7, o, 7, o, 11, o, 11, o, 15, o, 15, o, //
                                                   3, o, 3, o, 7, o, 7, o, 11, o, 11, o, 15, o, 15, o);
    const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(255), _mm256_shuffle_epi8(s, alphaToHalves));
    // Over white, which is most of what a card's text and fades fall on,
    // white times what a pixel lets through is that in every channel.
    const __m256i kept = _mm256_testc_si256(d, _mm256_set1_epi32(-1))
                             ? _mm256_or_si256(keep, _mm256_slli_epi16(keep, 8))
                             : byteMul8(d, keep);
    return _mm256_add_epi32(s, kept);
}

__attribute__((target("avx2"), always_inline)) inline void blendRowAVX2(quint32* to, const quint32* from, int count)
{
    if (count < 8) {
        for (int i = 0; i < count; ++i) to[i] = over(to[i], from[i]);
        return;
    }
    // A row not of whole eights ends in eight blended first, from the pixels
    // as they are, and put down after the others: its last few pixels, and
    // again those it shares with the last whole eight, to the same values.
    const bool ragged = count % 8 != 0;
    const __m256i last = ragged ? overEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + count - 8)),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + count - 8)))
                                : __m256i();
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xff000000));
    for (int i = 0; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        if (_mm256_testz_si256(s, s)) continue;
        auto* at = reinterpret_cast<__m256i*>(to + i);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alphaMask), alphaMask)) == -1) {
            _mm256_storeu_si256(at, s);
            continue;
        }
        _mm256_storeu_si256(at, overEight(_mm256_loadu_si256(at), s));
    }
    if (ragged) _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + count - 8), last);
}

// blendRowAVX2 for premultiplied whites: an eight of white targets, which
// such pixels leave white, is neither read from the source nor written.
__attribute__((target("avx2"), always_inline)) inline void blendWhitesRowAVX2(quint32* to, const quint32* from,
                                                                              int count)
{
    if (count < 8) {
        for (int i = 0; i < count; ++i) to[i] = over(to[i], from[i]);
        return;
    }
    const __m256i white = _mm256_set1_epi32(-1);
    // The last eight first, as blendRowAVX2's.
    const bool ragged = count % 8 != 0;
    const __m256i last = ragged ? overEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + count - 8)),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + count - 8)))
                                : __m256i();
    for (int i = 0; i + 8 <= count; i += 8) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + i));
        if (_mm256_testc_si256(d, white)) continue;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i),
                            overEight(d, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i))));
    }
    if (ragged) _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + count - 8), last);
}

// The black pixels of eight alphas, each alpha in the top byte of its pixel
// (the first four pixels' in the low half, the last four's in the high),
// and the 255 - alpha of each in both 16-bit halves of its pixel, both
// shuffled from the alphas in one register's two halves.
struct BlackEight {
    __m256i pixels, keep;
};

__attribute__((target("avx2"))) inline BlackEight blackEight(quint64 eight)
{
    const __m256i both = _mm256_broadcastq_epi64(_mm_cvtsi64_si128(static_cast<long long>(eight)));
    constexpr char o = char(0x80);                                                         // a zero byte
    const __m256i toTop = _mm256_setr_epi8(o, o, o, 0, o, o, o, 1, o, o, o, 2, o, o, o, 3, //
                                           o, o, o, 4, o, o, o, 5, o, o, o, 6, o, o, o, 7);
    const __m256i toHalves = _mm256_setr_epi8(0, o, 0, o, 1, o, 1, o, 2, o, 2, o, 3, o, 3, o, //
                                              4, o, 4, o, 5, o, 5, o, 6, o, 6, o, 7, o, 7, o);
    const __m256i halves = _mm256_shuffle_epi8(both, toHalves);
    return {_mm256_shuffle_epi8(both, toTop), _mm256_sub_epi16(_mm256_set1_epi16(255), halves)};
}

__attribute__((target("avx2"))) inline __m256i blackOverEight(__m256i d, quint64 eight)
{
    const BlackEight black = blackEight(eight);
    return _mm256_add_epi32(black.pixels, byteMul8(d, black.keep));
}

__attribute__((target("avx2"), always_inline)) inline void blendBlackRowAVX2(quint32* to, const uchar* from, int count)
{
    if (count < 8) {
        for (int i = 0; i < count; ++i) to[i] = over(to[i], quint32(from[i]) << 24);
        return;
    }
    const auto alphas = [from](int i) {
        quint64 eight;
        std::copy_n(from + i, 8, reinterpret_cast<uchar*>(&eight));
        return eight;
    };
    // The last eight first, as blendRowAVX2's.
    const bool ragged = count % 8 != 0;
    const __m256i last =
        ragged ? blackOverEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + count - 8)), alphas(count - 8))
               : __m256i();
    for (int i = 0; i + 8 <= count; i += 8) {
        const quint64 eight = alphas(i);
        // A clear pixel keeps its target as it is, and an opaque one, which
        // keeps nothing of it, is the black of the sum below.
        if (eight == 0) continue;
        auto* at = reinterpret_cast<__m256i*>(to + i);
        _mm256_storeu_si256(at, blackOverEight(_mm256_loadu_si256(at), eight));
    }
    if (ragged) _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + count - 8), last);
}

// A card's white fill is the most pixels of its face: eight a store, four
// stores a turn, rather than the four a store the compiler makes of a plain
// loop for any processor; `eight` is `pixel` eight times.
__attribute__((target("avx2"), always_inline)) inline void fillEightsAVX2(quint32* to, __m256i eight, quint32 pixel,
                                                                          int count)
{
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), eight);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 8), eight);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 16), eight);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 24), eight);
    }
    for (; i + 8 <= count; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), eight);
    if (i == count) return;
    // The last few in one store ending where the row does, over pixels of
    // the row already filled with the same value.
    if (count >= 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + count - 8), eight);
        return;
    }
    for (; i < count; ++i) to[i] = pixel;
}

// The same sixteen pixels at a time, where the processor has AVX-512 (its
// byte and word instructions, on registers of every width): a row's last
// few pixels are read and written under a mask, so no row needs a tail of
// its own. The sums are those of byteMul, pixel for pixel.
#define CORBELIA_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

CORBELIA_AVX512 inline __m512i byteMul16(__m512i d, __m512i keep)
{
    const __m512i low = _mm512_set1_epi32(0x00ff00ff);
    const __m512i half = _mm512_set1_epi16(0x80);
    __m512i rb = _mm512_mullo_epi16(_mm512_and_si512(d, low), keep);
    __m512i ag = _mm512_mullo_epi16(_mm512_srli_epi16(d, 8), keep);
    rb = _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(rb, _mm512_srli_epi16(rb, 8)), half), 8);
    ag = _mm512_add_epi16(_mm512_add_epi16(ag, _mm512_srli_epi16(ag, 8)), half);
    return _mm512_or_si512(rb, _mm512_andnot_si512(low, ag));
}

// The first `count` of sixteen lanes (all of them from sixteen on).
inline __mmask16 firstLanes(int count)
{
    return count >= 16 ? __mmask16(0xffff) : __mmask16((1u << count) - 1);
}

// Sixteen premultiplied pixels `s` over the sixteen `d`, as overEight.
CORBELIA_AVX512 inline __m512i overSixteen(__m512i d, __m512i s)
{
    const __m512i white = _mm512_set1_epi32(-1);
    const __m512i alphas = _mm512_srli_epi32(s, 24);
    const __m512i k = _mm512_sub_epi32(_mm512_set1_epi32(255), alphas);
    const __m512i keep = _mm512_or_si512(k, _mm512_slli_epi32(k, 16));
    const __m512i kept = _mm512_cmpneq_epi32_mask(d, white) == 0 ? _mm512_or_si512(keep, _mm512_slli_epi16(keep, 8))
                                                                 : byteMul16(d, keep);
    return _mm512_add_epi32(s, kept);
}

// Puts down the lanes of `mask` of sixteen pixels from `from` at `to`, as
// blendRowAVX2's eights: a clear sixteen leaves its target unread, an
// opaque one replaces it.
CORBELIA_AVX512 inline void blendSixteen(quint32* to, const quint32* from, __mmask16 mask)
{
    const __m512i s = _mm512_maskz_loadu_epi32(mask, from);
    if (_mm512_test_epi32_mask(s, s) == 0) return;
    if (_mm512_mask_cmpge_epu32_mask(mask, s, _mm512_set1_epi32(static_cast<int>(0xff000000))) == mask) {
        _mm512_mask_storeu_epi32(to, mask, s);
        return;
    }
    _mm512_mask_storeu_epi32(to, mask, overSixteen(_mm512_maskz_loadu_epi32(mask, to), s));
}

CORBELIA_AVX512 __attribute__((always_inline)) inline void blendRow512(quint32* to, const quint32* from, int count)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) blendSixteen(to + i, from + i, 0xffff);
    if (i < count) blendSixteen(to + i, from + i, firstLanes(count - i));
}

// As blendWhitesRowAVX2: a sixteen of white targets is left unread and
// unwritten.
CORBELIA_AVX512 inline void blendWhitesSixteen(quint32* to, const quint32* from, __mmask16 mask)
{
    const __m512i d = _mm512_maskz_loadu_epi32(mask, to);
    if (_mm512_mask_cmpneq_epi32_mask(mask, d, _mm512_set1_epi32(-1)) == 0) return;
    _mm512_mask_storeu_epi32(to, mask, overSixteen(d, _mm512_maskz_loadu_epi32(mask, from)));
}

CORBELIA_AVX512 __attribute__((always_inline)) inline void blendWhitesRow512(quint32* to, const quint32* from,
                                                                             int count)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) blendWhitesSixteen(to + i, from + i, 0xffff);
    if (i < count) blendWhitesSixteen(to + i, from + i, firstLanes(count - i));
}

// Black of sixteen alphas over sixteen pixels, as blackOverEight.
CORBELIA_AVX512 inline void blendBlackSixteen(quint32* to, const uchar* from, __mmask16 mask)
{
    const __m128i alphas = _mm_maskz_loadu_epi8(mask, from);
    if (_mm_testz_si128(alphas, alphas)) return;
    const __m512i a = _mm512_cvtepu8_epi32(alphas);
    const __m512i k = _mm512_sub_epi32(_mm512_set1_epi32(255), a);
    const __m512i keep = _mm512_or_si512(k, _mm512_slli_epi32(k, 16));
    const __m512i d = _mm512_maskz_loadu_epi32(mask, to);
    _mm512_mask_storeu_epi32(to, mask, _mm512_add_epi32(_mm512_slli_epi32(a, 24), byteMul16(d, keep)));
}

CORBELIA_AVX512 __attribute__((always_inline)) inline void blendBlackRow512(quint32* to, const uchar* from, int count)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) blendBlackSixteen(to + i, from + i, 0xffff);
    if (i < count) blendBlackSixteen(to + i, from + i, firstLanes(count - i));
}

CORBELIA_AVX512 __attribute__((always_inline)) inline void copyRow512(quint32* to, const quint32* from, int count)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) _mm512_storeu_si512(to + i, _mm512_loadu_si512(from + i));
    if (i < count) {
        const __mmask16 mask = firstLanes(count - i);
        _mm512_mask_storeu_epi32(to + i, mask, _mm512_maskz_loadu_epi32(mask, from + i));
    }
}

// Moves a copy's target and source on by a row each.
template <typename Pixel> inline void nextRow(quint32*& to, qsizetype toLine, const Pixel*& from, qsizetype fromLine)
{
    to = reinterpret_cast<quint32*>(reinterpret_cast<uchar*>(to) + toLine);
    from = reinterpret_cast<const Pixel*>(reinterpret_cast<const uchar*>(from) + fromLine);
}

// The rows of a copy, each put down by `put`.
template <typename Pixel, typename Put>
inline void eachRow(quint32* to, qsizetype toLine, const Pixel* from, qsizetype fromLine, int rows, Put put)
{
    for (int y = 0; y < rows; ++y, nextRow(to, toLine, from, fromLine)) put(to, from);
}

// Asks for the cache lines of `bytes` bytes from `at`, to be read soon.
inline void prefetchBytes(const void* at, qsizetype bytes)
{
    const char* first = static_cast<const char*>(at);
    for (qsizetype b = 0; b < bytes; b += 64) _mm_prefetch(first + b, _MM_HINT_T0);
    _mm_prefetch(first + bytes - 1, _MM_HINT_T0); // the last line, when the run starts past a line's start
}

// Rows are short when a copy of them takes fetching ahead (eachRowAheadAVX2).
constexpr int shortRow = 160;   // pixels
constexpr int fetchedAhead = 2; // rows

// Whether a copy of rows `count` pixels long fetches them ahead: a run of
// a few pixels, an outline's side, is one line of each row.
inline bool fetchesAhead(int count)
{
    return count >= 8 && count <= shortRow;
}

// Asks for the target's and the source's rows `fetchedAhead` on from these.
template <typename Pixel>
inline void fetchAhead(const quint32* to, qsizetype toLine, const Pixel* from, qsizetype fromLine, int count)
{
    prefetchBytes(reinterpret_cast<const uchar*>(to) + fetchedAhead * toLine, qsizetype(count) * 4);
    prefetchBytes(reinterpret_cast<const uchar*>(from) + fetchedAhead * fromLine,
                  qsizetype(count) * qsizetype(sizeof(Pixel)));
}

// The same as eachRow, asking for the target's and the source's rows two
// on while this one is put down, where the rows are short. A card's narrow
// parts, its shadow's sides and corners, are a short run of each of many
// rows a whole line of the canvas apart, which the processor's own
// prefetching, following runs within a page, fetches none of ahead; it
// keeps up with long rows by itself. The row is put down by `Row`, which
// is inlined here with its constants set up once for all the rows.
template <typename Pixel, void (*Row)(quint32*, const Pixel*, int), bool ahead = true>
__attribute__((target("avx2"), always_inline)) inline void
eachRowAheadAVX2(quint32* to, qsizetype toLine, const Pixel* from, qsizetype fromLine, int count, int rows)
{
    const bool fetch = ahead && fetchesAhead(count);
    for (int y = 0; y < rows; ++y, nextRow(to, toLine, from, fromLine)) {
        if (fetch && y + fetchedAhead < rows) fetchAhead(to, toLine, from, fromLine, count);
        Row(to, from, count);
    }
}

__attribute__((target("avx2"))) void blendRowsAVX2(quint32* to, qsizetype toLine, const quint32* from,
                                                   qsizetype fromLine, int count, int rows)
{
    eachRowAheadAVX2<quint32, blendRowAVX2>(to, toLine, from, fromLine, count, rows);
}

__attribute__((target("avx2"))) void blendWhitesRowsAVX2(quint32* to, qsizetype toLine, const quint32* from,
                                                         qsizetype fromLine, int count, int rows)
{
    // Most of a fade's target is white and only read: nothing to fetch for.
    eachRowAheadAVX2<quint32, blendWhitesRowAVX2, false>(to, toLine, from, fromLine, count, rows);
}

__attribute__((target("avx2"))) void blendBlackRowsAVX2(quint32* to, qsizetype toLine, const uchar* from,
                                                        qsizetype fromLine, int count, int rows)
{
    eachRowAheadAVX2<uchar, blendBlackRowAVX2>(to, toLine, from, fromLine, count, rows);
}

__attribute__((target("avx2"), always_inline)) inline void copyRowAVX2(quint32* to, const quint32* from, int count)
{
    if (count < 8) {
        std::copy_n(from, count, to);
        return;
    }
    int i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)));
    // The last few in one copy of the row's last eight, as a fill's.
    if (i < count)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + count - 8),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + count - 8)));
}

// A text's picture, kept opaque over its ground, copied in place rather
// than by a call for each row. Its rows are long runs, which the
// processor's own prefetching follows: nothing is fetched ahead.
__attribute__((target("avx2"))) void copyRowsAVX2(quint32* to, qsizetype toLine, const quint32* from,
                                                  qsizetype fromLine, int count, int rows)
{
    eachRowAheadAVX2<quint32, copyRowAVX2, false>(to, toLine, from, fromLine, count, rows);
}

__attribute__((target("avx2"))) void fillRowsAVX2(quint32* to, qsizetype toLine, quint32 pixel, int count, int rows)
{
    const __m256i eight = _mm256_set1_epi32(static_cast<int>(pixel));
    for (int y = 0; y < rows; ++y) {
        fillEightsAVX2(to, eight, pixel, count);
        to = reinterpret_cast<quint32*>(reinterpret_cast<uchar*>(to) + toLine);
    }
}

// eachRowAheadAVX2 for the AVX-512 rows.
template <typename Pixel, void (*Row)(quint32*, const Pixel*, int), bool ahead = true> CORBELIA_AVX512
    __attribute__((always_inline)) inline void
    eachRowAhead512(quint32* to, qsizetype toLine, const Pixel* from, qsizetype fromLine, int count, int rows)
{
    const bool fetch = ahead && fetchesAhead(count);
    for (int y = 0; y < rows; ++y, nextRow(to, toLine, from, fromLine)) {
        if (fetch && y + fetchedAhead < rows) fetchAhead(to, toLine, from, fromLine, count);
        Row(to, from, count);
    }
}

CORBELIA_AVX512 void blendRows512(quint32* to, qsizetype toLine, const quint32* from, qsizetype fromLine, int count,
                                  int rows)
{
    eachRowAhead512<quint32, blendRow512>(to, toLine, from, fromLine, count, rows);
}

CORBELIA_AVX512 void blendWhitesRows512(quint32* to, qsizetype toLine, const quint32* from, qsizetype fromLine,
                                        int count, int rows)
{
    eachRowAhead512<quint32, blendWhitesRow512, false>(to, toLine, from, fromLine, count, rows);
}

CORBELIA_AVX512 void blendBlackRows512(quint32* to, qsizetype toLine, const uchar* from, qsizetype fromLine, int count,
                                       int rows)
{
    eachRowAhead512<uchar, blendBlackRow512>(to, toLine, from, fromLine, count, rows);
}

CORBELIA_AVX512 void copyRows512(quint32* to, qsizetype toLine, const quint32* from, qsizetype fromLine, int count,
                                 int rows)
{
    eachRowAhead512<quint32, copyRow512, false>(to, toLine, from, fromLine, count, rows);
}

CORBELIA_AVX512 void fillRows512(quint32* to, qsizetype toLine, quint32 pixel, int count, int rows)
{
    const __m512i sixteen = _mm512_set1_epi32(static_cast<int>(pixel));
    const __mmask16 tail = firstLanes(count % 16);
    for (int y = 0; y < rows; ++y) {
        int i = 0;
        for (; i + 64 <= count; i += 64) {
            _mm512_storeu_si512(to + i, sixteen);
            _mm512_storeu_si512(to + i + 16, sixteen);
            _mm512_storeu_si512(to + i + 32, sixteen);
            _mm512_storeu_si512(to + i + 48, sixteen);
        }
        for (; i + 16 <= count; i += 16) _mm512_storeu_si512(to + i, sixteen);
        if (i < count) _mm512_mask_storeu_epi32(to + i, tail, sixteen);
        to = reinterpret_cast<quint32*>(reinterpret_cast<uchar*>(to) + toLine);
    }
}

// The plain rows, kept out of line: the calls that take a faster path
// then jump to it without setting up the plain loops first.
[[gnu::noinline]] void blendRowsPlain(quint32* to, qsizetype toLine, const quint32* from, qsizetype fromLine, int count,
                                      int rows)
{
    eachRow(to, toLine, from, fromLine, rows, [count](quint32* t, const quint32* f) { blendRowSSE2(t, f, count); });
}

[[gnu::noinline]] void blendBlackRowsPlain(quint32* to, qsizetype toLine, const uchar* from, qsizetype fromLine,
                                           int count, int rows)
{
    eachRow(to, toLine, from, fromLine, rows, [count](quint32* t, const uchar* f) { blendBlackRowSSE2(t, f, count); });
}

[[gnu::noinline]] void fillRowsPlain(quint32* to, qsizetype toLine, quint32 pixel, int count, int rows)
{
    const quint32* none = nullptr;
    eachRow(to, toLine, none, 0, rows, [&](quint32* t, const quint32*) { std::fill_n(t, count, pixel); });
}

[[gnu::noinline]] void copyRowsPlain(quint32* to, qsizetype toLine, const quint32* from, qsizetype fromLine, int count,
                                     int rows)
{
    eachRow(to, toLine, from, fromLine, rows, [count](quint32* t, const quint32* f) { std::copy_n(f, count, t); });
}

PixelPath bestOfProcessor()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) return PixelPath::avx512;
    if (__builtin_cpu_supports("avx2")) return PixelPath::avx2;
    return PixelPath::plain;
}

// Asked once, as the library loads: each call then costs one load and a
// branch. A call made before that, from another file's start-up, finds the
// plain path, which any processor has.
const PixelPath best = bestOfProcessor();
std::atomic<PixelPath> chosen{best};

inline PixelPath path()
{
    return chosen.load(std::memory_order_relaxed);
}

} // namespace

PixelPath setPixelPathForTesting(PixelPath path)
{
    const PixelPath taken = std::min(path, best);
    chosen.store(taken, std::memory_order_relaxed);
    return taken;
}

void blendRows(quint32* to, qsizetype toLine, const quint32* from, qsizetype fromLine, int count, int rows)
{
    const PixelPath p = path();
    if (p == PixelPath::avx512) return blendRows512(to, toLine, from, fromLine, count, rows);
    if (p == PixelPath::avx2) return blendRowsAVX2(to, toLine, from, fromLine, count, rows);
    blendRowsPlain(to, toLine, from, fromLine, count, rows);
}

void blendWhitesRows(quint32* to, qsizetype toLine, const quint32* from, qsizetype fromLine, int count, int rows)
{
    const PixelPath p = path();
    if (p == PixelPath::avx512) return blendWhitesRows512(to, toLine, from, fromLine, count, rows);
    if (p == PixelPath::avx2) return blendWhitesRowsAVX2(to, toLine, from, fromLine, count, rows);
    blendRowsPlain(to, toLine, from, fromLine, count, rows);
}

void blendBlackRows(quint32* to, qsizetype toLine, const uchar* from, qsizetype fromLine, int count, int rows)
{
    const PixelPath p = path();
    if (p == PixelPath::avx512) return blendBlackRows512(to, toLine, from, fromLine, count, rows);
    if (p == PixelPath::avx2) return blendBlackRowsAVX2(to, toLine, from, fromLine, count, rows);
    blendBlackRowsPlain(to, toLine, from, fromLine, count, rows);
}

void fillRows(quint32* to, qsizetype toLine, quint32 pixel, int count, int rows)
{
    const PixelPath p = path();
    if (p == PixelPath::avx512) return fillRows512(to, toLine, pixel, count, rows);
    if (p == PixelPath::avx2) return fillRowsAVX2(to, toLine, pixel, count, rows);
    fillRowsPlain(to, toLine, pixel, count, rows);
}

void copyRows(quint32* to, qsizetype toLine, const quint32* from, qsizetype fromLine, int count, int rows)
{
    const PixelPath p = path();
    if (p == PixelPath::avx512) return copyRows512(to, toLine, from, fromLine, count, rows);
    if (p == PixelPath::avx2) return copyRowsAVX2(to, toLine, from, fromLine, count, rows);
    copyRowsPlain(to, toLine, from, fromLine, count, rows);
}

} // namespace corbelia
