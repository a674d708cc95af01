#pragma once

#include <QByteArray>

namespace corbelia {

// The pages of a multi-page TIFF. Drawing goes onto the first page only; the
// others travel into the drawn file exactly as they were stored (their
// compressed strips or tiles copied, not decoded and encoded again). Pure
// functions of bytes; any thread.
namespace TiffFrames {

// How many pages the TIFF holds; 0 for bytes that are no TIFF.
int count(const QByteArray& tiff);

// A TIFF whose first page is the first page of `first` and whose further
// pages are pages 2 onwards of `source`, copied unchanged. Empty when either
// cannot be read or the result cannot be written.
QByteArray join(const QByteArray& first, const QByteArray& source);

} // namespace TiffFrames

} // namespace corbelia
