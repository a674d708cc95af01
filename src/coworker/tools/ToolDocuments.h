#pragma once

#include <QImage>
#include <QString>
#include <optional>
#include <utility>

namespace corbelia {

// What the tool server reads of PDFs and presentations on its own, without
// the search index: a PDF's words page by page and a page or slide drawn as
// a picture. Any thread; nothing is kept open between calls.
namespace ToolDocuments {

// The marked text ("[page N]" lines) of pages `from` through `to` of a PDF,
// pages without words left out, and the page count; none when the file
// does not open (missing, damaged, locked).
std::optional<std::pair<QString, int>> pdfText(const QString& path, int from, int to);
// Page `page` (clamped to the document) drawn at `longest` pixels on its
// longer side, and the page count; none when it does not open or draw.
std::optional<std::pair<QImage, int>> pdfPicture(const QString& path, int page, int longest);
// Slide `slide` (clamped, from 1) of a presentation drawn `width` pixels
// wide, the slide shown and the count; none when it does not open or draw.
struct Slide {
    QImage picture;
    int number = 0;
    int count = 0;
};
std::optional<Slide> slidePicture(const QString& path, int slide, int width);

} // namespace ToolDocuments

} // namespace corbelia
