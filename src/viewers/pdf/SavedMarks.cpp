#include "viewers/pdf/SavedMarks.h"

#include "media/PDFRender.h"
#include "viewers/pdf/PDFPageRenderer.h"
#include "sketch/SketchExport.h"

#include "platform/PdfObjects.h"

#include <poppler-qt6.h>

#include <climits>

namespace corbelia {

namespace {

std::unique_ptr<Poppler::Document> documentOf(const QByteArray& bytes)
{
    if (bytes.isEmpty()) return nullptr;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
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
    // Each kind's stamps go onto pages of their own, as big and as turned as
    // the file's pages, with nothing else on them, read the way the writer
    // wrote them.
    const std::optional<PdfObjects::Overlays> lifted =
        PdfObjects::overlays(path, pageLimit, [](const PdfObjects::AnnotationFacts& annotation, const QRectF& crop) {
            const SketchExport::StampFacts facts{annotation.subtype, annotation.bounds, annotation.name,
                                                 annotation.icon};
            switch (SketchExport::stampKind(facts, crop)) {
            case SketchExport::StampKind::highlights: return PdfObjects::Lift::highlights;
            case SketchExport::StampKind::ink: return PdfObjects::Lift::ink;
            case SketchExport::StampKind::foreign: break;
            }
            return PdfObjects::Lift::none;
        });
    // A file that cannot be read this way shows its stamps in its pages, as poppler draws them.
    if (!lifted || (lifted->highlights.pages.empty() && lifted->ink.pages.empty())) return nullptr;
    auto marks = std::make_shared<SavedMarks>();
    marks->m_highlights.pages = lifted->highlights.pages;
    marks->m_ink.pages = lifted->ink.pages;
    if (!marks->m_highlights.pages.empty()) marks->m_highlights.document = documentOf(lifted->highlights.pdf);
    if (!marks->m_ink.pages.empty()) marks->m_ink.document = documentOf(lifted->ink.pdf);
    return marks;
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
        facts.bounds =
            QRectF(b.x() * size.width(), b.y() * size.height(), b.width() * size.width(), b.height() * size.height());
        facts.name = annotation->uniqueName();
        facts.icon = static_cast<Poppler::StampAnnotation*>(annotation.get())->stampIconName();
        if (SketchExport::stampKind(facts, QRectF(QPointF(0, 0), size)) == SketchExport::StampKind::foreign) continue;
        annotation->setFlags(annotation->flags() | Poppler::Annotation::Hidden);
    }
}

std::optional<SavedMarks::Ask> SavedMarks::askOf(int page, bool highlights, const QSize& pixels,
                                                 const QRect& part) const
{
    const Kind& kind = highlights ? m_highlights : m_ink;
    if (!kind.pages.count(page) || !kind.document || pixels.isEmpty()) return std::nullopt;
    const QRect box = part & QRect(QPoint(), pixels);
    if (box.isEmpty()) return std::nullopt;
    const QString key = QStringLiteral("%1:%2:%3x%4:%5,%6,%7x%8")
                            .arg(page)
                            .arg(highlights)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(box.x())
                            .arg(box.y())
                            .arg(box.width())
                            .arg(box.height());
    return Ask{page, highlights, pixels, box, key};
}

std::optional<QImage> SavedMarks::known(const Ask& ask)
{
    if (m_failed.count({ask.page, ask.highlights})) return QImage();
    if (const QImage* kept = m_pictures.object(ask.key)) return *kept;
    return std::nullopt;
}

QImage SavedMarks::draw(const Ask& ask, const std::atomic<bool>* cancelled)
{
    std::lock_guard lock(m_drawing);
    const Kind& kind = ask.highlights ? m_highlights : m_ink;
    const std::unique_ptr<Poppler::Page> shown = kind.document->page(kind.pages.at(ask.page));
    if (!shown) return {};
    const QSizeF size = shown->pageSizeF();
    if (!(size.width() > 0) || !(size.height() > 0)) return {};
    const QImage image =
        PDFRender::draw(*shown, 72.0 * ask.pixels.width() / size.width(), 72.0 * ask.pixels.height() / size.height(),
                        ask.box.x(), ask.box.y(), ask.box.width(), ask.box.height(), PDFRender::budget, cancelled);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void SavedMarks::ended(const Ask& ask, const std::shared_ptr<void>& job)
{
    const auto found = m_asked.find(ask.key);
    if (found != m_asked.end() && found->second.job.lock() == job) m_asked.erase(found);
}

void SavedMarks::keep(const Ask& ask, const QImage& image)
{
    // Stamps another program dressed up as ours may be endless drawing.
    if (image.isNull()) {
        m_failed.insert({ask.page, ask.highlights});
        return;
    }
    // A picture past the cache's whole room is simply not kept.
    m_pictures.insert(ask.key, new QImage(image), int(std::min<qint64>(image.sizeInBytes(), INT_MAX)));
}

bool SavedMarks::lastAsked(const Ask& ask)
{
    std::lock_guard lock(m_lastMutex);
    const auto found = m_last.find({ask.page, ask.highlights});
    return found != m_last.end() && found->second == ask.key;
}

QImage SavedMarks::picture(int page, bool highlights, const QSize& pixels, const QRect& part)
{
    const std::optional<Ask> ask = askOf(page, highlights, pixels, part);
    if (!ask) return {};
    if (const std::optional<QImage> image = known(*ask)) return *image;
    const QImage image = draw(*ask, nullptr);
    keep(*ask, image);
    return image;
}

std::optional<QImage> SavedMarks::shown(PDFPageRenderer& renderer, int page, bool highlights, const QSize& pixels,
                                        const QRect& part, std::function<void()> drawn)
{
    const std::optional<Ask> ask = askOf(page, highlights, pixels, part);
    if (!ask) return QImage();
    if (std::optional<QImage> image = known(*ask)) return image;
    {
        std::lock_guard lock(m_lastMutex);
        m_last[{page, highlights}] = ask->key;
    }
    // A part is on its way for as long as its job or the job's answer lives,
    // and the renderer that brings it back is there. A renderer that goes
    // (its page scrolled away) brings nothing back, whether its job waited
    // its turn, waited for the documents or was drawing, so the next overlay
    // of that page asks afresh instead of waiting for nothing.
    Asked& asked = m_asked[ask->key];
    if (!asked.job.expired() && !asked.renderer.expired()) return std::nullopt;
    const auto drawing = std::make_shared<char>();
    asked = Asked{drawing, renderer.presence()};
    // The marks may go while the part waits its turn (the file read afresh):
    // the part is then not drawn.
    const std::weak_ptr<SavedMarks> self = weak_from_this();
    renderer.queueDrawing([self, ask = *ask, drawn = std::move(drawn),
                           drawing](const std::atomic<bool>& cancelled) -> std::function<void()> {
        const std::shared_ptr<SavedMarks> marks = self.lock();
        if (!marks) return {};
        if (!marks->lastAsked(ask)) {
            return [self, ask, drawing] {
                if (const std::shared_ptr<SavedMarks> marks = self.lock()) marks->ended(ask, drawing);
            };
        }
        QImage image = marks->draw(ask, &cancelled);
        return [self, ask, image = std::move(image), drawn, drawing] {
            const std::shared_ptr<SavedMarks> marks = self.lock();
            if (!marks) return;
            marks->ended(ask, drawing);
            marks->keep(ask, image);
            if (drawn) drawn();
        };
    });
    return std::nullopt;
}

} // namespace corbelia
