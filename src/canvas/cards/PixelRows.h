#pragma once

#include <QtGlobal>

namespace corbelia {

// Rows of 32-bit premultiplied pixels put down without a painter, to the
// exact values Qt's raster engine gives for the same source-over copy or
// opaque fill: each per-call cost of a painter is more than the copy of a
// card's small parts.

// Sets `count` pixels to `pixel`.
void fillRow(quint32* to, quint32 pixel, int count);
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
