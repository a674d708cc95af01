#pragma once

#include "coworker/engine/CoworkerPrompt+Context.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace corbelia::CoworkerPrompt {

// Pictures handed to the model, never more than 1568 pixels on the longer
// side, JPEG at 0.82, and the words of PDF pages. Any thread unless said otherwise; each call opens its
// own document or picture, marked as a background read: a file that ended
// the process while it was read is taken for one that does not open.
constexpr int longestSide = 1568;

// A shot as it goes with the request: its JPEG and the sentence saying what
// it shows.
struct Rendered {
    QByteArray jpeg;
    QString caption;
    bool operator==(const Rendered&) const = default;
};

// The shots rendered in order on a worker, those that give nothing left
// out; `done` gets them on the main thread (at once for no shots).
void pictures(const QList<Shot>& shots, std::function<void(const QList<Rendered>&)> done);
// A page or slide only when it carries pictures or drawings; a picture file
// scaled down.
std::optional<Rendered> render(const Shot& shot);

// Page `page` of a PDF (held within the document) drawn 1568 pixels on the
// longer side of the region shown: the whole page, or the part `crop`
// names in fractions from the top left. The picture (none when it cannot
// be drawn) and the page count (0 when the file does not open).
std::pair<std::optional<QImage>, int> pagePicture(const QString& path, int page, const std::optional<QRectF>& crop);
// The part of a picture `rect` names, in fractions from the top left,
// scaled down to 1568 pixels on its longer side.
std::optional<QImage> crop(const QImage& picture, const QRectF& rect);
// One screenful of a tall picture (slices 1.25 times as high as it is
// wide), the part held within the slices, and how many there are.
struct Slice {
    QImage picture;
    int part = 0;
    int parts = 0;
};
std::optional<Slice> pictureSlice(const QString& path, int part);
// The picture as JPEG at the size it has; none when encoding fails.
std::optional<QByteArray> jpeg(const QImage& picture);

// The marked text ("[page N]" lines) of pages `from` through `to` of a PDF,
// pages without words left out, and the page count; none when the file
// does not open (missing, damaged, locked).
std::optional<std::pair<QString, int>> pdfText(const QString& path, int from, int to);
// The same from a document already open on screen (main thread), with no
// check of its file; from the file when there is none.
std::optional<std::pair<QString, int>> pdfText(const QString& path, int from, int to,
                                               const std::shared_ptr<PDFDocument>& open);

} // namespace corbelia::CoworkerPrompt
