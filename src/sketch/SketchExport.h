#pragma once

#include "sketch/SketchModel.h"

#include <QByteArray>
#include <QRectF>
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

// The form of a PDF's last cross-reference section, which an update
// appended to the file repeats.
enum class CrossReference { table, stream };

// The furthest place into the file, in bytes, an update's cross-reference
// section can name: a table's entries have ten digits, the stream an
// update writes four bytes a place.
struct PlaceLimits {
    quint64 table = 9'999'999'999ull;
    quint64 stream = 0xffffffffull;
};

enum class PdfWrite { appended, whole };

// Whether drawings of `update` bytes (the objects an update adds, before
// its cross-reference section) can follow a file of `file` bytes: the
// section names places up to its own, file + update, which must fit its
// form. Otherwise the file is written anew, where the writer sizes its
// places as the file needs.
PdfWrite pdfWrite(quint64 file, quint64 update, CrossReference form, const PlaceLimits& limits = {});

// The PDF with each page's drawings added as Stamp annotations after those
// it has: first one of the highlighter marks (named "corbelia-highlights-"
// and a UUID), then one of the other marks and the notes ("corbelia-ink-"),
// each as big as the page's crop box, printed, by "Corbelia", its
// appearance drawn as vectors (a page with erasers as a picture at three
// times its size). They come as an update appended after the file's own
// bytes, unless the file is encrypted, had to be mended to be read, or is
// too long for the update's places (`pdfWrite`), when it is written anew.
// Throws Failure when the bytes are no PDF.
QByteArray pdf(const QByteArray& data, const QList<SketchStroke>& strokes, const QList<SketchNote>& notes,
               const PlaceLimits& limits = {});

// What a PDF annotation is to the drawings: a stamp an earlier save wrote,
// of the marks or of the highlights, or someone else's.
enum class StampKind { ink, highlights, foreign };
struct StampFacts {
    QString subtype; // "/Stamp", "Stamp", ...
    QRectF bounds;
    QString name;                 // NM, empty when absent
    std::optional<QString> icon;  // the icon or stamp name
};
StampKind stampKind(const StampFacts& annotation, const QRectF& pageBox);

// Where a copy of `source` with drawings is downloaded in `folder`: the
// name with " (drawn)" before its extension, "/" and ":" replaced and leading
// dots dropped, "Corbelia" for a name left empty, a picture type that cannot
// be written as a PNG, and a free name when it is taken.
QString downloadName(const QString& title, const QString& mime, const QString& folder);

} // namespace SketchExport

} // namespace corbelia
