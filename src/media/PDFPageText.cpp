#include "media/PDFPageText.h"

#include "media/PDFBudget.h"

#include <PDFDoc.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>
#include <poppler-qt6.h>

#include <QFile>

namespace corbelia {

namespace {

// A PDF of no pages, for a Qt document that holds nothing but poppler's
// settings: the file itself is read once, by poppler's own document.
const QByteArray& emptyPDF()
{
    static const QByteArray bytes = [] {
        QByteArray out = "%PDF-1.4\n";
        const qsizetype catalog = out.size();
        out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
        const qsizetype pages = out.size();
        out += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
        const qsizetype table = out.size();
        out += "xref\n0 3\n0000000000 65535 f \n" + QByteArray::number(catalog).rightJustified(10, '0') +
               " 00000 n \n" + QByteArray::number(pages).rightJustified(10, '0') + " 00000 n \n" +
               "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
        return out;
    }();
    return bytes;
}

} // namespace

PDFPageText::PDFPageText(const QString& path) : m_settings(Poppler::Document::loadFromData(emptyPDF()))
{
    if (!m_settings) return;
    // A file that needs a password does not open, as a damaged one.
    auto document = std::make_unique<PDFDoc>(std::make_unique<GooString>(QFile::encodeName(path).constData()));
    if (document->isOk()) m_document = std::move(document);
}

PDFPageText::~PDFPageText()
{
    // Closed before the settings it reads through.
    m_document.reset();
}

int PDFPageText::pageCount() const
{
    return m_document ? m_document->getNumPages() : 0;
}

QString PDFPageText::text(int index, std::chrono::milliseconds within) const
{
    if (!m_document || index < 0 || index >= m_document->getNumPages()) return {};
    ::Page* page = m_document->getPage(index + 1);
    if (!page) return {};
    const bool turned = page->getRotate() == 90 || page->getRotate() == 270;
    const double width = turned ? page->getCropHeight() : page->getCropWidth();
    const double height = turned ? page->getCropWidth() : page->getCropHeight();
    PDFBudget budget(within);
    if (budget.spent()) return {};
    // The layout as the Qt page's text makes it: the page at 72 dots an
    // inch, cropped, unturned by the caller (poppler turns it by its own
    // rotation), its words taken within the page as shown.
    TextOutputDev layout(nullptr, false, 0, false, false);
    m_document->displayPageSlice(&layout, index + 1, 72, 72, 0, false, true, false, -1, -1, -1, -1, PDFBudget::stop,
                                 &budget, nullptr, nullptr, true);
    if (budget.fired()) return {};
    const std::unique_ptr<GooString> words(layout.getText(0, 0, width, height));
    return QString::fromUtf8(words->c_str());
}

} // namespace corbelia
