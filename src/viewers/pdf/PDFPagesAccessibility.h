#pragma once

namespace corbelia {

// What assistive technologies see of a PDF: the page view as a document
// named by its file (or the name its viewer gives it), with one read-only
// text element per page, "Page" and its number, whose text is the page's
// words in reading order. Main thread only.
namespace PDFPagesAccessibility {
// Makes the page views answer with this (once per process).
void install();
} // namespace PDFPagesAccessibility

} // namespace corbelia
