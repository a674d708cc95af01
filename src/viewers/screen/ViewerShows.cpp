#include "viewers/screen/ViewerShows.h"

#include "viewers/PreviewUnavailable.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/documents/QuickLookDocument.h"
#include "viewers/documents/QuickLookView.h"
#include "viewers/documents/ReadyQuickLookView.h"
#include "viewers/pdf/PDFState.h"
#include "viewers/screen/ViewerPDFPane.h"
#include "viewers/slides/SlidesView.h"

#include <QWidget>

namespace corbelia {

namespace {

// `content` and what it holds, of type T.
template <class T>
QList<T*> partsOf(const QWidget* content)
{
    QList<T*> parts = content->findChildren<T*>();
    if (auto* self = qobject_cast<T*>(const_cast<QWidget*>(content))) parts.prepend(self);
    return parts;
}

template <class T>
bool anyShown(const QWidget* content)
{
    for (const T* part : partsOf<T>(content))
        if (part->isVisible()) return true;
    return false;
}

bool failing(const QWidget* content, const PDFState* pdf)
{
    if (pdf && pdf->failed()) return true;
    if (auto* view = qobject_cast<const DocumentView*>(content); view && view->failed()) return true;
    if (auto* slides = qobject_cast<const SlidesView*>(content); slides && slides->unavailable()) return true;
    for (const QuickLookView* preview : partsOf<QuickLookView>(content))
        if (preview->pdfState() && preview->pdfState()->failed()) return true;
    return anyShown<PreviewUnavailable>(content);
}

// A converted preview is still converting, or reading what it made.
bool converting(const QuickLookView& preview)
{
    if (preview.unavailable()) return false;
    return !preview.converted() || (preview.pdfState() && !preview.pdfState()->loaded());
}

bool loading(const QWidget* content, const PDFState* pdf)
{
    if (auto* document = qobject_cast<const QuickLookDocument*>(content)) {
        // A paged preview that gave up waiting is ready while its conversion,
        // or the check before it, still runs. Its loading layer, faded out,
        // still counts as visible, so only its preview is asked.
        if (!document->ready()) return true;
        const QuickLookView* preview = document->driver() ? document->driver()->preview() : nullptr;
        return preview && converting(*preview);
    }
    if (auto* slides = qobject_cast<const SlidesView*>(content)) {
        switch (slides->stage()) {
        case SlidesView::Stage::converting: return true;
        case SlidesView::Stage::slides: return !slides->shown();
        case SlidesView::Stage::native:
        case SlidesView::Stage::quickLook: break;
        }
    }
    if (auto* view = qobject_cast<const DocumentView*>(content)) return !view->loaded();
    if (pdf && !pdf->loaded()) return true;
    for (const QuickLookView* preview : partsOf<QuickLookView>(content))
        if (converting(*preview)) return true;
    return anyShown<PreviewLoading>(content);
}

} // namespace

QString viewerShows(const QWidget* content, const PDFState* pdf)
{
    if (!content) return QStringLiteral("loading");
    // The viewer's PDF state stands for its content only when the content is its PDF view.
    if (!qobject_cast<const ViewerPDFPane*>(content)) pdf = nullptr;
    if (failing(content, pdf)) return QStringLiteral("failure");
    if (loading(content, pdf)) return QStringLiteral("loading");
    return QStringLiteral("document");
}

} // namespace corbelia
