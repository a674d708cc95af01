#pragma once

#include "media/PDFRender.h"

#include <QString>
#include <chrono>
#include <memory>

class PDFDoc;

namespace Poppler {
class Document;
}

namespace corbelia {

// The text layer of one PDF file, a page at a time. The Qt interface lays a
// page out once to list its words, which can be cut short, and again for
// its text, which cannot; this reads the file through poppler's own
// document so that one layout, cut short past the budget, gives the same
// text. Synchronous; the object belongs to the thread that made it.
class PDFPageText {
public:
    explicit PDFPageText(const QString& path);
    ~PDFPageText();
    PDFPageText(const PDFPageText&) = delete;
    PDFPageText& operator=(const PDFPageText&) = delete;

    // False for a file poppler cannot open or that needs a password.
    bool isOpen() const { return m_document != nullptr; }
    int pageCount() const;
    // The words within the page as shown (its crop box, the sides exchanged
    // by a quarter turn) in poppler's reading order, lines ending in "\n":
    // the Qt page's text of that rectangle. None for a missing page, and for
    // a page whose words poppler cannot lay out within the budget (endless
    // drawing commands) or at quit.
    QString text(int index, std::chrono::milliseconds within = PDFRender::budget) const;

private:
    // poppler's settings live while any Qt document does: this one keeps
    // them for the reading below.
    std::unique_ptr<Poppler::Document> m_settings;
    std::unique_ptr<PDFDoc> m_document;
};

} // namespace corbelia
