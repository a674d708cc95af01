#include "viewers/pdf/SavedMarks.h"

#include "media/PDFRender.h"
#include "sketch/SketchExport.h"

#include <poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <climits>

namespace corbelia {

namespace {

using Handle = QPDFObjectHandle;

QRectF rectOf(Handle array)
{
    if (!array.isRectangle()) return {};
    const Handle::Rectangle r = array.getArrayAsRectangle();
    return QRectF(QPointF(r.llx, r.lly), QPointF(r.urx, r.ury)).normalized();
}

// What an annotation in the file is to the drawings, read the way the
// writer wrote it.
SketchExport::StampKind kindOf(Handle annotation, const QRectF& crop)
{
    if (!annotation.isDictionary()) return SketchExport::StampKind::foreign;
    SketchExport::StampFacts facts;
    Handle subtype = annotation.getKey("/Subtype");
    facts.subtype = subtype.isName() ? QString::fromStdString(subtype.getName()) : QString();
    facts.bounds = rectOf(annotation.getKey("/Rect"));
    Handle name = annotation.getKey("/NM");
    if (name.isString()) facts.name = QString::fromStdString(name.getUTF8Value());
    Handle icon = annotation.getKey("/Name");
    if (icon.isName()) facts.icon = QString::fromStdString(icon.getName());
    return SketchExport::stampKind(facts, crop);
}

std::unique_ptr<Poppler::Document> documentOf(QPDF& pdf)
{
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    if (!buffer) return nullptr;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(
        QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize())));
    if (!document || document->isLocked()) return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    document->setRenderHint(Poppler::Document::IgnorePaperColor, true);
    return document;
}

} // namespace

SavedMarks::~SavedMarks() = default;

std::shared_ptr<SavedMarks> SavedMarks::read(const QString& path, int pageLimit)
{
    try {
        QPDF source;
        source.setSuppressWarnings(true);
        source.processFile(path.toLocal8Bit().constData());
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
        // Each kind's stamps go onto pages of their own, as big and as turned
        // as the file's pages, with nothing else on them.
        QPDF highlights, ink;
        for (QPDF* pdf : {&highlights, &ink}) pdf->emptyPDF();
        auto marks = std::make_shared<SavedMarks>();
        for (int i = 0; i < int(pages.size()) && i < pageLimit; ++i) {
            QPDFPageObjectHelper& page = pages[size_t(i)];
            Handle annots = page.getObjectHandle().getKey("/Annots");
            if (!annots.isArray() || annots.getArrayNItems() == 0) continue;
            Handle cropBox = page.getCropBox(false, false);
            const QRectF crop = rectOf(cropBox);
            if (crop.isEmpty()) continue;
            std::vector<Handle> found[2];
            for (int a = 0; a < annots.getArrayNItems(); ++a) {
                Handle annotation = annots.getArrayItem(a);
                const SketchExport::StampKind kind = kindOf(annotation, crop);
                if (kind == SketchExport::StampKind::foreign) continue;
                if (annotation.getKey("/AP").isDictionary() && annotation.getKey("/AP").getKey("/N").isStream())
                    found[kind == SketchExport::StampKind::highlights ? 0 : 1].push_back(annotation);
            }
            for (int k = 0; k < 2; ++k) {
                if (found[k].empty()) continue;
                QPDF& into = k == 0 ? highlights : ink;
                Handle copies = Handle::newArray();
                for (Handle annotation : found[k]) {
                    Handle copy = Handle::newDictionary();
                    copy.replaceKey("/Type", Handle::newName("/Annot"));
                    copy.replaceKey("/Subtype", Handle::newName("/Stamp"));
                    copy.replaceKey("/Rect", annotation.getKey("/Rect").shallowCopy());
                    copy.replaceKey("/F", Handle::newInteger(4));
                    Handle look = Handle::newDictionary();
                    look.replaceKey("/N", into.copyForeignObject(annotation.getKey("/AP").getKey("/N")));
                    copy.replaceKey("/AP", look);
                    copies.appendItem(into.makeIndirectObject(copy));
                }
                Handle shown = Handle::newDictionary();
                shown.replaceKey("/Type", Handle::newName("/Page"));
                shown.replaceKey("/MediaBox", Handle::newArray(Handle::Rectangle(crop.left(), crop.top(), crop.right(),
                                                                                 crop.bottom())));
                Handle rotate = page.getAttribute("/Rotate", false);
                if (rotate.isInteger()) shown.replaceKey("/Rotate", Handle::newInteger(rotate.getIntValue()));
                shown.replaceKey("/Resources", Handle::newDictionary());
                shown.replaceKey("/Contents", into.newStream(std::string()));
                shown.replaceKey("/Annots", copies);
                QPDFPageDocumentHelper(into).addPage(QPDFPageObjectHelper(into.makeIndirectObject(shown)), false);
                Kind& kind = k == 0 ? marks->m_highlights : marks->m_ink;
                kind.pages.emplace(i, int(kind.pages.size()));
            }
        }
        if (marks->m_highlights.pages.empty() && marks->m_ink.pages.empty()) return nullptr;
        if (!marks->m_highlights.pages.empty()) marks->m_highlights.document = documentOf(highlights);
        if (!marks->m_ink.pages.empty()) marks->m_ink.document = documentOf(ink);
        return marks;
    } catch (const std::exception&) {
        // A file qpdf cannot read shows its stamps in its pages, as poppler draws them.
        return nullptr;
    }
}

void SavedMarks::hide(Poppler::Page& page)
{
    const QSizeF size = page.pageSizeF();
    if (!(size.width() > 0) || !(size.height() > 0)) return;
    for (const std::unique_ptr<Poppler::Annotation>& annotation : page.annotations({Poppler::Annotation::AStamp})) {
        // Bounds come from poppler as fractions of the page as shown.
        const QRectF b = annotation->boundary();
        SketchExport::StampFacts facts;
        facts.subtype = QStringLiteral("Stamp");
        facts.bounds = QRectF(b.x() * size.width(), b.y() * size.height(), b.width() * size.width(),
                              b.height() * size.height());
        facts.name = annotation->uniqueName();
        facts.icon = static_cast<Poppler::StampAnnotation*>(annotation.get())->stampIconName();
        if (SketchExport::stampKind(facts, QRectF(QPointF(0, 0), size)) == SketchExport::StampKind::foreign) continue;
        annotation->setFlags(annotation->flags() | Poppler::Annotation::Hidden);
    }
}

QImage SavedMarks::picture(int page, bool highlights, const QSize& pixels, const QRect& part)
{
    Kind& kind = highlights ? m_highlights : m_ink;
    const auto found = kind.pages.find(page);
    if (found == kind.pages.end() || !kind.document || pixels.isEmpty()) return {};
    if (m_failed.count({page, highlights})) return {};
    const QRect box = part & QRect(QPoint(), pixels);
    if (box.isEmpty()) return {};
    const QString key = QStringLiteral("%1:%2:%3x%4:%5,%6,%7x%8")
                            .arg(page)
                            .arg(highlights)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(box.x())
                            .arg(box.y())
                            .arg(box.width())
                            .arg(box.height());
    if (const QImage* kept = m_pictures.object(key)) return *kept;
    const std::unique_ptr<Poppler::Page> shown = kind.document->page(found->second);
    if (!shown) return {};
    const QSizeF size = shown->pageSizeF();
    if (!(size.width() > 0) || !(size.height() > 0)) return {};
    QImage image = PDFRender::draw(*shown, 72.0 * pixels.width() / size.width(), 72.0 * pixels.height() / size.height(),
                                   box.x(), box.y(), box.width(), box.height());
    if (image.isNull()) {
        // Stamps another program dressed up as ours may be endless drawing.
        m_failed.insert({page, highlights});
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A picture past the cache's whole room is simply not kept.
    m_pictures.insert(key, new QImage(image), int(std::min<qint64>(image.sizeInBytes(), INT_MAX)));
    return image;
}

} // namespace corbelia
