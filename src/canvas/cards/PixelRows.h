#pragma once

#include <QtGlobal>

namespace corbelia {

// Rows of 32-bit premultiplied pixels put down without a painter, to the
// exact values Qt's raster engine gives for the same source-over copy or
// opaque fill: each per-call cost of a painter is more than the copy of a
// card's small parts.

// How the rows are put down: a few pixels at a time with the instructions
// every x86-64 processor has, eight at a time with AVX2, sixteen with
// AVX-512 (a row's last few under a mask). Each gives the same pixels.
enum class PixelPath { plain, avx2, avx512 };
// The rows go down the best path the processor has. A test puts them down
// `path` from now on, or the best where the processor lacks it (the path
// taken is answered), and puts the application's choice back with avx512.
PixelPath setPixelPathForTesting(PixelPath path);

// For `rows` rows of `count` pixels, each `toLine` (`fromLine`) bytes on
// from the last, the processor's kind asked once for them all: blendRows
// lays premultiplied pixels source-over onto `to` (an opaque pixel replaces,
// a clear one leaves, any other is added to the target scaled by what it
// lets through); blendBlackRows does the same for black of the alphas in
// `from` (Alpha8 rows); fillRows sets the pixels to `pixel`.
void blendRows(quint32* to, qsizetype toLine, const quint32* from, qsizetype fromLine, int count, int rows);
// blendRows for premultiplied whites (every channel of a pixel its alpha),
// which leave a white target white: those targets are not written.
void blendWhitesRows(quint32* to, qsizetype toLine, const quint32* from, qsizetype fromLine, int count, int rows);
void blendBlackRows(quint32* to, qsizetype toLine, const uchar* from, qsizetype fromLine, int count, int rows);
void fillRows(quint32* to, qsizetype toLine, quint32 pixel, int count, int rows);
// Puts opaque pixels down as they are: a copy of `rows` rows of `count`.
void copyRows(quint32* to, qsizetype toLine, const quint32* from, qsizetype fromLine, int count, int rows);

} // namespace corbelia
