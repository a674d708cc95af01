/*
 * Reads a document on a worker thread and shows its blocks as rows stacked on a white card that
 * scrolls and zooms. load() hands its result to apply() on the main thread, and relayout() then
 * gives each row a place, with an estimated height until its view is built. Views are built only
 * near the visible part or a row being jumped to; stack() must follow each round of building,
 * since true heights move the rows below. Row ids double as indexes into the rows and m_laid, and
 * row rectangles are in content coordinates, so pointer positions need the scroll value added
 * first.
 */
#include "viewers/documents/DocumentView.h"

#include "viewers/documents/DocumentAccessible.h"

#include "interface/ZoomControl.h"
#include "pages/document/AfterNextClick.h"
#include "viewers/documents/DocPreview.h"
#include "office/word/DocxReader.h"
#include "viewers/documents/DocFind.h"
#include "office/document/DocPicture.h"
#include "viewers/documents/DocSearch.h"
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

// Decides in relayout() whether a built view can be kept. The numbers are compared exactly, so the
// slightest change of width or scale builds the view anew. A new context field that changes how a
// row looks has to be compared here too, or the old view stays on show.
bool sameContext(const DocBlockView::Context& a, const DocBlockView::Context& b)
{
    return a.style == b.style && a.width == b.width && a.s == b.s && a.afterSection == b.afterSection &&
           a.anchors == b.anchors && a.lit == b.lit;
}

// What a row not laid out yet is taken to need, from its text's length at
// the width: close enough that the scroll bar hardly moves once it is.
double estimatedHeight(const DocBlock& block, const DocBlockView::Context& context)
{
    const double s = context.s;
    const auto textHeight = [&](const std::vector<DocInline>& inlines, const DocStyle& style, double width) {
        double chars = 0;
        double pictures = 0;
        int breaks = 0;
        for (const DocInline& run : inlines) {
            chars += run.text.size();
            if (run.kind == DocInline::Kind::lineBreak)
                ++breaks;
            // Pictures shrink to the width but are not enlarged: 800 by 600 in a width of 400
            // counts as 300 high. The width test keeps the division from meeting zero.
            if (run.kind == DocInline::Kind::picture && run.picture && run.picture->width > 0)
                pictures += run.picture->height * std::min(1.0, width / run.picture->width);
        }
        // A character is taken to be half the font size wide. At size 16 and a width of 640 that
        // is 80 to a line, so 200 characters need 3 lines. The floor of 1 covers deep nesting,
        // where the width left over can be zero or less.
        const double perLine = std::max(width / (style.size * 0.5), 1.0);
        const double lines = std::max(1.0, std::ceil(chars / perLine)) + breaks;
        return lines * style.size * style.line + pictures;
    };
    const DocStyle& body = context.style;
    switch (block.kind) {
    case DocBlock::Kind::paragraph:
        return textHeight(block.inlines, DocStyle::heading(block.level, body).first, context.width) * s;
    case DocBlock::Kind::item:
    case DocBlock::Kind::task:
    case DocBlock::Kind::continuation:
        // Each level of depth costs 26 of width, starting with the first: depth 0 loses 26 and
        // depth 2 loses 78.
        return textHeight(block.inlines, body, context.width - 26 * (block.depth + 1)) * s;
    case DocBlock::Kind::pre:
    case DocBlock::Kind::aside:
    case DocBlock::Kind::code:
        // Counted by line feeds, with no wrapping: three of them make four lines, 4 * 19.5 + 24 =
        // 102 before scaling.
        return ((block.text.count(u'\n') + 1) * 13 * 1.5 + 24) * s;
    case DocBlock::Kind::quote: {
        // The children's heights come back already scaled, so only the gap of 8 is multiplied by s
        // here and the sum is returned as it is.
        double h = 0;
        DocBlockView::Context inner = context;
        inner.width -= 20;
        for (const DocBlock& child : block.children)
            h += estimatedHeight(child, inner) + 8 * s;
        return h;
    }
    case DocBlock::Kind::table: {
        double h = 12;
        for (const DocRow& row : block.rows) {
            double tallest = 0;
            // Columns are taken as equally wide, and a row without cells counts as one column so
            // nothing is divided by zero.
            const double cellWidth = context.width / std::max<size_t>(row.cells.size(), 1);
            for (const DocCell& cell : row.cells)
                for (const DocBlock& b : cell.blocks)
                    tallest = std::max(tallest, textHeight(b.inlines, DocStyle::tableCell(), cellWidth - 26));
            h += tallest + 21;
        }
        return h * s;
    }
    case DocBlock::Kind::rule:
        return 24 * s;
    case DocBlock::Kind::section:
        return 8 * s;
    }
    return 20 * s;
}

} // namespace

// Runs on a worker thread, so it must not touch the view. No value means the file could not be
// read; a file that reads as empty gets one paragraph saying so, which keeps it apart from a
// failure.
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
    return DocFlow::rows(std::move(*blocks));
}

// Seventeen significant digits are enough to tell any two doubles apart, so a small change of
// version still gives a new key and a reload.
QString DocumentView::loadKey(const QString& path, double version)
{
    return path + QLatin1Char('#') + QString::number(version, 'g', 17);
}

// A step of 0 means back to 100; other steps move by 25 and stop at the ends, so one step up from
// 190 gives 200.
int DocumentView::zoomStep(int zoom, int n)
{
    if (n == 0)
        return 100;
    return std::clamp(zoom + 25 * n, 50, 200);
}

// The order matters: anchors are recognised before the target is read as a URL, since a target
// without a scheme would otherwise come out as none. Only web and mail schemes open straight away;
// a file scheme, for one, gives ask.
DocumentView::LinkAction DocumentView::linkAction(const QString& target)
{
    if (docAnchorTarget(target))
        return LinkAction::anchor;
    const QUrl url(target);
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
    DocumentAccessible::install();
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change over links and text.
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
        // The function is stored outside the view and may be called after it is gone; the guarded
        // pointer then makes it answer with no position.
        const QPointer<DocumentView> self(this);
        m_inputs.place->reading = [self](std::function<void(std::optional<double>)> done) {
            done(self ? self->readingPosition() : std::nullopt);
        };
    }
    // placeParts() uses the loading panel, the zoom control and the foot without testing them, so
    // all three have to exist by now.
    placeParts();
    load();
}

// The flag is shared with the loads still running, which hold their own reference to it and drop
// their result once it reads false.
DocumentView::~DocumentView()
{
    *m_alive = false;
    if (m_inputs.finder && m_findToken) m_inputs.finder->detach(m_findToken);
}

// The same path and version do nothing. Otherwise the rows on show stay until the new load is
// applied, so a reload does not blank the view.
void DocumentView::update(const QString& url, double version)
{
    if (loadKey(url, version) == m_key)
        return;
    m_inputs.url = url;
    m_inputs.version = version;
    load();
}

// The path and key are copied because the worker may outlast this call and the view. If a second
// load starts before the first ends, m_key already holds the second key and the first result is
// dropped, whichever finishes last.
void DocumentView::load()
{
    m_key = loadKey(m_inputs.url, m_inputs.version);
    const QString key = m_key;
    const QString path = m_inputs.url;
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<DocumentView> self(this);
    QThreadPool::globalInstance()->start([path, key, alive, self] {
        auto rows = std::make_shared<std::optional<std::vector<DocFlow::Row>>>(loadRows(path));
        // Posted to the application object so that it runs on the main thread, the only one where
        // the view may be tested and changed.
        QMetaObject::invokeMethod(qApp, [key, alive, self, rows] {
            // A newer load, or a view that is gone, drops the result.
            if (!*alive || !self || self->m_key != key)
                return;
            self->apply(std::move(*rows));
        });
    });
}

// A failed reload keeps the rows already shown; the failure panel appears only when nothing has
// ever been loaded. Rows that arrive after a failure take the panel away again.
void DocumentView::apply(std::optional<std::vector<DocFlow::Row>> rows)
{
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
    // Comes before the search below, because reveal() and scrollToRow() work on the rows laid out
    // here.
    relayout();
    placeParts();
    if (m_rows) lendFindEngine();
    // The phrase the document was opened at shows once per view; a reload
    // does not bring the highlight back.
    if (m_rows && m_inputs.find && !m_shownFind) {
        // Set before the search, so a phrase with no match is not looked for again after a reload
        // either.
        m_shownFind = true;
        const std::vector<qint64> found = DocSearch::matchingRows(*m_inputs.find, *m_rows);
        if (!found.empty()) {
            reveal(found.front(), *m_inputs.find, true);
            clearLitAtNextClick(found.front(), true);
        }
    }
    Q_EMIT loadedChanged();
}

// The highlight is part of a row's context, so relayout() drops the view of this row and of the
// one lit before, and both are built anew. The scroll comes last because the layout may move the
// row.
void DocumentView::reveal(qint64 row, const QString& phrase, bool third)
{
    m_lit = {row, phrase};
    m_litByFind = false;
    relayout();
    scrollToRow(row, third ? 1.0 / 3 : 0);
}

void DocumentView::clearLitAtNextClick(qint64 row, bool whileFinding)
{
    const QPointer<DocumentView> self(this);
    afterNextClick([self, row, whileFinding] {
        // By the time of the click the highlight may have gone, moved to another row or been taken
        // over by the find bar; in those cases it is not this call's to clear.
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

// The empty list is static so the reference stays valid, and callers can loop over the rows before
// anything has loaded.
const std::vector<DocFlow::Row>& DocumentView::rows() const
{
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
    relayout();
    // The place is a share of the scroll range, not a pixel value: 600 of 1200 is 0.5, and if the
    // range grows to 1800 the bar goes to 900.
    if (place)
        verticalScrollBar()->setValue(int(std::lround(*place * verticalScrollBar()->maximum())));
    viewport()->update();
    Q_EMIT zoomChanged(m_zoom);
}

// No value when there is nothing to scroll, which also avoids dividing by zero. Callers then leave
// the bar where it is.
std::optional<double> DocumentView::readingPosition() const
{
    const double room = verticalScrollBar()->maximum();
    if (room <= 0)
        return std::nullopt;
    return verticalScrollBar()->value() / room;
}

// A saved place waits until there is a range to apply it to, so calls before the rows arrive can
// leave it pending. It is cleared as it is used, and later layouts do not pull the reader back to
// it.
void DocumentView::applyPending()
{
    if (!m_inputs.place || !m_inputs.place->pending || verticalScrollBar()->maximum() <= 0)
        return;
    const double p = *m_inputs.place->pending;
    m_inputs.place->pending.reset();
    verticalScrollBar()->setValue(int(std::lround(p * verticalScrollBar()->maximum())));
}

// Rebuilds the list of rows from scratch for the present width, zoom and highlight, carrying over
// the views that still fit. Pointers and references into m_laid are invalid afterwards.
void DocumentView::relayout()
{
    const double s = scale();
    const DocFlow::Sheet sheet = DocFlow::sheet(viewport()->width(), s);
    const double margin = sheet.margin;
    const double text = sheet.text;
    const double cardWidth = sheet.column * s;
    const double left = std::max((viewport()->width() - cardWidth) / 2, 6 * s);
    const double top = m_inputs.viewerTop + 6 * s;
    m_card = QRectF(left, top, cardWidth, 0);
    // A picked passage belongs to views that may be laid anew.
    clearSelection();
    // Views laid out for the same width, scale and highlight are kept.
    std::map<qint64, std::unique_ptr<DocBlockView>> kept;
    std::map<qint64, DocBlockView::Context> keptContext;
    for (Laid& laid : m_laid)
        if (laid.view) {
            keptContext[laid.id] = laid.context;
            kept[laid.id] = std::move(laid.view);
        }
    m_laid.clear();
    for (const DocFlow::Row& row : rows()) {
        DocBlockView::Context context;
        context.width = text;
        context.s = s;
        context.afterSection = row.afterSection;
        context.anchors = true;
        context.measures = m_tableMeasures.of(row.id, row.block);
        if (m_lit && m_lit->first == row.id)
            context.lit = m_lit->second;
        // The top and height are placeholders: the height is set just below and stack() sets the
        // top.
        Laid laid{row.id, row.gap * s, QRectF(left + margin * s, 0, text * s, 0), context, nullptr};
        if (const auto it = kept.find(row.id); it != kept.end() && sameContext(keptContext[row.id], context))
            laid.view = std::move(it->second);
        laid.rect.setHeight(laid.view ? laid.view->height() : estimatedHeight(row.block, context));
        m_laid.push_back(std::move(laid));
    }
    // The order is fixed: stack() sets the scroll range, applyPending() needs that range, and
    // layOutNear() then builds the rows around the place arrived at.
    stack();
    applyPending();
    layOutNear();
    viewport()->update();
}

// Runs down the rows adding each gap and height, then sizes the card and the scroll range from the
// sum. It has to run again whenever a height changes.
void DocumentView::stack()
{
    const double s = scale();
    const double top = m_card.top();
    double y = top + 40 * s;
    for (Laid& laid : m_laid) {
        y += laid.gap;
        laid.rect.moveTop(y);
        y += laid.rect.height();
    }
    const std::vector<DocFlow::Row>& shown = rows();
    y += (64 + (shown.empty() ? 0 : DocFlow::spacing(shown.back().block).second)) * s;
    // Keeps a short document's card as tall as the view. At scale 1, with a view 800 high and
    // viewerTop 50, the card runs from 56 to at least 794; the content then ends at 857.2 and the
    // range is 58, so even a short document scrolls a little.
    const double minimum = top + std::max(viewport()->height() - m_inputs.viewerTop - 12 * s, 0.0);
    m_card.setHeight(std::max(y, minimum) - top);
    m_contentHeight = m_card.bottom() + 6 * s + 57.2;
    const int room = std::max(0, int(std::ceil(m_contentHeight - viewport()->height())));
    verticalScrollBar()->setRange(0, room);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(int(20 * s));
}

// Gives the row its view and true height, and returns true only if it had none, which tells the
// caller to call stack(). Rows below keep their old tops until then.
bool DocumentView::build(Laid& laid)
{
    if (laid.view)
        return false;
    laid.view = std::make_unique<DocBlockView>(rows()[size_t(laid.id)].block, laid.context);
    laid.rect.setHeight(laid.view->height());
    // The sideways offset outlives the view it was made for. A wider sheet or smaller zoom leaves
    // less room to scroll, so it is pulled back into range.
    if (auto it = m_sideways.find(laid.id); it != m_sideways.end())
        it->second = std::clamp(it->second, 0.0, std::max(laid.view->drawnWidth() - laid.rect.width(), 0.0));
    if (auto it = m_nestedSideways.find(laid.id); it != m_nestedSideways.end()) {
        const std::vector<DocBlockView::Sideways>& nested = laid.view->nested();
        // One offset for each nested table, as scrollNested() and painting expect; new ones start
        // at 0.
        it->second.resize(nested.size(), 0);
        for (size_t j = 0; j < nested.size(); ++j)
            it->second[j] = std::clamp(it->second[j], 0.0, std::max(nested[j].drawn - nested[j].frame.width(), 0.0));
    }
    return true;
}

void DocumentView::layOutNear()
{
    // stack() and setValue() can move the scroll bar, which calls scrollContentsBy() and so this
    // method again. The flag stops that inner call.
    if (m_laying || m_laid.empty())
        return;
    m_laying = true;
    // A few passes: rows that turn out shorter than estimated bring more
    // rows into reach.
    for (int pass = 0; pass < 8; ++pass) {
        const double top = verticalScrollBar()->value();
        const double screen = viewport()->height();
        // The first row reaching below the top edge is the one being read. Its top is noted so
        // that it can be held still while rows above it change height.
        const auto anchor = std::find_if(m_laid.begin(), m_laid.end(),
                                         [&](const Laid& laid) { return laid.rect.bottom() > top; });
        const qint64 anchorID = anchor == m_laid.end() ? -1 : anchor->id;
        const double anchorTop = anchor == m_laid.end() ? 0 : anchor->rect.top();
        bool built = false;
        // Reaches one screen above and one below the visible part: at 1600 with a screen of 800,
        // from 800 to 3200. build() stands first in the condition because the other order would
        // stop building after the first success.
        for (Laid& laid : m_laid)
            if (laid.rect.bottom() >= top - screen && laid.rect.top() <= top + 2 * screen)
                built = build(laid) || built;
        if (!built)
            break;
        stack();
        // If the rows above grew by 40, the row being read moves down by 40 and the bar follows,
        // from 1000 to 1040. At the very top nothing is adjusted, so the start of the document
        // stays in view.
        if (anchorID >= 0 && top > 0) {
            const double moved = m_laid[size_t(anchorID)].rect.top() - anchorTop;
            if (std::abs(moved) >= 0.5)
                verticalScrollBar()->setValue(int(std::lround(top + moved)));
        }
    }
    m_laying = false;
}

// Builds the target and two screens on either side of it, repeating until nothing new comes into
// reach, so that its top rests on true heights nearby. The scroll bar is left to the caller,
// unlike in layOutNear().
void DocumentView::layOutAround(qint64 id)
{
    if (id < 0 || id >= qint64(m_laid.size()))
        return;
    // The old value is put back at the end, so a call made during another layout does not lift
    // that layout's guard.
    const bool was = m_laying;
    m_laying = true;
    for (int pass = 0; pass < 8; ++pass) {
        bool built = build(m_laid[size_t(id)]);
        if (built)
            stack();
        const QRectF target = m_laid[size_t(id)].rect;
        const double screen = viewport()->height();
        for (Laid& laid : m_laid)
            if (laid.rect.bottom() >= target.top() - 2 * screen && laid.rect.top() <= target.bottom() + 2 * screen)
                built = build(laid) || built;
        if (!built)
            break;
        stack();
    }
    m_laying = was;
}

void DocumentView::placeParts()
{
    const QRect area = rect();
    m_loading->setGeometry(area);
    // Shown only while there is neither a document nor a failure, so a reload over existing rows
    // does not bring it back.
    m_loading->setVisible(!m_rows && !m_failed);
    if (m_failure) {
        m_failure->setGeometry(area);
        m_failure->setVisible(!m_rows);
        m_failure->raise();
    }
    // The foot lies over the sheet, clear of the scroll bar.
    m_foot->place(viewport()->geometry());
    m_zoomControl->setVisible(m_rows.has_value());
    syncFindBar();
}

// In content coordinates, and known for rows without a view too, though their height is then an
// estimate.
std::optional<QRectF> DocumentView::rowRect(qint64 id) const
{
    for (const Laid& laid : m_laid)
        if (laid.id == id)
            return laid.rect;
    return std::nullopt;
}

// Scrolls at once and again after 150 and 400 ms, each time working out the target afresh, so
// changes of layout in between are taken in. The result tells only whether the first try found the
// row.
bool DocumentView::scrollToRow(qint64 id, double anchor)
{
    const QPointer<DocumentView> self(this);
    const auto bring = [self, id, anchor] {
        if (!self)
            return false;
        self->layOutAround(id);
        const auto rect = self->rowRect(id);
        if (!rect)
            return false;
        // An anchor of 0 puts the row's top just below viewerTop. Otherwise the same fraction of
        // row and view are lined up: a row at 3000, 60 high, in a view of 900 with 1/3 gives 2720,
        // and the row's third, 3020, lies 300 below the top edge.
        const double target = anchor == 0 ? rect->top() - self->m_inputs.viewerTop
                                          : rect->top() + (rect->height() - self->viewport()->height()) * anchor;
        self->verticalScrollBar()->setValue(int(std::lround(target)));
        return true;
    };
    const bool known = bring();
    QTimer::singleShot(150, this, [bring] { bring(); });
    QTimer::singleShot(400, this, [bring] { bring(); });
    return known;
}

// Lights the target row's whole text and brings it to the top. False means no such row is laid,
// and nothing has moved.
bool DocumentView::followAnchor(const QString& target)
{
    const auto row = DocSearch::rowForAnchor(target, rows());
    // A broken anchor is ignored rather than opened elsewhere.
    if (!row || !rowRect(*row))
        return false;
    reveal(*row, DocSearch::inlineText(rows()[size_t(*row)].block.inlines), false);
    clearLitAtNextClick(*row, false);
    return true;
}

void DocumentView::openLink(const QString& target)
{
    switch (linkAction(target)) {
    case LinkAction::anchor:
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
    const QPointF content(point.x(), point.y() + verticalScrollBar()->value());
    for (const Laid& laid : m_laid)
        if (laid.view && content.y() >= laid.rect.top() && content.y() < laid.rect.bottom()) {
            // Only the frame's width is visible, so a link drawn beyond it must not answer to a
            // click in the margin.
            if (laid.view->scrollsSideways() && (content.x() < laid.rect.left() || content.x() > laid.rect.right()))
                continue; // the part of a wide table scrolled out of its frame
            const auto nested = m_nestedSideways.find(laid.id);
            const std::vector<double> offsets = nested == m_nestedSideways.end() ? std::vector<double>() : nested->second;
            if (auto link = laid.view->linkAt(content - laid.rect.topLeft() + QPointF(sideways(laid.id), 0), offsets))
                return link;
        }
    return std::nullopt;
}

double DocumentView::sideways(qint64 id) const
{
    const auto it = m_sideways.find(id);
    return it == m_sideways.end() ? 0 : it->second;
}

// True whenever the row can scroll sideways, even if it is already at its end, so the gesture
// stops there and does not move the sheet. A table drawn 1000 wide in a frame of 700 has offsets
// from 0 to 300.
bool DocumentView::scrollSideways(qint64 id, double dx)
{
    for (const Laid& laid : m_laid) {
        if (laid.id != id)
            continue;
        if (!laid.view || !laid.view->scrollsSideways())
            return false;
        const double room = laid.view->drawnWidth() - laid.rect.width();
        m_sideways[id] = std::clamp(sideways(id) + dx, 0.0, room);
        viewport()->update();
        return true;
    }
    return false;
}

bool DocumentView::scrollNested(qint64 id, size_t table, double dx)
{
    if (id < 0 || id >= qint64(m_laid.size()) || !m_laid[size_t(id)].view)
        return false;
    const std::vector<DocBlockView::Sideways>& nested = m_laid[size_t(id)].view->nested();
    if (table >= nested.size())
        return false;
    std::vector<double>& offsets = m_nestedSideways[id];
    offsets.resize(nested.size(), 0);
    const double room = std::max(nested[table].drawn - nested[table].frame.width(), 0.0);
    const double next = std::clamp(offsets[table] + dx, 0.0, room);
    // A table at its end still takes the gesture if it has room at all; one that fits its frame
    // returns false, and the wheel goes on to the row around it.
    if (next == offsets[table])
        return room > 0;
    offsets[table] = next;
    viewport()->update();
    return true;
}

void DocumentView::wheelEvent(QWheelEvent* event)
{
    // A sideways gesture (or Shift with the wheel) over a wide table
    // scrolls that table; every other wheel moves the sheet.
    QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    // One notch of a common wheel is 120 units, which the division above makes 30 pixels. With
    // Shift held, a purely vertical delta is turned sideways.
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    // A mostly vertical gesture with a little drift must not catch on a table, so the sideways
    // part has to be at least as large.
    if (delta.x() != 0 && std::abs(delta.x()) >= std::abs(delta.y())) {
        const QPointF at(event->position().x(), event->position().y() + verticalScrollBar()->value());
        for (const Laid& laid : m_laid) {
            if (!laid.view || at.y() < laid.rect.top() || at.y() >= laid.rect.bottom())
                continue;
            // A table inside the row takes the gesture before the row.
            const auto offsets = m_nestedSideways.find(laid.id);
            const QPointF local = at - laid.rect.topLeft() + QPointF(sideways(laid.id), 0);
            if (const auto table = laid.view->nestedAt(
                    local, offsets == m_nestedSideways.end() ? std::vector<double>() : offsets->second);
                table && scrollNested(laid.id, *table, -delta.x())) {
                event->accept();
                return;
            }
            if (scrollSideways(laid.id, -delta.x())) {
                event->accept();
                return;
            }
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
    // Rows come into view laid out; a paint before the scroll that brought
    // them lays them out here.
    const QRectF shown(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
    if (std::any_of(m_laid.begin(), m_laid.end(), [&](const Laid& laid) {
            return !laid.view && laid.rect.bottom() >= shown.top() && laid.rect.top() <= shown.bottom();
        }))
        layOutNear();
    const double s = scale();
    // Read only now, because layOutNear() above may have moved the scroll bar to hold the reading
    // place; the value taken before it would draw the rows shifted.
    const double offset = verticalScrollBar()->value();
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
    // Gives the rows a callback that repaints the viewport.
    const DocBlockView::PictureWait wait{surface, [surface] { surface->update(); }};
    for (const Laid& laid : m_laid) {
        if (!laid.view || laid.rect.bottom() < visible.top() - 2 || laid.rect.top() > visible.bottom() + 2)
            continue;
        const auto nested = m_nestedSideways.find(laid.id);
        const std::vector<double> offsets = nested == m_nestedSideways.end() ? std::vector<double>() : nested->second;
        if (!laid.view->scrollsSideways()) {
            laid.view->paint(painter, laid.rect.topLeft(), wait, offsets);
            continue;
        }
        // A table wider than the sheet shows through a frame of the sheet's
        // width, with a thin bar telling how far it is scrolled.
        const double offset = sideways(laid.id);
        const double drawn = laid.view->drawnWidth();
        painter.save();
        painter.setClipRect(laid.rect.adjusted(-1, -1, 1, 1 + 6 * s));
        laid.view->paint(painter, laid.rect.topLeft() - QPointF(offset, 0), wait, offsets);
        painter.restore();
        const double frame = laid.rect.width();
        // The bar's length and place are to the frame as the frame and offset are to the drawn
        // width. With a frame of 700, a width of 1000 and an offset of 150 it starts at 105 and is
        // 490 long; at the largest offset, 300, it starts at 210 and ends flush at 700.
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
    // Taken before relayout() gives the bar a new range, as the share has to be measured against
    // the old one.
    const std::optional<double> place = readingPosition();
    relayout();
    if (place)
        verticalScrollBar()->setValue(int(std::lround(*place * verticalScrollBar()->maximum())));
    placeParts();
}

// Qt calls this for each change of the scroll bar's value. The distances are not needed, since
// painting reads the value itself; rows coming into reach are built before the repaint.
void DocumentView::scrollContentsBy(int, int)
{
    layOutNear();
    viewport()->update();
}

bool DocumentView::viewportEvent(QEvent* event)
{
    // The scroll bar coming or going moves the sheet's edge, and the foot
    // and find bar with it.
    if (event->type() == QEvent::Resize && m_foot)
        placeParts();
    return QAbstractScrollArea::viewportEvent(event);
}

// Copy with nothing picked goes on to the base class. Equal and Underscore count as well because
// Plus and Minus share their keys with them on many keyboards, with or without Shift.
void DocumentView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy) && copySelection()) return;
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

// Links come before text, so a press on one follows it and starts no passage. Elsewhere the view
// takes the focus first, which it needs for the copy key to reach it.
void DocumentView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        if (const auto link = linkAt(at)) {
            openLink(*link);
            return;
        }
        setFocus(Qt::MouseFocusReason);
        if (startSelection(at)) return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void DocumentView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // While a passage is being dragged the cursor and links are left alone. The button is checked
    // as well, so a move without it held does not stretch the passage.
    if (m_selecting && m_selecting->dragging && (event->buttons() & Qt::LeftButton)) {
        dragSelection(at);
        return;
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    // Link text is also text, so the link is tested first to get the hand and not the text cursor.
    if (linkAt(at)) {
        shape = Qt::PointingHandCursor;
    } else if (Laid* laid = laidAt(at); laid && laid->view->textAt(inRow(*laid, at), nestedOffsets(laid->id))) {
        shape = Qt::IBeamCursor;
    }
    viewport()->setCursor(shape);
    QAbstractScrollArea::mouseMoveEvent(event);
}

} // namespace corbelia
