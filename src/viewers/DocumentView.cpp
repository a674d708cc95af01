/*
 * Shows a document as a scrolling white sheet of laid-out blocks. load() reads the rows on a pool
 * thread and hands them to apply() on the main thread, which keeps them and calls relayout().
 * relayout() rebuilds the block views, their rectangles and the scroll range; painting, link hits
 * and jumps all work from those rectangles, which are in content coordinates with the scroll not
 * subtracted. Zoom, size and highlight changes therefore all go through relayout().
 */
#include "viewers/DocumentView.h"

#include "interface/ZoomControl.h"
#include "pages/AfterNextClick.h"
#include "viewers/DocPreview.h"
#include "office/word/DocxReader.h"
#include "viewers/DocFind.h"
#include "viewers/DocSearch.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/ViewerFoot.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

const QColor ground(244, 244, 247);

} // namespace

// Runs on a pool thread, so it must not touch the view. No value means the file couldn't be read;
// a readable but empty file gets one paragraph saying so, and isn't treated as a failure.
std::optional<std::vector<DocFlow::Row>> DocumentView::loadRows(const QString& path)
{
    // Word files have their own reader; every other kind goes through the
    // generic preview reader.
    std::optional<std::vector<DocBlock>> blocks = QFileInfo(path).suffix().toLower() == u"docx"
                                                      ? DocxReader::blocks(path)
                                                      : DocPreview::previewBlocks(path);
    if (!blocks)
        return std::nullopt;
    if (blocks->empty())
        blocks->push_back(DocBlock::paragraph(0, {DocInline::textInline(QStringLiteral("This document has no readable content."))}));
    return DocFlow::rows(*blocks);
}

QString DocumentView::loadKey(const QString& path, double version)
{
    // Seventeen significant digits tell any two different doubles apart, so even a tiny change of
    // version gives a new key.
    return path + QLatin1Char('#') + QString::number(version, 'g', 17);
}

int DocumentView::zoomStep(int zoom, int n)
{
    if (n == 0)
        return 100;
    // One step is 25 points, cut off at the ends: 190 goes up to 200, 60 goes down to 50. A step
    // of 0 means back to 100.
    return std::clamp(zoom + 25 * n, 50, 200);
}

DocumentView::LinkAction DocumentView::linkAction(const QString& target)
{
    if (docAnchorTarget(target))
        return LinkAction::anchor;
    const QUrl url(target);
    // A target without a scheme, such as "notes.txt", is left alone. With one, "https:" opens
    // directly and "file:" is asked about.
    if (!url.isValid() || url.scheme().isEmpty())
        return LinkAction::none;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        return LinkAction::open;
    return LinkAction::ask;
}

DocumentView::DocumentView(const Inputs& inputs, QWidget* parent) : QAbstractScrollArea(parent), m_inputs(inputs)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, ground);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    m_loading = new PreviewLoading(QStringLiteral("Loading preview…"), this);
    ZoomControl::Config config;
    config.resetLabel = QStringLiteral("Actual size");
    config.resetShortcut = QStringLiteral("Ctrl+0");
    config.zoomOut = [this] { setZoom(zoomStep(m_zoom, -1)); };
    config.reset = [this] { setZoom(100); };
    config.zoomIn = [this] { setZoom(zoomStep(m_zoom, 1)); };
    config.canZoomOut = config.canZoomIn = true;
    m_zoomControl = new ZoomControl(config, this);
    m_zoomControl->setLevel(m_zoom, true, true);
    m_foot = new ViewerFoot(m_zoomControl, this);
    if (m_inputs.place) {
        const QPointer<DocumentView> self(this);
        // The place object may outlive the view, so the callback holds a guarded pointer and
        // answers with no position once the view is gone.
        m_inputs.place->reading = [self](std::function<void(std::optional<double>)> done) {
            done(self ? self->readingPosition() : std::nullopt);
        };
    }
    // Shows the loading notice before the first load begins, since there are neither rows nor a
    // failure yet.
    placeParts();
    load();
}

DocumentView::~DocumentView()
{
    *m_alive = false;
    // The model isn't owned by the view, so the engine lent to it is taken back here.
    if (m_inputs.finder && m_findToken) m_inputs.finder->detach(m_findToken);
}

void DocumentView::update(const QString& url, double version)
{
    // The same path and version are already shown or on their way. Otherwise the old rows stay on
    // screen until the new ones are applied.
    if (loadKey(url, version) == m_key)
        return;
    m_inputs.url = url;
    m_inputs.version = version;
    load();
}

void DocumentView::load()
{
    // The key marks the newest load. If version 1 finishes after version 2 was asked for, its key
    // no longer matches m_key and its rows are dropped.
    m_key = loadKey(m_inputs.url, m_inputs.version);
    const QString key = m_key;
    const QString path = m_inputs.url;
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<DocumentView> self(this);
    QThreadPool::globalInstance()->start([path, key, alive, self] {
        auto rows = std::make_shared<std::optional<std::vector<DocFlow::Row>>>(loadRows(path));
        // Queued to the application object so that the check and apply() run on the main thread,
        // where m_key and the widgets belong. The shared flag and guarded pointer cover a view
        // destroyed in the meantime.
        QMetaObject::invokeMethod(qApp, [key, alive, self, rows] {
            // A newer load, or a view that is gone, drops the result.
            if (!*alive || !self || self->m_key != key)
                return;
            self->apply(std::move(*rows));
        });
    });
}

void DocumentView::apply(std::optional<std::vector<DocFlow::Row>> rows)
{
    // A reload that fails while rows are shown keeps those rows. The failure notice appears only
    // when there has been nothing to show, and a later good load removes it.
    if (rows) {
        m_rows = std::move(rows);
        m_failed = false;
    } else if (!m_rows) {
        m_failed = true;
    }
    if (m_failed && !m_failure) {
        m_failure = new PreviewUnavailable(
            QStringLiteral("Couldn’t read this document"),
            QStringLiteral("It may be damaged, or saved in a way this preview can’t read. Open it in its app to see it."),
            m_inputs.url, {}, this);
        m_failure->setAutoFillBackground(true);
        QPalette palette = m_failure->palette();
        palette.setColor(QPalette::Window, ground);
        m_failure->setPalette(palette);
    }
    if (m_rows && m_failure) {
        m_failure->deleteLater();
        m_failure = nullptr;
    }
    // The layout must come before the find steps below: reveal() and the engine look rows up by
    // the rectangles made here.
    relayout();
    placeParts();
    if (m_rows) lendFindEngine();
    // The phrase the document was opened at shows once per view; a reload
    // does not bring the highlight back.
    if (m_rows && m_inputs.find && !m_shownFind) {
        // Set before the search, so a first load without a match uses up the one chance too.
        m_shownFind = true;
        const std::vector<qint64> found = DocSearch::matchingRows(*m_inputs.find, *m_rows);
        if (!found.empty()) {
            reveal(found.front(), *m_inputs.find, true);
            clearLitAtNextClick(found.front(), true);
        }
    }
    Q_EMIT loadedChanged();
}

void DocumentView::reveal(qint64 row, const QString& phrase, bool third)
{
    // The highlight is handed to the block views when they are built, so changing it takes a new
    // layout. A find marks the highlight as its own after this returns.
    m_lit = {row, phrase};
    m_litByFind = false;
    relayout();
    // Tried again a little later too, in case the layout above the row was
    // still settling.
    const QPointer<DocumentView> self(this);
    // With third set, a point a third down the row lands a third down the viewport: a row at 900,
    // 30 high, in a viewport of 600 gives 900 + 10 - 200 = 710. Otherwise the row's top goes just
    // under viewerTop. The rectangle is looked up on each try, as a layout in between may have
    // moved it.
    const auto bring = [self, row, third] {
        if (!self)
            return;
        if (const auto rect = self->rowRect(row)) {
            const double target = third ? rect->top() + rect->height() / 3 - self->viewport()->height() / 3.0
                                        : rect->top() - self->m_inputs.viewerTop;
            self->verticalScrollBar()->setValue(int(std::lround(target)));
        }
    };
    bring();
    QTimer::singleShot(150, this, bring);
    QTimer::singleShot(400, this, bring);
}

void DocumentView::clearLitAtNextClick(qint64 row, bool whileFinding)
{
    const QPointer<DocumentView> self(this);
    afterNextClick([self, row, whileFinding] {
        // By the time of the click the highlight may have gone, moved to another row or been taken
        // over by the find; it is then no longer this call's to clear.
        if (!self || !self->m_lit || self->m_lit->first != row || self->m_litByFind)
            return;
        // A heading jumped to stays lit while the find bar is open.
        if (!whileFinding && self->m_inputs.finder && self->m_inputs.finder->isOpen())
            return;
        self->clearLit();
    });
}

void DocumentView::clearLit()
{
    if (!m_lit)
        return;
    m_lit.reset();
    m_litByFind = false;
    relayout();
}

const std::vector<DocFlow::Row>& DocumentView::rows() const
{
    // A static empty list, so that the returned reference stays valid when nothing is loaded.
    static const std::vector<DocFlow::Row> none;
    return m_rows ? *m_rows : none;
}

void DocumentView::setZoom(int percent)
{
    percent = std::clamp(percent, 50, 200);
    if (percent == m_zoom)
        return;
    // Keep the reading place across the zoom.
    const std::optional<double> place = readingPosition();
    m_zoom = percent;
    m_zoomControl->setLevel(m_zoom, m_zoom > 50, m_zoom < 200);
    // The fraction was read under the old range and can be turned back into a value only once this
    // has set the new one: 300 of 1200 is 0.25, and with a new maximum of 2000 the bar goes to
    // 500.
    relayout();
    if (place)
        verticalScrollBar()->setValue(int(std::lround(*place * verticalScrollBar()->maximum())));
    viewport()->update();
    Q_EMIT zoomChanged(m_zoom);
}

std::optional<double> DocumentView::readingPosition() const
{
    const double room = verticalScrollBar()->maximum();
    // With no range there is no place to tell and nothing to divide by, so callers get no value
    // instead of 0, which would mean the top.
    if (room <= 0)
        return std::nullopt;
    return verticalScrollBar()->value() / room;
}

void DocumentView::applyPending()
{
    if (!m_inputs.place || !m_inputs.place->pending || verticalScrollBar()->maximum() <= 0)
        return;
    const double p = *m_inputs.place->pending;
    // Cleared as it is used, so later layouts don't pull the reader back to it.
    m_inputs.place->pending.reset();
    verticalScrollBar()->setValue(int(std::lround(p * verticalScrollBar()->maximum())));
}

void DocumentView::relayout()
{
    // Each layout builds every block view anew, so pointers or rectangles taken from m_laid don't
    // survive it.
    m_laid.clear();
    const double s = scale();
    // The viewport's width in unscaled units: zooming in leaves fewer units, so text wraps again
    // instead of growing past the edge. At s = 1 and 900 pixels the column is 800, the margin 63
    // and the text 674 wide; at s = 2 they are 438, 31.5 and 375.
    const double u = viewport()->width() / s;
    const double column = std::clamp(u - 12, 120.0, 800.0);
    const double margin = std::clamp(0.07 * u, 24.0, 64.0);
    const double text = column - 2 * margin;
    const double cardWidth = column * s;
    const double left = std::max((viewport()->width() - cardWidth) / 2, 6 * s);
    const double top = m_inputs.viewerTop + 6 * s;
    double y = top + 40 * s;
    const std::vector<DocFlow::Row>& shown = rows();
    for (const DocFlow::Row& row : shown) {
        y += row.gap * s;
        DocBlockView::Context context;
        context.width = text;
        context.s = s;
        context.afterSection = row.afterSection;
        context.anchors = true;
        if (m_lit && m_lit->first == row.id)
            context.lit = m_lit->second;
        auto view = std::make_unique<DocBlockView>(row.block, context);
        const QRectF rect(left + margin * s, y, text * s, view->height());
        y += view->height();
        // The overflow of a wide table changes with the width and zoom, so its remembered offset
        // is brought back into range.
        if (auto it = m_sideways.find(row.id); it != m_sideways.end())
            it->second = std::clamp(it->second, 0.0, std::max(view->drawnWidth() - rect.width(), 0.0));
        m_laid.push_back({row.id, rect, std::move(view)});
    }
    y += (64 + (shown.empty() ? 0 : DocFlow::spacing(shown.back().block).second)) * s;
    // A short document's card still reaches to 6 units above the viewport's bottom. With the space
    // added below, the content is then 57.2 pixels taller than the viewport, which gives a scroll
    // range of 58.
    const double minimum = top + std::max(viewport()->height() - m_inputs.viewerTop - 12 * s, 0.0);
    m_card = QRectF(left, top, cardWidth, std::max(y, minimum) - top);
    m_contentHeight = m_card.bottom() + 6 * s + 57.2;
    const int room = std::max(0, int(std::ceil(m_contentHeight - viewport()->height())));
    verticalScrollBar()->setRange(0, room);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(int(20 * s));
    // Needs the range set above, since the pending place is a fraction of its maximum.
    applyPending();
    viewport()->update();
}

void DocumentView::placeParts()
{
    const QRect area = rect();
    m_loading->setGeometry(area);
    // Only until the first result; a reload keeps the old sheet visible instead.
    m_loading->setVisible(!m_rows && !m_failed);
    if (m_failure) {
        m_failure->setGeometry(area);
        m_failure->setVisible(!m_rows);
        m_failure->raise();
    }
    // The foot lies over the sheet, clear of the scroll bar.
    m_foot->place(viewport()->geometry());
    m_zoomControl->setVisible(m_rows.has_value());
    // Keeps the find bar at the right edge, as the view's width may have changed.
    syncFindBar();
}

std::optional<QRectF> DocumentView::rowRect(qint64 id) const
{
    for (const Laid& laid : m_laid)
        if (laid.id == id)
            return laid.rect;
    return std::nullopt;
}

bool DocumentView::scrollToRow(qint64 id)
{
    const auto rect = rowRect(id);
    if (!rect)
        return false;
    verticalScrollBar()->setValue(int(std::lround(rect->top() - m_inputs.viewerTop)));
    return true;
}

bool DocumentView::followAnchor(const QString& target)
{
    const auto row = DocSearch::rowForAnchor(target, rows());
    // A broken anchor is ignored rather than opened elsewhere.
    if (!row || !rowRect(*row))
        return false;
    // The row's id is also used as its index in rows(), so ids must stay equal to positions. The
    // whole text of the row is lit, and its top is brought under viewerTop.
    reveal(*row, DocSearch::inlineText(rows()[size_t(*row)].block.inlines), false);
    clearLitAtNextClick(*row, false);
    return true;
}

void DocumentView::openLink(const QString& target)
{
    switch (linkAction(target)) {
    case LinkAction::anchor:
        // linkAction() answers anchor only when docAnchorTarget() has a value, so it can be read
        // directly here.
        followAnchor(*docAnchorTarget(target));
        break;
    case LinkAction::open:
        QDesktopServices::openUrl(QUrl(target));
        break;
    case LinkAction::ask:
        // Other schemes and local files could run something: the owner
        // asks the person first.
        Q_EMIT openRequested(target);
        break;
    case LinkAction::none:
        break;
    }
}

std::optional<QString> DocumentView::linkAt(QPoint point) const
{
    // Mouse points are relative to the viewport, so the scroll is added to reach the coordinates
    // of m_laid.
    const QPointF content(point.x(), point.y() + verticalScrollBar()->value());
    for (const Laid& laid : m_laid)
        if (content.y() >= laid.rect.top() && content.y() < laid.rect.bottom()) {
            if (laid.view->scrollsSideways() && (content.x() < laid.rect.left() || content.x() > laid.rect.right()))
                continue; // the part of a wide table scrolled out of its frame
            // The block view wants a point of its own: 20 pixels into the frame of a table
            // scrolled by 80 is 100 in the table.
            if (auto link = laid.view->linkAt(content - laid.rect.topLeft() + QPointF(sideways(laid.id), 0)))
                return link;
        }
    return std::nullopt;
}

double DocumentView::sideways(qint64 id) const
{
    const auto it = m_sideways.find(id);
    return it == m_sideways.end() ? 0 : it->second;
}

bool DocumentView::scrollSideways(qint64 id, double dx)
{
    for (const Laid& laid : m_laid) {
        if (laid.id != id)
            continue;
        if (!laid.view->scrollsSideways())
            return false;
        const double room = laid.view->drawnWidth() - laid.rect.width();
        // A table drawn 1000 wide in a frame of 674 scrolls from 0 to 326. At either end the
        // result is still true, so the table keeps the gesture.
        m_sideways[id] = std::clamp(sideways(id) + dx, 0.0, room);
        viewport()->update();
        return true;
    }
    return false;
}

// Devices that report no pixels send 120 per wheel notch, which the division by 4 turns into 30
// pixels.
void DocumentView::wheelEvent(QWheelEvent* event)
{
    // A sideways gesture (or Shift with the wheel) over a wide table
    // scrolls that table; every other wheel moves the sheet.
    QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    // Equal amounts on both axes count as sideways. A row that isn't wide refuses the scroll, and
    // the event then goes on to the sheet.
    if (delta.x() != 0 && std::abs(delta.x()) >= std::abs(delta.y())) {
        const double y = event->position().y() + verticalScrollBar()->value();
        for (const Laid& laid : m_laid)
            if (y >= laid.rect.top() && y < laid.rect.bottom() && scrollSideways(laid.id, -delta.x())) {
                event->accept();
                return;
            }
    }
    QAbstractScrollArea::wheelEvent(event);
}

void DocumentView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), ground);
    if (!m_rows)
        return;
    const double s = scale();
    const double offset = verticalScrollBar()->value();
    // From here on everything is painted in content coordinates, so the layout's rectangles are
    // used as they are.
    painter.translate(0, -offset);
    painter.setRenderHint(QPainter::Antialiasing);
    // The white card with its soft shadow and a hairline just outside it.
    QPainterPath card;
    card.addRoundedRect(m_card, 14 * s, 14 * s);
    painter.fillPath(card.translated(0, 2 * s), QColor(0, 0, 0, 10));
    painter.fillPath(card, Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 15), 1));
    painter.drawRoundedRect(m_card.adjusted(-0.5, -0.5, 0.5, 0.5), 14 * s + 0.5, 14 * s + 0.5);
    const QRectF visible(0, offset, viewport()->width(), viewport()->height());
    QWidget* surface = viewport();
    // Lets a block ask for a repaint once a picture it is waiting for is ready.
    const DocBlockView::PictureWait wait{surface, [surface] { surface->update(); }};
    for (const Laid& laid : m_laid) {
        // Rows outside the visible part are skipped, with 2 pixels to spare for edges drawn just
        // outside their rectangles.
        if (laid.rect.bottom() < visible.top() - 2 || laid.rect.top() > visible.bottom() + 2)
            continue;
        if (!laid.view->scrollsSideways()) {
            laid.view->paint(painter, laid.rect.topLeft(), wait);
            continue;
        }
        // A table wider than the sheet shows through a frame of the sheet's
        // width, with a thin bar telling how far it is scrolled.
        const double offset = sideways(laid.id);
        const double drawn = laid.view->drawnWidth();
        painter.save();
        painter.setClipRect(laid.rect.adjusted(-1, -1, 1, 1 + 6 * s));
        // The offset here is the table's sideways one, which hides the vertical offset of the same
        // name; the vertical scroll is already in the painter.
        laid.view->paint(painter, laid.rect.topLeft() - QPointF(offset, 0), wait);
        painter.restore();
        const double frame = laid.rect.width();
        // Position and length shrink by the same ratio, so the bar ends at the frame's edge when
        // fully scrolled: a frame of 600 over 900, scrolled by 300, gives a bar 400 long starting
        // at 200.
        const QRectF bar(laid.rect.left() + offset * frame / drawn, laid.rect.bottom() + 2 * s, frame * frame / drawn,
                         3 * s);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 64));
        painter.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    }
}

void DocumentView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Taken before relayout() replaces the range, as in setZoom().
    const std::optional<double> place = readingPosition();
    relayout();
    if (place)
        verticalScrollBar()->setValue(int(std::lround(*place * verticalScrollBar()->maximum())));
    placeParts();
}

void DocumentView::scrollContentsBy(int, int)
{
    // paintEvent() reads the scroll value itself, so a repaint is all that scrolling needs.
    viewport()->update();
}

// Events can reach the viewport while the constructor is still running, and placeParts() needs the
// foot, hence the test on m_foot.
bool DocumentView::viewportEvent(QEvent* event)
{
    // The scroll bar coming or going moves the sheet's edge, and the foot
    // and find bar with it.
    if (event->type() == QEvent::Resize && m_foot)
        placeParts();
    return QAbstractScrollArea::viewportEvent(event);
}

void DocumentView::keyPressEvent(QKeyEvent* event)
{
    // Equal and underscore share their keys with plus and minus on common layouts, so zooming
    // works with or without Shift. Other Ctrl keys go on to the base class.
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            setZoom(zoomStep(m_zoom, 1));
            return;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            setZoom(zoomStep(m_zoom, -1));
            return;
        case Qt::Key_0:
            setZoom(100);
            return;
        default:
            break;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void DocumentView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        if (const auto link = linkAt(event->position().toPoint())) {
            // Links are followed on the press, and the base class then doesn't see the event.
            openLink(*link);
            return;
        }
    QAbstractScrollArea::mousePressEvent(event);
}

void DocumentView::mouseMoveEvent(QMouseEvent* event)
{
    // Runs without a button held because the constructor turned on mouse tracking for the
    // viewport.
    viewport()->setCursor(linkAt(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

} // namespace corbelia
