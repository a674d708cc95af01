#pragma once

#include "office/document/DocBlock.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QSet>
#include <functional>
#include <optional>
#include <vector>

namespace corbelia {

// Thumbnails of PDF, Word, Excel and PowerPoint files, for their cards, the
// --doc-thumb mode and the tool server's look: a portrait page of 1040 ×
// 1300 pixels taken from the package's own thumbnail when it is large
// enough, else the first PDF page, or a page of the document's text or a
// grid of the workbook's first cells, drawn here with no display or widget.
// Synchronous and stateless, so any worker thread may call it.
namespace DocThumbnail {

constexpr int pixelWidth = 1040;
constexpr int pixelHeight = 1300;

// "docx", "xlsx", "pptx", and those with "pdf".
const QSet<QString>& officeKinds();
const QSet<QString>& documentThumbnailKinds();

// None for other kinds and for files it cannot draw.
std::optional<QImage> documentThumbnail(const QString& path);

// Scales a picture into the page, top-aligned and centred: fit shows all of
// it on white, fill covers the page and cuts what overflows.
std::optional<QImage> fitThumbnail(const QImage& picture);
std::optional<QImage> fillThumbnail(const QImage& picture);

// The drawn pages. The page is 800 × 1000 units drawn at 1.3 pixels each.
// The text of a Word page comes in already cleaned and cut.
std::optional<QImage> wordPageThumbnail(const QString& text);
std::optional<QImage> sheetThumbnail(const QString& path);
std::optional<QImage> thumbnailCanvas();

// The plain text of a block list: each paragraph followed by two line
// feeds, table cells one after another. Also what the workspace index
// searches in Word documents, so its output is fixed.
QString plainText(const std::vector<DocBlock>& blocks);

// A text measurer in page units; tests give one of their own.
using Measure = std::function<double(const QString& text)>;
Measure measureWith(const QFont& font);
double lineWidth(const QString& text, const QFont& font);
// Greedy word wrap to at most 40 lines; a word wider than the line is
// broken between characters.
QStringList wrapLines(const QString& text, double width, const Measure& measure);
// The text, or its longest prefix that fits followed by "…".
QString truncateToWidth(const QString& text, const Measure& measure, double width);

// The faces of the drawn pages, at a size in page units.
QFont titleFont(int size);
QFont bodyFont(int size);

} // namespace DocThumbnail

} // namespace corbelia
