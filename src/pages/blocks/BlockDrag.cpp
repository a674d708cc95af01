/*
 * Reorders a block among its siblings while the pointer drags it. A press records where the
 * gesture starts, and enough movement begins the drag: it measures a slot for each sibling and
 * puts a veil, a picture of the block and a drop line over the viewport. From then on both pointer
 * moves and ticks of the autoscroll end in the same update, which works out the target from the
 * slots and the last pointer y, all in viewport coordinates. Ending the drag takes the overlays
 * down, and only a drop at a changed position asks the gutter to move the block.
 */
#include "pages/blocks/BlockDrag.h"

#include "interface/DisplayTicker.h"
#include "pages/blocks/BlockGutter.h"
#include "pages/blocks/GutterHandle.h"
#include "pages/document/LinkDialog.h"
#include "pages/editor/PageReveal.h"
#include "pages/editor/PageTextView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextFrame>
#include <cmath>

namespace corbelia {

namespace {

// The picture of the dragged block: drawn at 55 %.
class BlockPicture : public QWidget {
public:
    // Transparent to the mouse, as the picture follows the pointer and would otherwise take the
    // events meant for the widgets below it.
    BlockPicture(const QPixmap& picture, QWidget* parent)
        : QWidget(parent)
        , m_picture(picture)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(0.55);
        p.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
};

// The parent owns the returned view. A child added to a parent already on screen stays hidden
// until show(), so callers decide when it appears.
QWidget* filled(QWidget* parent, const QRect& frame, const QColor& colour, double radius)
{
    auto* view = new QWidget(parent);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->setGeometry(frame);
    view->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: %5px;")
                            .arg(colour.red())
                            .arg(colour.green())
                            .arg(colour.blue())
                            .arg(colour.alphaF())
                            .arg(radius));
    return view;
}

} // namespace

BlockDrag::BlockDrag(BlockGutter& gutter)
    : QObject(&gutter)
    , m_gutter(gutter)
{
}

BlockDrag::~BlockDrag()
{
    if (m_keysWatched) qApp->removeEventFilter(this);
}

void BlockDrag::pressed(double y)
{
    m_startY = m_lastY = y;
    m_active = false;
}

// False while the movement is still below the threshold or no block is hovered. The hovered block
// is read only to begin; a running drag keeps to its group even if the hover changes.
bool BlockDrag::moved(double y)
{
    m_lastY = y;
    if (!m_active) {
        if (std::abs(y - m_startY) < threshold) return false;
        if (!m_gutter.hovered()) return false;
        begin(m_gutter.hovered()->first);
    }
    update();
    return true;
}

// Declines, leaving m_active false, unless the item has at least one other sibling. update()
// relies on that: with the dragged slot taken out, front() and back() still need an element.
void BlockDrag::begin(int item)
{
    const auto& items = m_gutter.blockItems();
    const std::vector<int> siblings = m_gutter.siblings(item);
    const auto at = std::find(siblings.begin(), siblings.end(), item);
    if (siblings.size() < 2 || item < 0 || item >= int(items.size()) || at == siblings.end()) return;
    m_group = siblings;
    m_active = true;
    m_from = m_target = int(at - siblings.begin());
    m_slots.clear();
    // Slots run parallel to m_group, so a block without a frame still gets an entry; skipping it
    // would shift the indices that m_from and m_target count in.
    for (int index : m_group) {
        const std::optional<QRectF> frame = m_gutter.blockFrame(items[size_t(index)]);
        m_slots.emplace_back(frame ? frame->top() : 0, frame ? frame->bottom() : 0);
    }
    PageTextView& page = m_gutter.page();
    QWidget* viewport = page.viewport();
    if (const std::optional<QRectF> frame = m_gutter.blockFrame(items[size_t(item)])) {
        const QRect r = frame->adjusted(-4.4, 0, 4.4, 0).toAlignedRect().intersected(viewport->rect());
        if (!r.isEmpty()) {
            // The veil first, so that the picture is not of it.
            const QPixmap picture = viewport->grab(r);
            m_fade = filled(viewport, r, QColor(page.ground.red(), page.ground.green(), page.ground.blue(), 166), 0);
            m_copy = new BlockPicture(picture, viewport);
            m_copy->setGeometry(r);
            m_copyOrigin = r.topLeft();
            m_fade->show();
            m_copy->show();
        }
    }
    // The drop line starts at the block's own depth: at depth 2 it moves in by 52.8 and gets
    // narrower by as much, but never below zero.
    const double indent = double(BlockItems::depthAt(m_gutter.paragraphs(), items[size_t(item)].location)) * 26.4;
    const QTextFrameFormat root = page.document()->rootFrame()->frameFormat();
    const double left = root.leftMargin() + indent;
    const double width = std::max(page.document()->textWidth() - root.leftMargin() - root.rightMargin() - indent, 0.0);
    m_line = filled(viewport, QRect(int(std::lround(left)), 0, int(std::lround(width)), 3), QColor(0, 113, 227), 1.5);
    m_line->hide();
    // Kept so that each update places the handles from a fixed origin, and rounding does not add
    // up over many moves.
    m_handleOrigins = {m_gutter.plus()->pos(), m_gutter.grip()->pos()};
    m_gutter.plus()->raise();
    m_gutter.grip()->raise();
    QApplication::setOverrideCursor(Qt::ClosedHandCursor);
    if (!m_ticker) m_ticker = new DisplayTicker([this](double seconds) { autoscroll(seconds); }, this);
    m_ticker->start(viewport);
    // Watches the whole application because Escape goes to whichever widget has the focus. The
    // filter and the override cursor are both undone in end().
    qApp->installEventFilter(this);
    m_keysWatched = true;
}

void BlockDrag::update()
{
    if (!m_active) return;
    const int dy = int(std::lround(m_lastY - m_startY));
    if (m_copy) m_copy->move(m_copyOrigin + QPoint(0, dy));
    if (m_handleOrigins.size() == 2) {
        m_gutter.plus()->move(m_handleOrigins[0] + QPoint(0, dy));
        m_gutter.grip()->move(m_handleOrigins[1] + QPoint(0, dy));
    }
    // The target is an index in the list without the dragged block: the number of other blocks
    // whose middle lies above the pointer. With slots 0–20, 30–50 and 60–80, dragging the first
    // leaves middles 40 and 70; a pointer at 45 gives target 1, and the line is centred at 55,
    // halfway between 50 and 60.
    std::vector<std::pair<double, double>> others = m_slots;
    others.erase(others.begin() + m_from);
    m_target = int(std::count_if(others.begin(), others.end(),
                                 [this](const auto& slot) { return (slot.first + slot.second) / 2 < m_lastY; }));
    if (!m_line) return;
    m_line->setVisible(m_target != m_from);
    double y;
    if (m_target == 0)
        y = others.front().first - 3.0;
    else if (m_target == int(others.size()))
        y = others.back().second + 3.0;
    else
        y = (others[size_t(m_target - 1)].second + others[size_t(m_target)].first) / 2;
    m_line->move(m_line->x(), int(std::lround(y - 1.5)));
    m_line->raise();
}

// Signed scroll distance for one tick: negative upwards, zero outside the 72-point bands at the
// edges. Speed grows with the square of the depth into a band, up to 1080 a second at the edge; 36
// points in gives a quarter of that, 270.
double BlockDrag::scrollStep(double y, double top, double bottom, double seconds)
{
    double s = 0;
    if (y < top + 72)
        s = -std::min((top + 72 - y) / 72, 1.0);
    else if (y > bottom - 72)
        s = std::min((y - (bottom - 72)) / 72, 1.0);
    return seconds * s * std::abs(s) * 18 * 60;
}

void BlockDrag::autoscroll(double seconds)
{
    if (!m_active) return;
    PageTextView& page = m_gutter.page();
    QWidget* viewport = page.viewport();
    QScrollBar* own = page.verticalScrollBar();
    // A page column scrolls the whole page from outside; a page taller than
    // its view scrolls itself.
    QScrollArea* column = own->maximum() > own->minimum() ? nullptr : enclosingScrollArea(&page);
    if (!column) {
        const QRectF visible = viewport->rect();
        const double step = scrollStep(m_lastY, visible.top(), visible.bottom(), seconds);
        if (step == 0) return;
        const int before = own->value();
        own->setValue(before + int(std::lround(step)));
        // Read back because the scroll bar clamps to its range: at either end nothing moves, and
        // the slots must shift only by what really scrolled.
        const int moved = own->value() - before;
        if (moved == 0) return;
        // The slots, the picture and the line were measured in the viewport:
        // the text moved under them.
        for (auto& slot : m_slots) {
            slot.first -= moved;
            slot.second -= moved;
        }
        update();
        return;
    }
    // What the column shows of the page, in the page's own coordinates.
    const QRect shown(viewport->mapFrom(column->viewport(), QPoint(0, 0)), column->viewport()->size());
    // Limits the scroll bands to the part of the page on screen; the viewport's own edges may lie
    // far outside the column.
    const QRectF visible = QRectF(viewport->rect()).intersected(QRectF(shown));
    if (visible.isEmpty()) return;
    const double step = scrollStep(m_lastY, visible.top(), visible.bottom(), seconds);
    if (step == 0) return;
    QScrollBar* bar = column->verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + int(std::lround(step)));
    const int moved = bar->value() - before;
    if (moved == 0) return;
    // The page moved under a pointer that stayed still: the pointer now points
    // that much further down the text.
    m_lastY += moved;
    update();
}

bool BlockDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (m_active && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Without a predicate installed, Escape cancels the drag; with one, only for key events it
        // accepts. Returning true keeps that key press from reaching the focused widget.
        if (!LinkDialog::shared().isMainWindowEvent || LinkDialog::shared().isMainWindowEvent(key)) {
            end(false);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Does nothing unless a drag is running, so a second call cannot restore the override cursor
// twice.
void BlockDrag::end(bool drop)
{
    if (!m_active) return;
    m_active = false;
    if (m_ticker) m_ticker->stop();
    if (m_keysWatched) {
        qApp->removeEventFilter(this);
        m_keysWatched = false;
    }
    QApplication::restoreOverrideCursor();
    for (QPointer<QWidget>* view : {&m_copy, &m_fade, &m_line})
        if (*view) {
            (*view)->hide();
            (*view)->deleteLater();
            *view = nullptr;
        }
    m_gutter.refresh();
    // Both positions count within m_group, the target as if the block were already taken out: in a
    // group of three, moving 0 to 2 puts the first block last.
    if (drop && m_target != m_from) m_gutter.moveBlocks(m_from, m_target, m_group);
}

} // namespace corbelia
