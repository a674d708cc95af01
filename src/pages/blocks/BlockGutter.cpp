/*
 * Keeps the plus and the grip beside the block under the pointer and supplies the block ranges and
 * rectangles that the gutter's commands work with. Mouse moves reach hover() through the event
 * filter; it finds the block at that height and hands its index and position to placeHandles(),
 * which records them in m_hover for the commands to read. Paragraphs, items and groups are cached
 * together and rebuilt when the page's generation changes. An open menu, an active drag or a bare
 * slash menu freezes the handles, while other edits and scrolling hide them.
 */
#include "pages/blocks/BlockGutter.h"

#include "interface/CaretFit.h"
#include "interface/MenuCenter.h"
#include "pages/blocks/BlockDrag.h"
#include "pages/blocks/GutterHandle.h"
#include "pages/tables/LiveTableView.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/tools/PageSlashMenu.h"
#include "pages/document/PageStyle.h"
#include "pages/document/PageTable.h"
#include "pages/tools/PageSuggest.h"
#include "pages/editor/PageTextView.h"
#include "pages/tools/TextBubble.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <cmath>

namespace corbelia {

// The handles are children of the viewport and can be destroyed apart from the gutter, so code
// that may run late tests them first. Their actions in turn hold the gutter weakly.
BlockGutter::BlockGutter(PageTextView& page)
    : QObject(&page)
    , m_page(page)
    , m_plus(new GutterHandle(GutterHandle::Kind::plus, page.viewport()))
    , m_grip(new GutterHandle(GutterHandle::Kind::grip, page.viewport()))
    , m_drag(new BlockDrag(*this))
{
    const QPointer<BlockGutter> self(this);
    m_plus->action = [self] {
        if (self) self->addBlock();
    };
    m_grip->action = [self] {
        if (self) self->openBlockMenu();
    };
    m_grip->drag = m_drag;
    page.installEventFilter(this);
    page.viewport()->installEventFilter(this);
    // Without tracking, Qt sends moves only while a button is down, and hover() would not see a
    // plain pointer.
    page.viewport()->setMouseTracking(true);
    // An edit can shift or remove the hovered block, so the handles are hidden until the next
    // hover() or showHandles() places them anew.
    connect(page.document(), &QTextDocument::contentsChange, this, [this](int, int, int) { refresh(); });
    connect(page.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Handles and the menu stay with the text they were shown for.
        scrolledUnderMenu();
        if (!m_menuIndex) refresh();
    });
}

// Finds the bar that scrolls the page and notes its value as the baseline for scrolledUnderMenu().
// The nearest enclosing scroll area wins; without one it is the page's own bar.
void BlockGutter::watchScroll()
{
    QScrollBar* bar = m_page.verticalScrollBar();
    for (QWidget* up = m_page.parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
            bar = area->verticalScrollBar();
            break;
        }
    // The page's own bar is connected in the constructor. The unique connection keeps a repeated
    // opening of the menu from adding a second one to an outer bar.
    if (bar != m_menuBar && bar != m_page.verticalScrollBar())
        connect(bar, &QScrollBar::valueChanged, this, &BlockGutter::scrolledUnderMenu, Qt::UniqueConnection);
    m_menuBar = bar;
    m_menuScroll = bar->value();
}

void BlockGutter::scrolledUnderMenu()
{
    // Small shifts are tolerated: from a baseline of 100, a value of 102 keeps the menu and 103
    // closes it. With no baseline set nothing happens.
    if (m_menuScroll && m_menuBar && std::abs(*m_menuScroll - m_menuBar->value()) > 2) MenuCenter::shared().close();
}

BlockGutter::~BlockGutter() = default;

// An empty document gives 1, and the last valid cursor position is one less than the result.
int BlockGutter::textLength() const
{
    // Every paragraph ends with a line break, the last one's being the
    // document's own end.
    return m_page.document()->characterCount();
}

// Rebuilds all three lists when the page's generation has changed. The references handed out here
// and by the two methods below refer to the cache, so copy what is needed across an edit.
const std::vector<BlockItems::Paragraph>& BlockGutter::paragraphs()
{
    if (m_builtFor != m_page.generation()) {
        m_builtFor = m_page.generation();
        m_paragraphs = BlockItems::paragraphs(m_page.document());
        // An empty page (one bare plain line) has no blocks.
        if (textLength() <= 1 && PageStyle::block(m_page.document()->begin()) == Block::p) m_paragraphs.clear();
        m_items = BlockItems::items(m_paragraphs);
        m_groups = BlockItems::groups(m_paragraphs);
    }
    return m_paragraphs;
}

const std::vector<BlockItems::Range>& BlockGutter::blockItems()
{
    // Called for its side effect of bringing m_items up to date.
    paragraphs();
    return m_items;
}

const std::vector<BlockItems::Range>& BlockGutter::blockRanges()
{
    paragraphs();
    return m_groups;
}

double BlockGutter::textLeft() const
{
    return m_page.document()->rootFrame()->frameFormat().leftMargin() - m_page.horizontalScrollBar()->value();
}

double BlockGutter::scrollY() const
{
    return m_page.verticalScrollBar()->value();
}

bool BlockGutter::handlesSuppressed() const
{
    return m_page.slash().bare && PageSuggest::shared().isShowing(PageSuggest::Kind::slash, &m_page);
}

std::vector<int> BlockGutter::siblings(int item)
{
    return BlockItems::siblings(paragraphs(), blockItems(), item, textLength());
}

// Gives one rectangle per laid-out line in viewport coordinates, each as wide as its paragraph and
// not as its text. With firstOnly it stops after the first.
std::vector<QRectF> BlockGutter::lineRects(const BlockItems::Range& range, bool firstOnly)
{
    std::vector<QRectF> out;
    QTextDocument* text = m_page.document();
    QAbstractTextDocumentLayout* layout = text->documentLayout();
    for (QTextBlock block = text->findBlock(range.location); block.isValid(); block = block.next()) {
        if (block.position() >= range.end() && !out.empty()) break;
        // An empty range still yields the paragraph at its start: for location 20 and length 0 the
        // limit is 21, not 20.
        if (block.position() >= std::max(range.end(), range.location + 1)) break;
        const QRectF frame = layout->blockBoundingRect(block).translated(0, -scrollY());
        const QTextLayout* lines = block.layout();
        // A paragraph without laid-out lines is represented by its whole frame.
        if (!lines || lines->lineCount() == 0) {
            out.push_back(frame);
        } else {
            for (int i = 0; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                out.emplace_back(frame.x(), frame.y() + line.y(), frame.width(), line.height());
                if (firstOnly) break;
            }
        }
        if (firstOnly && !out.empty()) break;
    }
    return out;
}

std::optional<double> BlockGutter::handleCentre(const BlockItems::Range& item)
{
    const std::vector<QRectF> first = lineRects(item, true);
    if (first.empty()) return std::nullopt;
    // Attachments use a fixed distance from their top, so the handles of a tall table or image
    // stay near its upper edge instead of its middle.
    if (const auto attachment = m_page.blockAttachment(item.location)) {
        switch (attachment->kind()) {
        case PageBlockAttachment::Kind::table: return first.front().top() + 21.725;
        case PageBlockAttachment::Kind::image: return first.front().top() + 13.2;
        case PageBlockAttachment::Kind::embed: return first.front().top() + 24.2;
        }
    }
    return first.front().center().y();
}

std::optional<QRectF> BlockGutter::blockFrame(const BlockItems::Range& range)
{
    const std::vector<QRectF> lines = lineRects(range, false);
    if (lines.empty()) return std::nullopt;
    double above = 0, below = 0;
    // The padding comes from the first paragraph above and the last one below; range.end() - 1
    // lies in that last paragraph. Attachments get none.
    if (!m_page.blockAttachment(range.location)) {
        above = PageStyle::spacing(range.location, m_page.document()).padTop;
        below = PageStyle::spacing(std::max(range.end() - 1, range.location), m_page.document()).padBottom;
    }
    const QTextFrameFormat root = m_page.document()->rootFrame()->frameFormat();
    // Qt reports a text width of -1 when none is set, which makes this negative; the width of the
    // first line is then used instead.
    const double width = m_page.document()->textWidth() - root.leftMargin() - root.rightMargin();
    const double top = lines.front().top() - above;
    const double bottom = lines.back().bottom() + below;
    return QRectF(textLeft(), top, width > 0 ? width : lines.front().width(), bottom - top);
}

void BlockGutter::hover(double y)
{
    // These cases leave the handles as they are, unlike the later ones, which hide them.
    if (m_menuIndex || handlesSuppressed() || m_drag->active()) return;
    if (m_page.isReadOnly()) return;
    if (m_page.textBubble().isShown()) return placeHandles(std::nullopt);
    const QTextFrameFormat root = m_page.document()->rootFrame()->frameFormat();
    const double top = root.topMargin() - scrollY();
    const double used = m_page.document()->documentLayout()->documentSize().height() - root.topMargin() -
                        root.bottomMargin();
    // Handles show only beside the used height, with 4.4 to spare below. With a top margin of 40,
    // a scroll of 100 and 500 used, top is -60 and the band ends at 444.4.
    if (y < top || y > top + used + 4.4) return placeHandles(std::nullopt);
    const int length = std::max(textLength(), 1);
    // The x is fixed just inside the text, so a pointer out in the margin still finds the line at
    // its height.
    const int line = std::clamp(m_page.cursorForPosition(QPoint(int(textLeft() + 2), int(y))).position(), 0,
                                length - 1);
    const LastHover now{line, m_page.generation(), used};
    if (m_hover && m_lastHover == now) return;
    const std::optional<int> k = BlockItems::indexContaining(line, blockItems());
    if (!k) return placeHandles(std::nullopt);
    // Another line of the same block needs no new placing while text and height are unchanged;
    // only the remembered line moves on.
    if (m_hover && m_hover->first == *k && m_lastHover && m_lastHover->generation == now.generation &&
        m_lastHover->height == now.height) {
        m_lastHover = now;
        return;
    }
    const std::optional<double> centre = handleCentre(blockItems()[size_t(*k)]);
    if (!centre) return placeHandles(std::nullopt);
    // The position is stored in document coordinates. A centre of 100 at a scroll of 300 is kept
    // as 386.8, and placeHandles() takes the scroll off again.
    placeHandles(std::pair(*k, *centre - 13.2 + scrollY()));
    m_lastHover = now;
}

// Hides the handles and leaves showing them again to the next hover().
void BlockGutter::refresh()
{
    if (m_menuIndex || handlesSuppressed() || m_drag->active()) return;
    placeHandles(std::nullopt);
}

void BlockGutter::showHandles(int location)
{
    const std::optional<int> k = BlockItems::indexContaining(location, blockItems());
    std::optional<double> centre;
    if (k) centre = handleCentre(blockItems()[size_t(*k)]);
    if (!k || !centre) return placeHandles(std::nullopt);
    placeHandles(std::pair(*k, *centre - 13.2 + scrollY()));
    // Forgetting the last hover makes the next pointer move place the handles afresh instead of
    // returning early.
    m_lastHover.reset();
}

// m_hover and the visible handles change together here, so an empty m_hover means there is no
// block for the commands to act on.
void BlockGutter::placeHandles(std::optional<std::pair<int, double>> at)
{
    if (!m_plus || !m_grip) return;
    if (!at) {
        m_hover.reset();
        m_lastHover.reset();
        for (GutterHandle* handle : {m_plus.data(), m_grip.data()})
            if (!handle->isHidden()) handle->hide();
        return;
    }
    m_hover = at;
    const auto& items = blockItems();
    const int location = at->first < int(items.size()) ? items[size_t(at->first)].location : 0;
    const double depth = double(BlockItems::depthAt(paragraphs(), location));
    // Each level of depth moves the pair right by one handle's width. With the text at 100 and
    // depth 0 the plus starts at 42.8, rounded to 43.
    const double x = textLeft() - 57.2 + depth * GutterHandle::side;
    const int side = int(std::lround(GutterHandle::side));
    const int top = int(std::lround(at->second - scrollY()));
    const QRect plus(int(std::lround(x)), top, side, side);
    const QRect grip(int(std::lround(x + GutterHandle::side)), top, side, side);
    if (m_plus->geometry() != plus) m_plus->setGeometry(plus);
    if (m_grip->geometry() != grip) m_grip->setGeometry(grip);
    m_plus->show();
    m_grip->show();
    if (!m_drag->active()) {
        CaretFit::raiseIndicators(m_plus, &m_page);
        CaretFit::raiseIndicators(m_grip, &m_page);
    }
}

std::optional<int> BlockGutter::hoveredBlockStart()
{
    if (!m_hover || m_hover->first >= int(blockItems().size())) return std::nullopt;
    return blockItems()[size_t(m_hover->first)].location;
}

void BlockGutter::setPicked(std::optional<BlockItems::Range> range)
{
    // A table draws its own picked look: its grid is told, off for the
    // block picked before and on for the new one.
    const auto markTable = [this](const std::optional<BlockItems::Range>& picked, bool on) {
        if (!picked) return;
        const std::shared_ptr<PageBlockAttachment> a = m_page.blockAttachment(picked->location);
        // A table whose view has not been made yet has nothing to mark and is skipped.
        if (!a || a->kind() != PageBlockAttachment::Kind::table || !a->live() || !a->live()->madeView()) return;
        if (auto* grid = qobject_cast<LiveTableView*>(a->live()->madeView()->widget())) grid->setBlockPicked(on);
    };
    // The old mark goes off before the new one comes on, so picking the same table again leaves it
    // marked.
    markTable(m_picked, false);
    m_picked = range;
    markTable(m_picked, true);
    m_page.viewport()->update();
}

void BlockGutter::paintPicked(QPainter& painter)
{
    // Attachments are left out, as setPicked() has tables draw their own mark. Code keeps its
    // exact frame with square corners; other text gets a rounded band 4.4 wider on each side.
    if (!m_picked || m_page.blockAttachment(m_picked->location)) return;
    const std::optional<QRectF> frame = blockFrame(*m_picked);
    if (!frame) return;
    const bool code = PageStyle::block(m_picked->location, m_page.document()) == Block::code;
    const QRectF band = code ? *frame : frame->adjusted(-4.4, 0, 4.4, 0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(band, code ? 0 : 6.6, code ? 0 : 6.6);
    painter.fillPath(shape, QColor(0, 113, 227, 31));
    painter.restore();
}

void BlockGutter::press(int item, bool grip)
{
    if (item < 0 || item >= int(blockItems().size())) return;
    const std::optional<double> centre = handleCentre(blockItems()[size_t(item)]);
    if (!centre) return;
    // The handles must be placed before the press, because addBlock() and openBlockMenu() take
    // their block from m_hover.
    placeHandles(std::pair(item, *centre - 13.2 + scrollY()));
    (grip ? m_grip : m_plus)->accessiblePress();
}

bool BlockGutter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_page.viewport()) {
        if (event->type() == QEvent::MouseMove)
            hover(static_cast<QMouseEvent*>(event)->position().y());
        else if (event->type() == QEvent::Leave && m_plus && m_grip)
            refresh();
    } else if (watched == &m_page && event->type() == QEvent::KeyPress) {
        // Alt+Up and Alt+Down move the block at the caret among its siblings.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Qt sets the keypad modifier for arrow keys on macOS, so it is masked out or the
        // comparison with Alt alone would fail there.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::AltModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            if (const std::optional<int> k =
                    BlockItems::indexContaining(m_page.textCursor().selectionStart(), blockItems()))
                moveBlock(*k, key->key() == Qt::Key_Up ? -1 : 1);
            // The key is consumed even if no block holds the caret or the block cannot move, so
            // the editor does not handle it as well.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corbelia
