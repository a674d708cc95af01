/*
 * Lays the rows out as DocBlockViews in content coordinates and scrolls, paints and hit-tests them
 * by shifting with the scroll bar's value. relayout is the one place that fills the laid rows, the
 * links and the scroll range, so a change of width or of the lit phrase goes through it. Nothing
 * is laid out in the constructor; the first resize normally does it. A link is known by its index
 * in m_links, which keyboard focus, the painted ring and the accessible elements share. Scroll
 * changes, whatever their cause, reach the edit session through the bar's signal.
 */
#include "viewers/text/MarkdownRows.h"

#include "interface/Motion.h"
#include "pages/document/MarkdownBlocks.h"
#include "viewers/documents/DocSearch.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/text/MarkdownKeys.h"
#include "viewers/text/MarkdownRowsAccessible.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QVariantAnimation>
#include <QUrl>

#include <cmath>

namespace corbelia {

namespace {

constexpr double leading = 70.4;
constexpr double trailing = 44;
constexpr double topPadding = 26.4;
constexpr double bottomPadding = 396;

} // namespace

MarkdownRows::MarkdownRows(std::vector<DocFlow::Row> rows, std::vector<QString> keys, FileEdit* edit, QWidget* parent)
    : QAbstractScrollArea(parent), m_rows(std::move(rows)), m_keys(std::move(keys)), m_edit(edit)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over links.
    viewport()->setMouseTracking(true);
    // Before the name, whose change would make and keep a plain element.
    MarkdownRowsAccessible::install();
    setAccessibleName(QStringLiteral("Rendered Markdown"));
    // The rows take the keyboard: to scroll, and to go from link to link.
    setFocusPolicy(Qt::StrongFocus);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_edit) m_edit->previewTop = value;
    });
    if (m_edit) m_edit->previewTop = 0;
}

std::pair<double, double> MarkdownRows::column(double width)
{
    // A width of 1000 gives the full 699.6 with its left edge at 163.4. A width of 500 leaves
    // 385.6 starting at 70.4. The floor of 1 keeps the column positive in a very narrow viewport.
    const double inner = std::max(std::min(width - leading - trailing, 699.6), 1.0);
    return {(width - (inner + leading + trailing)) / 2 + leading, inner};
}

void MarkdownRows::relayout()
{
    // Both lists go together, since each link stores the index of its laid row.
    m_laid.clear();
    m_links.clear();
    const auto [left, width] = column(viewport()->width());
    double y = topPadding;
    for (const DocFlow::Row& row : m_rows) {
        y += row.gap * scale;
        DocBlockView::Context context;
        context.style.markdown = true;
        context.width = width / scale;
        context.s = scale;
        context.anchors = true;
        context.measures = m_tableMeasures.of(row.id, row.block);
        // revealRow stores a row index in m_lit and it is compared with the row's id here, so the
        // phrase lights up only where the two numbers agree.
        if (m_lit && m_lit->first == int(row.id)) context.lit = m_lit->second;
        auto view = std::make_unique<DocBlockView>(row.block, context);
        const QRectF rect(left, y, width, view->height());
        y += view->height();
        // Link rectangles come relative to their row and are moved into content coordinates. The
        // row itself is appended after this loop, so m_laid.size() is still its own index.
        for (DocBlockView::LinkPlace& place : view->links()) {
            for (QRectF& part : place.rects) part.translate(rect.topLeft());
            m_links.push_back({int(m_laid.size()), std::move(place)});
        }
        m_laid.push_back({rect, std::move(view)});
    }
    const double height = y + bottomPadding;
    // A content height of 1500.2 in a viewport 600 high gives a maximum of 901; content that fits
    // gives 0. Shrinking the range can move the bar, which then also updates the session's place.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height - viewport()->height()))));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(22);
    // The focused link is kept by index across a relayout and dropped only when that index no
    // longer exists.
    if (m_link && *m_link >= m_links.size()) m_link.reset();
    viewport()->update();
}

std::optional<QRectF> MarkdownRows::rowFrame(int row) const
{
    if (row < 0 || row >= int(m_laid.size())) return std::nullopt;
    return m_laid[size_t(row)].rect;
}

std::vector<QRectF> MarkdownRows::frames() const
{
    std::vector<QRectF> list;
    list.reserve(m_laid.size());
    for (const Laid& laid : m_laid) list.push_back(laid.rect);
    return list;
}

double MarkdownRows::top() const
{
    return verticalScrollBar()->value();
}

std::optional<int> MarkdownRows::topRow() const
{
    // A row ending exactly at the visible top counts as passed. Scrolled into the padding below
    // the last row, or before any layout, there is no top row.
    for (size_t i = 0; i < m_laid.size(); ++i)
        if (m_laid[i].rect.bottom() > top()) return int(i);
    return std::nullopt;
}

void MarkdownRows::showRow(int row, double dy)
{
    if (const auto frame = rowFrame(row)) verticalScrollBar()->setValue(int(std::lround(std::max(frame->top() + dy, 0.0))));
}

void MarkdownRows::revealRow(int row, const std::optional<QString>& phrase)
{
    // Cleared first, so a reveal without a phrase also removes the earlier one. The phrase is
    // handed to the views when they are built, hence the relayout before placing.
    m_lit.reset();
    if (phrase) m_lit = std::pair(row, *phrase);
    relayout();
    placeLit(row);
    QPointer<MarkdownRows> self(this);
    for (const int ms : {150, 400})
        QTimer::singleShot(ms, this, [self, row] {
            if (self) self->placeLit(row);
        });
}

void MarkdownRows::placeLit(int row)
{
    // A row at 1000 in a viewport 600 high sets the bar to 800, leaving 200 above it. Rows near
    // the start stop at 0. The frame is looked up on each call, so the delayed calls follow a row
    // that has moved.
    if (const auto frame = rowFrame(row))
        verticalScrollBar()->setValue(int(std::lround(std::max(frame->top() - viewport()->height() / 3.0, 0.0))));
}

void MarkdownRows::glideToRow(int row)
{
    const auto frame = rowFrame(row);
    if (!frame) return;
    // A running glide is stopped even when the new move is a jump; otherwise it would go on
    // setting the bar after the jump.
    if (m_glide) m_glide->stop();
    // Clamped to the maximum so that the glide does not spend its last part pushing against the
    // end of the range.
    const int target = std::clamp(int(std::lround(frame->top())), 0, verticalScrollBar()->maximum());
    const Animation motion = motionCurve(0.22, curveA());
    if (!motion.animates()) {
        verticalScrollBar()->setValue(target);
        return;
    }
    // Created and connected once, then reused. A second connection would set the bar twice for
    // each step.
    if (!m_glide) {
        m_glide = new QVariantAnimation(this);
        connect(m_glide, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    }
    m_glide->setStartValue(verticalScrollBar()->value());
    m_glide->setEndValue(target);
    m_glide->setDuration(std::max(int(std::lround(motion.seconds * 1000)), 1));
    m_glide->setEasingCurve(motion.curve);
    m_glide->start();
}

std::optional<FileEdit::Spot> MarkdownRows::readingSpot(const QTextDocument& editor, const std::vector<QString>& keys,
                                                       const std::vector<QRectF>& frames, double top)
{
    const std::vector<MarkdownKeys::Paragraph> paragraphs =
        MarkdownKeys::paragraphKeys(editor, MarkdownKeys::limitFor(keys.size()));
    // The pairs ascend by row, so the first one not wholly above the top is the nearest usable
    // place. If the row at the top has no pair, a later one serves and the distance can be
    // negative: top 500 with the next paired row at 720 gives -220.
    for (const auto& [row, paragraph] : MarkdownKeys::matchKeys(keys, paragraphs)) {
        if (row >= int(frames.size()) || frames[size_t(row)].bottom() <= top) continue;
        return FileEdit::Spot{paragraphs[size_t(paragraph)].start, top - frames[size_t(row)].top()};
    }
    return std::nullopt;
}

std::optional<FileEdit::Spot> MarkdownRows::readingSpot(const QTextDocument& editor) const
{
    return readingSpot(editor, m_keys, frames(), top());
}

std::optional<QString> MarkdownRows::linkAt(QPoint point) const
{
    const QPointF content(point.x(), point.y() + top());
    // The lower bound is included and the upper one is not, so a point on the border of two
    // touching rows belongs to the second. The view expects a point relative to its own row.
    for (const Laid& laid : m_laid)
        if (content.y() >= laid.rect.top() && content.y() < laid.rect.bottom())
            return laid.view->linkAt(content - laid.rect.topLeft());
    return std::nullopt;
}

void MarkdownRows::openLink(const QString& target)
{
    const QUrl url(target);
    // Links inside the file name a heading by its slug.
    if (url.scheme() == u"corbelia-anchor") {
        const QString anchor = url.path();
        const QString wanted = QUrl::fromPercentEncoding(anchor.toUtf8()).toLower();
        // Compares the slug of each heading's text with the lower-cased anchor. The first match
        // wins when headings share a slug, and an anchor that matches none does nothing.
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const DocBlock& block = m_rows[i].block;
            if (block.kind == DocBlock::Kind::paragraph && block.level > 0 &&
                MarkdownBlocks::slug(DocSearch::inlineText(block.inlines)) == wanted) {
                glideToRow(int(i));
                break;
            }
        }
        return;
    }
    switch (DocumentView::linkAction(target)) {
    case DocumentView::LinkAction::open:
        QDesktopServices::openUrl(url);
        break;
    case DocumentView::LinkAction::ask:
        // Other schemes and local files could run something: ask first.
        Q_EMIT openRequested(target);
        break;
    default:
        break;
    }
}

void MarkdownRows::mousePressEvent(QMouseEvent* event)
{
    // A link opens on the press, and that press goes no further, so the lit phrase stays. A press
    // elsewhere, with any button, removes the phrase, which takes a relayout because the views
    // were built with it.
    if (event->button() == Qt::LeftButton)
        if (const auto link = linkAt(event->position().toPoint())) {
            openLink(*link);
            return;
        }
    if (m_lit) {
        m_lit.reset();
        relayout();
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void MarkdownRows::mouseMoveEvent(QMouseEvent* event)
{
    viewport()->setCursor(linkAt(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void MarkdownRows::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), m_ground);
    painter.setRenderHint(QPainter::Antialiasing);
    const double offset = top();
    // From here the painter works in content coordinates, so the row and link rectangles are used
    // as stored. The ground is filled before this, in viewport coordinates.
    painter.translate(0, -offset);
    QWidget* surface = viewport();
    // Lets a view ask for another paint of the viewport when a picture it waits for is ready.
    const DocBlockView::PictureWait wait{surface, [surface] { surface->update(); }};
    for (const Laid& laid : m_laid) {
        if (laid.rect.bottom() < offset - 2 || laid.rect.top() > offset + viewport()->height() + 2) continue;
        laid.view->paint(painter, laid.rect.topLeft(), wait);
    }
    // The link the keyboard is on is ringed, as a focused control is.
    if (const std::optional<size_t> link = focusedLink()) {
        QColor ring(0, 113, 227);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ring, 2));
        for (const QRectF& part : m_links[*link].place.rects) painter.drawRoundedRect(part.adjusted(-2, -1, 2, 1), 4, 4);
    }
}

void MarkdownRows::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The row at the top stays there as the column reflows.
    const std::optional<int> row = topRow();
    // Has to be read before relayout replaces the frames. With the top at 500 and the row at 480,
    // dy is 20; if the row then lands at 600, the bar goes to 620.
    const double dy = row && rowFrame(*row) ? top() - rowFrame(*row)->top() : 0;
    relayout();
    if (row) showRow(*row, dy);
}

std::vector<MarkdownRows::Shown> MarkdownRows::shownElements() const
{
    std::vector<Shown> out;
    size_t link = 0;
    for (size_t row = 0; row < m_laid.size(); ++row) {
        const QPointF origin = m_laid[row].rect.topLeft();
        for (DocBlockView::Element element : m_laid[row].view->elements()) {
            // A linked picture is told as its link, below.
            if (element.kind == DocBlockView::Element::Kind::link) continue;
            element.rect.translate(origin);
            out.push_back({int(row), std::move(element), std::nullopt});
        }
        // relayout appends links row by row, so one index running through m_links finds each row's
        // links without searching again.
        for (; link < m_links.size() && m_links[link].row == int(row); ++link) {
            const DocBlockView::LinkPlace& place = m_links[link].place;
            QRectF area;
            // A link broken over several lines is reported as one box around all its parts.
            for (const QRectF& part : place.rects) area |= part;
            out.push_back({int(row), {DocBlockView::Element::Kind::link, place.name, area, false}, link});
        }
    }
    return out;
}

QRect MarkdownRows::screenRect(const QRectF& content) const
{
    const QRect inView = content.translated(0, -top()).toAlignedRect();
    return {viewport()->mapToGlobal(inView.topLeft()), inView.size()};
}

std::optional<size_t> MarkdownRows::focusedLink() const
{
    // m_link can outlast the focus, so it counts only while the rows have the keyboard. The range
    // test protects callers that index m_links with the result.
    return hasFocus() && m_link && *m_link < m_links.size() ? m_link : std::nullopt;
}

// The index must be below m_links.size(); it is used here without a test.
void MarkdownRows::focusLink(std::optional<size_t> link, bool tell)
{
    m_link = link;
    if (link) {
        // The link comes into view, clear of the edges.
        QRectF area;
        for (const QRectF& part : m_links[*link].place.rects) area |= part;
        const double height = viewport()->height();
        // In a viewport 600 high at top 0, a link from 590 to 610 passes the lower limit of 578.
        // The bar goes to 54 and the link ends 44 above the edge.
        if (area.top() < top() + 22) verticalScrollBar()->setValue(int(std::floor(area.top() - 44)));
        else if (area.bottom() > top() + height - 22)
            verticalScrollBar()->setValue(int(std::ceil(area.bottom() - height + 44)));
    }
    viewport()->update();
    if (tell) MarkdownRowsAccessible::tellFocus(this);
}

void MarkdownRows::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    const bool tab = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (!tab || m_links.empty()) {
        viewport()->update();
        return;
    }
    // Tab enters at the first link and Shift+Tab at the last. Focus gained in other ways leaves
    // m_link as it was.
    focusLink(event->reason() == Qt::TabFocusReason ? 0 : m_links.size() - 1, false);
    // Qt tells readers of the rows themselves once this returns; the link
    // is told after that, so that readers end on what the keys act on.
    QTimer::singleShot(0, this, [this] { MarkdownRowsAccessible::tellFocus(this); });
}

void MarkdownRows::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Left by Tab, the rows are come back to from their first or last link.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) m_link.reset();
    viewport()->update();
}

bool MarkdownRows::focusNextPrevChild(bool next)
{
    // Tab goes from link to link before it leaves the rows.
    if (hasFocus() && !m_link && next && !m_links.empty()) {
        focusLink(0);
        return true;
    }
    if (hasFocus() && m_link) {
        // With three links, Tab on index 2 fails this test and falls through to the base class,
        // which moves the focus out of the rows. Shift+Tab on index 0 does the same.
        if (next && *m_link + 1 < m_links.size()) {
            focusLink(*m_link + 1);
            return true;
        }
        if (!next && *m_link > 0) {
            focusLink(*m_link - 1);
            return true;
        }
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void MarkdownRows::keyPressEvent(QKeyEvent* event)
{
    // Enter on the number pad carries the keypad modifier, so that one is ignored; any other
    // modifier leaves the key to the base class.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        if (const std::optional<size_t> link = focusedLink()) {
            openLink(m_links[*link].place.target);
            return;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void MarkdownRows::setGround(const QColor& ground)
{
    m_ground = ground;
    viewport()->update();
}

} // namespace corbelia
