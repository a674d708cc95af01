/*
 * Defines the special members here, where poppler's Document is a complete type that unique_ptr
 * can delete, and unites a selection's boxes.
 */
#include "viewers/pdf/PDFDocument.h"

#include <poppler-qt6.h>

namespace corbelia {

PDFDocument::PDFDocument() = default;
PDFDocument::~PDFDocument() = default;
PDFDocument::PDFDocument(PDFDocument&&) noexcept = default;
PDFDocument& PDFDocument::operator=(PDFDocument&&) noexcept = default;

QRectF PDFSelection::bounds() const
{
    QRectF united;
    for (const QRectF& box : boxes) united = united.isNull() ? box : united.united(box);
    return united;
}

} // namespace corbelia
