#pragma once

#include "sketch/SketchModel.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

namespace corbelia {

// Writing marks into the file itself, so they leave the application with it.
// Pure functions of bytes in and bytes out: they never touch the disk and may
// run on any thread.
namespace SketchExport {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The picture writer's format for a MIME type it can encode ("png",
// "jpeg", "tiff", "bmp" as far as this system writes them), else none.
std::optional<QByteArray> pictureType(const QString& mime);

// The picture with the page-0 strokes and notes drawn into its pixels,
// encoded in `mime`'s format. Throws Failure when the bytes are no picture
// or the result cannot be encoded.
QByteArray drawIntoPicture(const QByteArray& data, const QString& mime, const QList<SketchStroke>& strokes,
                           const QList<SketchNote>& notes);

} // namespace SketchExport

} // namespace corbelia
