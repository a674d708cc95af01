/*
 * Paints the popover's list of mentions or block commands in a single widget, with no child
 * widgets for the rows. setState replaces what is shown, and painting, hit testing and scrolling
 * all take row positions from rowRect, so they agree on where a row lies. The scroll offset is
 * subtracted there and is kept between 0 and the height that does not fit. The pointer only
 * reports row indexes through hover and pick; the highlight changes when the controller sends a
 * new state.
 */
#include "pages/tools/SuggestView.h"

#include "interface/Fonts.h"
#include "interface/SmallViews.h"
#include "library/NodeKind.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

namespace corbelia {

namespace {

constexpr double mentionPad = 8.8;
constexpr double slashPad = 6.6;
// The header's text height plus the 4.4 it is set down from the padding, so the first slash row
// starts right under it at 6.6 + 30.8 = 37.4.
constexpr double headerHeight = 26.4 + 4.4;

QColor white(double alpha) {
    QColor c(Qt::white);
    c.setAlphaF(float(alpha));
    return c;
}

// The fallback for an untitled node is the same text that PageSuggest announces.
QString titleOf(const Node& n) {
    return n.title.isEmpty() ? QStringLiteral("Corbelia") : n.title;
}

QString symbolOf(const Node& n) {
    switch (n.kind) {
    case NodeKind::folder:
        return QStringLiteral("folder");
    case NodeKind::page:
        return QStringLiteral("doc.text");
    case NodeKind::link:
        return QStringLiteral("link");
    case NodeKind::file:
        break;
    }
    // Files leave the switch and are told apart by whether they are images.
    return n.isImage() ? QStringLiteral("photo") : QStringLiteral("doc");
}

} // namespace

SuggestView::SuggestView(QWidget* parent)
    : QWidget(parent) {
    // Without tracking, move events come only while a button is held, and hovering would not work.
    setMouseTracking(true);
    // A click on the list must leave the keyboard focus in the text view.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
}

// Compares with the old state before overwriting it. A different kind of list starts unscrolled
// and forgets the pointer, while new results of the same kind keep the offset as far as it still
// fits.
void SuggestView::setState(const State& state) {
    const bool moved = state.highlight != m_state.highlight;
    const bool otherList = state.kind != m_state.kind;
    m_state = state;
    if (otherList) {
        m_pointer.reset();
        m_scroll = 0;
    }
    // Needs the new state in place, as both heights read it. Twenty mentions are 809.6 high in a
    // view of 361, so the offset can reach 448.6; with three left the list fits and the offset
    // falls to 0.
    m_scroll = std::clamp(m_scroll, 0.0, std::max(contentHeight() - sizeHint().height(), 0.0));
    // Only when the highlight moved, so that a refresh for another reason does not undo the user's
    // wheel scrolling.
    if (moved) keepHighlightInView();
    updateGeometry();
    update();
    setAccessibleName(m_state.kind == PageSuggest::Kind::mention ? QStringLiteral("Mentions") : QStringLiteral("Blocks"));
}

double SuggestView::rowHeight() const {
    return m_state.kind == PageSuggest::Kind::mention ? PageSuggest::mentionRowHeight : PageSuggest::slashRowHeight;
}

double SuggestView::firstRowTop() const {
    return m_state.kind == PageSuggest::Kind::mention ? mentionPad : slashPad + headerHeight;
}

// The full height before any limit. The fixed parts equal the chrome constants PageSuggest uses
// for its estimate: 2 * 6.6 + 30.8 = 44 for slash and 2 * 8.8 = 17.6 for mentions. Change them
// together, or the estimate drifts from the measured size. An empty list has room for one message
// and no header.
double SuggestView::contentHeight() const {
    if (m_state.kind == PageSuggest::Kind::mention) {
        if (m_state.nodes.isEmpty()) return 2 * mentionPad + 2 * 8.8 + 20;
        return 2 * mentionPad + rowHeight() * m_state.nodes.size();
    }
    if (m_state.rows.isEmpty()) return 2 * slashPad + 35.2;
    return 2 * slashPad + headerHeight + rowHeight() * m_state.rows.size();
}

QSize SuggestView::sizeHint() const {
    const bool mention = m_state.kind == PageSuggest::Kind::mention;
    const double limit = mention ? std::min(m_state.maxHeight, 360.8) : m_state.maxHeight;
    // Rounded up, so that a fraction of a pixel does not make a fitting list scrollable.
    return QSize(int(mention ? mentionWidth : slashWidth), int(std::ceil(std::min(contentHeight(), limit))));
}

std::optional<QRectF> SuggestView::rowRect(int index) const {
    const int n = m_state.kind == PageSuggest::Kind::mention ? int(m_state.nodes.size()) : int(m_state.rows.size());
    if (index < 0 || index >= n) return std::nullopt;
    const double pad = m_state.kind == PageSuggest::Kind::mention ? mentionPad : slashPad;
    // In view coordinates, so rows scrolled past the top get a negative position: mention row 2 at
    // offset 30 lies at 8.8 + 79.2 - 30 = 58.
    return QRectF(pad, firstRowTop() + rowHeight() * index - m_scroll, width() - 2 * pad, rowHeight());
}

QString SuggestView::emptyText() const {
    if (m_state.kind == PageSuggest::Kind::slash)
        return QStringLiteral("No blocks match “") + m_state.query + QStringLiteral("”");
    // Tested before the other messages, so a running search is not reported as having no results.
    if (m_state.searching) return QStringLiteral("Looking…");
    // The key "|recent" is handled like an empty query and is not quoted to the user.
    if (m_state.query.isEmpty() || m_state.query == u"|recent") return QStringLiteral("No results");
    return QStringLiteral("No results for “") + m_state.query + QStringLiteral("”");
}

void SuggestView::keepHighlightInView() {
    const std::optional<QRectF> r = rowRect(m_state.highlight);
    if (!r) return;
    // The wanted height, not the present one: setState runs before the host has been resized for
    // the new list. With a height of 361 and no offset, mention row 9 ends at 404.8, so the list
    // scrolls by 43.8.
    const double h = sizeHint().height();
    // The least scrolling that brings the row into view.
    if (r->top() < 0)
        m_scroll += r->top();
    else if (r->bottom() > h)
        m_scroll += r->bottom() - h;
    m_scroll = std::clamp(m_scroll, 0.0, std::max(contentHeight() - h, 0.0));
}

// Gives -1 for the padding, the header and an empty list.
int SuggestView::rowAt(QPointF point) const {
    const int n = m_state.kind == PageSuggest::Kind::mention ? int(m_state.nodes.size()) : int(m_state.rows.size());
    for (int i = 0; i < n; ++i)
        if (rowRect(i)->contains(point)) return i;
    return -1;
}

void SuggestView::mouseMoveEvent(QMouseEvent* event) {
    // Global coordinates, so that the popover moving under a resting pointer does not count as
    // pointer movement.
    const QPointF p = event->globalPosition();
    const int i = rowAt(event->position());
    // Only a pointer that really moves takes the highlight; the first
    // report after the list shows only records where it is.
    if (i >= 0 && m_pointer && p != *m_pointer && i != m_state.highlight && hover) hover(i);
    if (i >= 0) m_pointer = p;
}

void SuggestView::mousePressEvent(QMouseEvent* event) {
    const int i = rowAt(event->position());
    if (i >= 0 && event->button() == Qt::LeftButton && pick) pick(i);
    // Accepted even beside the rows; otherwise a press on the padding would go on to the parent
    // widget.
    event->accept();
}

void SuggestView::wheelEvent(QWheelEvent* event) {
    const double h = sizeHint().height();
    const double most = std::max(contentHeight() - h, 0.0);
    if (most <= 0) return;
    // A usual wheel notch reports 120, which scrolls by 30. Turning the wheel away from the user
    // gives a positive value and lowers the offset.
    m_scroll = std::clamp(m_scroll - event->angleDelta().y() / 4.0, 0.0, most);
    update();
    event->accept();
}

void SuggestView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Half a pixel inward keeps the outline, 1 wide, inside the widget and sharp on its edges.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath panel;
    panel.addRoundedRect(bounds, 24.2, 24.2);
    p.fillPath(panel, QColor(30, 30, 32, 240));
    p.setPen(QPen(white(0.12), 1));
    p.drawPath(panel);
    // Rows scrolled partly out of view must not paint over the rounded corners.
    p.setClipPath(panel);
    const bool mention = m_state.kind == PageSuggest::Kind::mention;
    const int n = mention ? int(m_state.nodes.size()) : int(m_state.rows.size());
    if (n == 0) {
        const QFont font = interFont(mention ? 14.3 : 15.4, 400);
        p.setFont(font);
        p.setPen(white(mention ? 0.62 : 0.72));
        const double pad = mention ? mentionPad : slashPad;
        const QRectF line(pad + (mention ? 17.6 : 8.8), pad + (mention ? 8.8 : 0), width() - 2 * pad - 35.2,
                          mention ? height() - 2 * pad - 17.6 : 35.2);
        const QString text = QFontMetricsF(font).elidedText(emptyText(), mention ? Qt::ElideMiddle : Qt::ElideRight,
                                                            line.width());
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    if (!mention) {
        const QFont header = interFont(13.2, 500);
        p.setFont(header);
        p.setPen(white(0.72));
        p.drawText(QRectF(slashPad + 8.8, slashPad + 4.4 - m_scroll, width() - 2 * slashPad - 17.6, 26.4),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Blocks"));
    }
    for (int i = 0; i < n; ++i) {
        const QRectF r = *rowRect(i);
        // Rows outside the view are skipped before their text is measured.
        if (r.bottom() < 0 || r.top() > height()) continue;
        if (i == m_state.highlight) {
            QPainterPath mark;
            const double radius = mention ? 15.4 : r.height() / 2;
            mark.addRoundedRect(r, radius, radius);
            p.fillPath(mark, white(mention ? 0.10 : 0.12));
        }
        if (mention) {
            const Node& node = m_state.nodes.at(i);
            const QRectF icon(r.left() + 17.6, r.center().y() - 9.9, 19.8, 19.8);
            drawSymbolOrMark(p, icon, symbolOf(node), white(0.8), 17.6);
            // The row is filled from the right: the folder takes its width first and the title is
            // shortened to what remains. In a view 396 wide, right starts at 374; a folder 100
            // wide lowers it to 265.2, and a title starting at 57.2 keeps 208.
            double right = r.right() - 13.2;
            const QFont small = interFont(13.75, 400);
            // The callback is optional and runs for each drawn mention at every paint, so it has
            // to be quick.
            if (const std::optional<QString> parent =
                    m_state.parentTitle ? m_state.parentTitle(node) : std::nullopt) {
                const QFontMetricsF fm(small);
                // The limit on long folder names leaves the title about 150 in a view 396 wide.
                const QString folder = fm.elidedText(*parent, Qt::ElideRight, 158.4);
                const double w = fm.horizontalAdvance(folder);
                p.setFont(small);
                p.setPen(white(0.62));
                p.drawText(QRectF(right - w, r.top(), w, r.height()), Qt::AlignRight | Qt::AlignVCenter, folder);
                right -= w + 8.8;
            }
            const QFont font = interFont(15.4, 400);
            const double left = icon.right() + 11;
            p.setFont(font);
            p.setPen(white(0.96));
            p.drawText(QRectF(left, r.top(), right - left, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(font).elidedText(titleOf(node), Qt::ElideRight, right - left));
        } else {
            const PageSuggest::Row& row = m_state.rows.at(i);
            const QRectF icon(r.left() + 8.8, r.center().y() - 11, 22, 22);
            drawSymbolOrMark(p, icon, row.icon, white(0.8), 14.85);
            double right = r.right() - 8.8;
            if (row.hint) {
                const QFont mono = systemFont(12, AppKitWeight::regular, 1.1, false, true);
                const double w = QFontMetricsF(mono).horizontalAdvance(*row.hint);
                p.setFont(mono);
                p.setPen(white(0.72));
                p.drawText(QRectF(right - w, r.top(), w, r.height()), Qt::AlignRight | Qt::AlignVCenter, *row.hint);
                right -= w + 8.8;
            }
            const QFont font = interFont(15.4, 400);
            const double left = icon.right() + 11;
            p.setFont(font);
            p.setPen(white(0.95));
            p.drawText(QRectF(left, r.top(), right - left, r.height()), Qt::AlignLeft | Qt::AlignVCenter, row.title);
        }
    }
}

// Starts without a parent; PageSuggest puts it into the owner's window when it is shown. The view
// is a child and is deleted along with the host.
SuggestHost::SuggestHost()
    : QWidget(nullptr)
    , m_view(new SuggestView(this)) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SuggestHost::resizeEvent(QResizeEvent*) {
    // The view fills the host, so the geometry PageSuggest sets on the host also sizes the list.
    m_view->setGeometry(rect());
}

} // namespace corbelia
