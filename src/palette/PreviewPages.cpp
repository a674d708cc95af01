/*
 * Draws two previews: a page of a PDF under its matching passage, and the body of a written page.
 * Both wait 60 ms, prepare their content on the global thread pool and hand it back to the main
 * thread, where a QPointer tells whether the widget still exists. The PDF side ends in a picture
 * kept in a shared cache. The written side builds an editor in a window that stays hidden, and
 * paintEvent renders it scaled and shifted by m_offset, which findPassage and the wheel both set.
 */
#include "interface/Fonts.h"
#include "interface/Motion.h"
#include "interface/Theme.h"
#include "library/CloudFiles.h"
#include "library/Library.h"
#include "library/ReaderTrials.h"
#include "media/PDFRender.h"
#include "pages/editor/PageDocumentHandle.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageEditorView.h"
#include "pages/editor/PageTextView.h"
#include "pages/document/PalettePagePreview.h"
#include "palette/PaletteIcons.h"
#include "palette/PalettePreview.h"

#include <QApplication>
#include <QAbstractTextDocumentLayout>
#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QThreadPool>
#include <QResizeEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <poppler/qt6/poppler-qt6.h>

namespace corbelia {

namespace {

// Holds up to 24 pictures, each insert counting as one, and drops the least recently used. QCache
// has no locking, so it is touched only on the main thread. An insert can delete other entries, so
// callers copy the QImage rather than keep the pointer.
QCache<QString, QImage>& pictures()
{
    static QCache<QString, QImage> cache(24);
    return cache;
}

// Fades a value from 0 to 1 over 0.15 s on the palette's curve.
void fadeIn(QWidget* owner, double& alpha)
{
    // The animation writes through this reference long after the function returns, so `alpha` has
    // to be a member of `owner`, whose destruction also ends the connection.
    alpha = 0;
    auto* fade = new QVariantAnimation(owner);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(150);
    fade->setEasingCurve(timingCurve(0.22, 1, 0.36, 1));
    QObject::connect(fade, &QVariantAnimation::valueChanged, owner, [owner, &alpha](const QVariant& v) {
        alpha = v.toDouble();
        owner->update();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// editorMargin is in the editor's own units and is multiplied by scale when drawn; the two insets
// and passageOffset are already in the preview's units.
constexpr double scale = 0.58;
constexpr double editorMargin = 61.6;
constexpr double topInset = 15.312;
constexpr double bottomInset = 25.52;
constexpr double passageOffset = 52.8;

// Gives a view of the preview's unshown window its size and lays it out at
// once: an unshown widget is told of its size only as it is next drawn, and
// the preview measures the page's words before it draws them.
void layOut(QWidget* view, QSize size)
{
    const QSize old = view->size();
    view->resize(size);
    if (size == old) return;
    QResizeEvent resized(size, old);
    QCoreApplication::sendEvent(view, &resized);
}


} // namespace

PassageFace::PassageFace(Node node, int page, std::optional<QString> snippet, QString query, QWidget* parent)
    : QWidget(parent)
    , m_node(std::move(node))
    , m_page(page)
    , m_snippet(std::move(snippet))
    , m_query(std::move(query))
{
    setObjectName(QStringLiteral("PassageFace"));
    if (QImage* cached = pictures().object(cacheKey(m_node.id, m_page))) {
        m_image = *cached;
        return;
    }
    QPointer<PassageFace> self(this);
    // A result passed over quickly never opens the PDF.
    QTimer::singleShot(60, this, [self] {
        if (self) self->load();
    });
}

// The query only changes the highlighting in the passage, so a repaint is enough and the picture
// stays.
void PassageFace::setQuery(const QString& query)
{
    if (query == m_query) return;
    m_query = query;
    update();
}

void PassageFace::load()
{
    const std::optional<QString> url = Library::shared().url(m_node);
    if (!url) return;
    QPointer<PassageFace> self(this);
    // The worker gets copies because it must not read the widget; `self` is only tested back on
    // the main thread.
    const QString path = *url;
    const int page = m_page;
    const QString key = cacheKey(m_node.id, m_page);
    QThreadPool::globalInstance()->start([self, path, page, key] {
        std::optional<QImage> picture = render(path, page, 765.6);
        QMetaObject::invokeMethod(qApp, [self, picture = std::move(picture), key] {
            if (!self || !picture) return;
            // The cache takes ownership of the new image, so the face copies from `picture` and
            // not from the cache. If the face has gone, the finished picture is dropped without
            // being cached.
            pictures().insert(key, new QImage(*picture));
            self->m_image = *picture;
            fadeIn(self, self->m_alpha);
        });
    });
}

// Runs on a pool thread and is static, so it has no widget state to reach. Each refusal returns
// nothing, and the face then keeps its plain wash.
std::optional<QImage> PassageFace::render(const QString& path, int page, double width)
{
    if (isDataless(path)) return std::nullopt;
    // A file that ended the process while it was read shows as one that
    // cannot be drawn.
    const std::optional<ReaderTrials::Trial> trial = ReaderTrials::begin(path);
    if (!trial) return std::nullopt;
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked() || document->numPages() < 1) return std::nullopt;
    // Pages count from 1 and Poppler's from 0, and numbers out of range go to the nearest page: of
    // 5 pages, page 9 gives index 4 and page 0 gives index 0.
    const int index = std::max(std::min(page, document->numPages()), 1) - 1;
    const std::unique_ptr<Poppler::Page> pdfPage = document->page(index);
    if (!pdfPage) return std::nullopt;
    // The size comes upright: a page turned a quarter has its sides swapped.
    const QSizeF box = pdfPage->pageSizeF();
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(box.width() > 0) || !(box.height() > 0)) return std::nullopt;
    // Pixels per point. A 612 by 792 page at width 765.6 gives about 1.251, so it is drawn at
    // about 90 dpi and 991 pixels high.
    const double s = width / box.width();
    const double pixelHeight = std::round(box.height() * s);
    // Bounds the memory before anything is drawn: a 10 by 1000 page would come to 76560 pixels
    // high and is refused.
    if (!(pixelHeight >= 1) || pixelHeight > 60000) return std::nullopt;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    const QImage rendered = PDFRender::draw(*pdfPage, 72.0 * s, 72.0 * s);
    if (rendered.isNull()) return std::nullopt;
    QImage out(static_cast<int>(std::round(width)), static_cast<int>(pixelHeight), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(out.size())), rendered);
    return out;
}

// Estimates the lines from the passage's length set on one line. At a width of 400 the text has
// 329.6, so an advance of 700 gives 2.12, rounded up to 3 lines. The last 17.6 is the 8.8 of
// padding above and below. paintEvent places the picture by this height.
double PassageFace::snippetHeight() const
{
    if (!m_snippet) return 0;
    Highlighted text{*m_snippet, m_query, 13, Theme::inkSecondary(), Theme::ink(), std::nullopt};
    const QFontMetricsF metrics(interFont(14.3, 400));
    const double w = width() - 44 - 26.4;
    const int lines = std::clamp(static_cast<int>(std::ceil(metrics.horizontalAdvance(*m_snippet) / std::max(1.0, w))), 1, 3);
    return lines * text.lineBox() + 17.6;
}

void PassageFace::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    double y = 0;
    const double w = width() - 44;
    if (m_snippet) {
        const double h = snippetHeight();
        QPainterPath box;
        box.addRoundedRect(QRectF(22, 0, w, h), 13.2, 13.2);
        p.fillPath(box, Theme::wash());
        Highlighted text{*m_snippet, m_query, 13, Theme::inkSecondary(), Theme::ink(), std::nullopt};
        text.paint(p, QRectF(22 + 13.2, 8.8, w - 26.4, h - 17.6), 3);
        y = h + 13.2;
    }
    // Keeps 22 free at the bottom. The picture takes what is left, up to 264, and is left out
    // altogether below 96.8.
    const double room = height() - 22 - y;
    if (room < 96.8) return;
    const QRectF area(22, y, w, std::min(264.0, room));
    QPainterPath shape;
    shape.addRoundedRect(area, 15.4, 15.4);
    p.fillPath(shape, Theme::wash());
    if (!m_image) return;
    p.save();
    p.setClipPath(shape);
    p.setOpacity(m_alpha);
    const QSizeF natural = QSizeF(m_image->size()) / 2;
    // Covers the area and is anchored at its top, so the clip cuts the foot of the page: a 766 by
    // 991 picture in 356 by 264 is drawn about 461 high.
    const QSizeF fill = natural.scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(area.center().x() - fill.width() / 2, area.top(), fill.width(), fill.height()), *m_image);
    p.restore();
    p.setPen(QPen(QColor(0, 0, 0, 26), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
}

PageBodyPreview::PageBodyPreview(Node node, QString query, QWidget* parent)
    : QWidget(parent)
    , m_node(std::move(node))
    , m_query(std::move(query))
{
    setObjectName(QStringLiteral("PageBodyPreview"));
    // The editor lives in a window of its own that never shows: the preview
    // draws it scaled. Shown anywhere, it would be a second text of the page
    // to assistive technologies, standing off the window, and a window
    // keeps the drawing's layout passes to the editor alone.
    m_host = new QWidget(this, Qt::Window);
    // Serves the first load and later cuts alike. Starting it again restarts the wait, so quick
    // typing ends in one load.
    m_delay = new QTimer(this);
    m_delay->setSingleShot(true);
    m_delay->setInterval(60);
    connect(m_delay, &QTimer::timeout, this, &PageBodyPreview::load);
    m_delay->start();
}

PageBodyPreview::~PageBodyPreview()
{
    // The editor goes while the other members still exist, since its height callback writes to
    // them.
    m_editor.reset();
}

// The width in the editor's units that fills the preview between its margins of 22 once scaled: at
// 400 wide, 356 / 0.58 is about 613.8.
double PageBodyPreview::layoutWidth() const
{
    return std::max(width() - 44.0, 1.0) / scale;
}

void PageBodyPreview::load()
{
    const std::optional<QString> json = Library::shared().pageDoc(m_node.id);
    if (!json) {
        m_empty = true;
        update();
        return;
    }
    const QString around = m_around.value_or(m_query);
    // Numbers this load so that a slower, earlier one is dropped: if load 1 finishes after load 2
    // began, it finds m_turn at 2 and returns.
    const int turn = ++m_turn;
    QPointer<PageBodyPreview> self(this);
    const QString text = *json;
    QThreadPool::globalInstance()->start([self, text, around, turn] {
        auto prepared = palettePagePreview(text, around);
        QMetaObject::invokeMethod(qApp, [self, prepared = std::move(prepared), around, turn]() mutable {
            if (!self || turn != self->m_turn) return;
            if (!prepared) {
                self->m_empty = true;
                self->update();
                return;
            }
            // Remembers the text the copy was cut around, or nothing when it was not cut, in which
            // case setQuery has no reason to load again.
            self->m_cutFor = prepared->second ? std::optional<QString>(around) : std::nullopt;
            // The same content keeps its editor, which avoids a rebuild and a second fade; only
            // the scroll position is worked out anew.
            if (self->m_editor && prepared->first.json == self->m_json) {
                self->findPassage();
                return;
            }
            self->m_json = prepared->first.json;
            // Zero means not yet measured: paintEvent draws no text until it is positive, and the
            // first positive height starts the fade.
            self->m_height = 0;
            self->m_handle = std::make_shared<PageDocumentHandle>(prepared->first.json);
            self->m_handle->reading = true;
            PageEditorView::Options options;
            options.pageID = QStringLiteral("palette-preview");
            options.document = self->m_handle;
            QPointer<PageBodyPreview> held = self;
            options.height = [held](double h) {
                if (!held) return;
                const bool first = held->m_height <= 0;
                held->m_height = h;
                if (first && h > 0) {
                    // A new editor stays hidden until it has measured itself,
                    // then fades in rather than popping.
                    fadeIn(held, held->m_alpha);
                    // findPassage needs m_editor, which is null while a new editor is being built,
                    // so the search waits for the event loop.
                    QTimer::singleShot(0, held, [held] {
                        if (held) held->findPassage();
                    });
                }
                held->update();
            };
            // Moved from only now, after its json has been copied into m_json and the handle.
            options.prepared = std::move(prepared->first);
            options.collapseFirstMargin = 0;
            self->m_editor.reset();
            self->m_editor = std::make_unique<PageEditorView>(
                std::move(options), PageEditorView::Coordinator::libraryStore(Library::shared()), self->m_host);
            PageTextView* view = self->m_editor->textView();
            view->setLocked(true);
            view->setFocusPolicy(Qt::NoFocus);
            view->show();
            layOut(view, QSize(static_cast<int>(self->layoutWidth() + 2 * editorMargin), 2000));
            self->m_host->resize(view->size());
            const double h = view->document()->size().height();
            // Covers an editor that has not reported a height by now. Any positive value lets
            // painting begin, and a later report replaces it without fading again.
            if (self->m_height <= 0 && h > 0) {
                self->m_height = h + 220;
                fadeIn(self, self->m_alpha);
                self->findPassage();
            }
            self->update();
        });
    });
}

void PageBodyPreview::setQuery(const QString& query)
{
    if (query == m_query) return;
    m_query = query;
    findPassage();
    // Cut again only when the shown copy is a part of the page without the
    // new passage; a query that only extends the last one keeps the copy.
    const QString q = query.trimmed();
    if (!m_cutFor || *m_cutFor == q || q.isEmpty() || !m_editor) return;
    const QString title = m_node.title.isEmpty() ? QStringLiteral("Corbelia") : m_node.title;
    // A match in the title shows the page from its top, so no other cut is needed.
    if (title.toLower().contains(q.toLower())) return;
    const QString shown = folded(m_editor->textView()->toPlainText());
    if (shown.contains(folded(q))) return;
    // If the copy was cut around "riv" and does not contain it, "rive" cannot be found by cutting
    // again either.
    if (!m_cutFor->isEmpty() && !shown.contains(folded(*m_cutFor)) && q.startsWith(*m_cutFor)) return;
    m_around = q;
    m_delay->start();
}

// Scrolls to the block holding the first match, or to the top when the query is empty, matches the
// title or is not found.
void PageBodyPreview::findPassage()
{
    m_offset = 0;
    const QString q = m_query.trimmed();
    const QString title = m_node.title.isEmpty() ? QStringLiteral("Corbelia") : m_node.title;
    if (q.isEmpty() || title.toLower().contains(q.toLower()) || !m_editor) {
        update();
        return;
    }
    PageTextView* view = m_editor->textView();
    const QString text = folded(view->toPlainText());
    const qsizetype at = text.indexOf(folded(q));
    if (at < 0) {
        update();
        return;
    }
    // The index in the folded text serves as a document position, so this relies on folding
    // keeping the text's length.
    const QTextBlock block = view->document()->findBlock(static_cast<int>(std::min<qsizetype>(at, text.size())));
    if (!block.isValid()) {
        update();
        return;
    }
    const double y = view->document()->documentLayout()->blockBoundingRect(block).top() +
                     view->document()->documentMargin();
    // Puts the block's top 52.8 below the hairline: y = 300 gives 174 + 15.312 - 52.8 = 136.512. A
    // block near the start would give a negative offset and stays at 0.
    m_offset = std::max(0.0, y * scale + topInset - passageOffset);
    update();
}

void PageBodyPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRectF(0, 0, width(), 1), Theme::hairline());
    if (m_empty) {
        p.setFont(systemFont(8.7, AppKitWeight::regular, 1.1));
        p.setPen(Theme::inkFaint());
        p.drawText(QRectF(22, 1 + topInset, width() - 44, 40), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("Nothing written yet."));
        return;
    }
    if (!m_editor || m_height <= 0) return;
    PageTextView* view = m_editor->textView();
    const double contentHeight = std::max(view->document()->size().height(), 1.0);
    // The view starts 2000 high; it grows to the whole text so that render can draw parts further
    // down.
    if (view->height() < contentHeight) view->resize(view->width(), static_cast<int>(contentHeight));
    p.setClipRect(QRectF(0, 1, width(), height() - 1));
    p.setOpacity(m_alpha);
    // Translating before scaling keeps the offset in the preview's units. The editor's margin
    // hangs out to the left, so its text starts at 22.
    p.translate(22 - editorMargin * scale, 1 + topInset - m_offset);
    p.scale(scale, scale);
    // Without DrawWindowBackground the editor's window background is left out and the preview's
    // own shows through.
    view->render(&p, QPoint(), QRegion(0, 0, view->width(), static_cast<int>(contentHeight)),
                 QWidget::DrawChildren);
}

void PageBodyPreview::resizeEvent(QResizeEvent*)
{
    if (m_editor) {
        PageTextView* view = m_editor->textView();
        // A new width wraps the text differently and moves the passage, so it is looked up again,
        // which also replaces any wheel scrolling.
        layOut(view, QSize(static_cast<int>(layoutWidth() + 2 * editorMargin), view->height()));
        findPassage();
    }
}

void PageBodyPreview::wheelEvent(QWheelEvent* event)
{
    const double content = m_editor ? m_editor->textView()->document()->size().height() : 0;
    // The furthest scroll leaves bottomInset under the text: content of 2000 in a height of 600
    // gives 1160 + 40.832 - 600 = 600.832. Short content, or no editor, gives 0. A usual wheel
    // step of 120 moves 30.
    const double most = std::max(0.0, content * scale + topInset + bottomInset - height());
    m_offset = std::clamp(m_offset - event->angleDelta().y() / 4.0, 0.0, most);
    update();
}

} // namespace corbelia
