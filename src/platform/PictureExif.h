#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <optional>

namespace corbelia {

// A picture's Exif facts, read for search and carried into a drawn copy,
// through the module that links exiv2 (libcorbelia_exiv2.so), loaded the
// first time they are asked for so that starting the program loads no
// exiv2. Without the module a picture reads as one that carries no facts and
// a drawn copy is written without them. Any thread.
namespace PictureExif {

// What the metadata reader finds in a picture file; what it does not find
// stays unset (sizes 0).
struct Facts {
    int width = 0;
    int height = 0;
    std::optional<double> orientation;
    // ASCII values, without their terminating NULs.
    std::optional<QString> make;
    std::optional<QString> model;
    std::optional<QString> dateOriginal;
    std::optional<QString> dateTime;
    std::optional<double> xResolution;
    std::optional<double> resolutionUnit;
};

// None when the file is not a picture the reader knows, or the reader is
// missing.
std::optional<Facts> read(const QString& path);

// Where a picture's Exif lies: in the picture's own bytes, or in the bare
// TIFF block a HEIF file keeps apart from its pixels.
struct Source {
    QByteArray bytes;
    bool block = false;
};

// The source's facts made to fit a drawn copy of `size` that is upright
// (orientation 1, the new pixel sizes), as a little-endian TIFF block; empty
// when it has none or they cannot be read.
QByteArray uprightBlock(const Source& source, QSize size);

// `drawn`, a picture's bytes, with the source's facts made to fit it written
// in; `drawn` as it is when there are none or they cannot be carried over.
QByteArray withUpright(const QByteArray& drawn, const Source& source, QSize size);

} // namespace PictureExif

// The module's table of calls, one per function above; private to this
// layer's pictures target and the module.
struct ExifCalls {
    bool (*read)(const QString& path, PictureExif::Facts& facts);
    QByteArray (*uprightBlock)(const QByteArray& source, bool block, QSize size);
    QByteArray (*withUpright)(const QByteArray& drawn, const QByteArray& source, bool block, QSize size);
};

#define CORBELIA_EXIV2_ENTRY "corbelia_exiv2_calls"

} // namespace corbelia
