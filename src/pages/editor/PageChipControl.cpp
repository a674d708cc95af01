/*
 * Finds the mention chips of a page view on screen and carries out what is done to them. A
 * viewport point is resolved first to a chip in the page's text, then to one in a live table's
 * cell, and updateHover() lays the shared overlay over the result. The overlay calls back for the
 * menu and for hiding, and its dragged chip is what moving() and performMove() work on. Chips in
 * the text are known by position and by attachment object: a position may be out of date after an
 * edit, so indexOf() finds the object again before anything is removed.
 */
#include "pages/editor/PageChipControl.h"

#include "interface/MenuCenter.h"
#include "interface/MenuEntry.h"
#include "pages/tables/LiveTableView.h"
#include "pages/document/MentionAttachment.h"
#include "pages/editor/MentionHover.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/editor/PageChips.h"
#include "pages/document/PageKeys.h"
#include "pages/tools/PageMenuItems.h"
#include "pages/document/PageTable.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"

#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace corbelia {

namespace {

std::optional<Node> libraryNode(const PageTextView& view, const QString& id) {
    return view.items().node(id);
}

} // namespace

bool PageChipControl::hoverUnderMouse() const {
    return m_hover && m_hover->underMouse();
}

MentionHover* PageChipControl::hover() {
    // The viewport is the overlay's Qt parent and deletes it.
    if (!m_hover) m_hover = new MentionHover(&m_view);
    return m_hover;
}

void PageChipControl::hideHover() {
    hovered.reset();
    if (m_hover) m_hover->hide();
}

std::optional<PageChipControl::Hit> PageChipControl::frame(int index) const {
    const QTextDocument* doc = m_view.document();
    // characterCount() includes the closing paragraph mark, hence the −1: with two letters and a
    // chip it is 4, and 0 to 2 are valid positions.
    if (index < 0 || index >= doc->characterCount() - 1 || doc->characterAt(index) != objectReplacement)
        return std::nullopt;
    const QTextBlock b = doc->findBlock(index);
    QTextCursor c(const_cast<QTextDocument*>(doc));
    // A cursor's charFormat() describes the character before it, so the cursor stands one past the
    // chip to read the chip's own format. The same step recurs wherever a chip is read in this
    // class.
    c.setPosition(index + 1);
    const auto chip = std::dynamic_pointer_cast<MentionAttachment>(PageTextBridge::attachment(c.charFormat()));
    const QTextLayout* layout = b.layout();
    if (!chip || !layout) return std::nullopt;
    const int offset = index - b.position();
    const QTextLine line = layout->lineForTextPosition(offset);
    if (!line.isValid()) return std::nullopt;
    // Inline objects stand on the baseline, as tall as they are drawn; a
    // chip is drawn lowered by its drop.
    const double height = std::max(chip->bounds().height(), chip->drawnHeight());
    // Layout positions are in document coordinates; taking off the scroll values gives viewport
    // ones.
    const QPointF origin = layout->position() - QPointF(m_view.horizontalScrollBar()->value(),
                                                        m_view.verticalScrollBar()->value());
    // Top is baseline minus height plus drop. With a line top of 100, ascent 20, height 18 and
    // drop 4, the chip spans 106 to 124, which is 4 below the baseline at 120.
    const QRectF frame(origin.x() + line.cursorToX(offset),
                       origin.y() + line.y() + line.ascent() - height + chip->baselineDrop(),
                       chip->bounds().width(), height);
    return Hit{index, frame, chip};
}

std::optional<PageChipControl::Hit> PageChipControl::at(QPointF point) const {
    const QTextDocument* doc = m_view.document();
    const int length = doc->characterCount() - 1;
    if (length < 1) return std::nullopt;
    const int mentionKey = PageTextBridge::property(PageKey::mention);
    const int i = m_view.cursorForPosition(point.toPoint()).position();
    // Qt answers with the nearest gap between characters. For a chip at 7, a point on its left
    // half gives 7 and one on its right half gives 8, so the position before is tried too.
    for (const int at : {i, i - 1}) {
        if (at < 0 || at >= length) continue;
        QTextCursor c(const_cast<QTextDocument*>(doc));
        c.setPosition(at + 1);
        if (!c.charFormat().hasProperty(mentionKey)) continue;
        const std::optional<Hit> hit = frame(at);
        // The nearest position is found even for a point far from the text, so the point must also
        // lie within the chip's drawn rectangle.
        if (hit && hit->frame.contains(point)) return hit;
    }
    return std::nullopt;
}

std::optional<PageChipControl::Hit> PageChipControl::tableChip(QPointF point) const {
    const QTextDocument* doc = m_view.document();
    const int length = doc->characterCount() - 1;
    if (length < 1) return std::nullopt;
    const int i = m_view.cursorForPosition(point.toPoint()).position();
    for (const int at : {i, i - 1}) {
        if (at < 0 || at >= length) continue;
        const std::shared_ptr<PageBlockAttachment> block = m_view.blockAttachment(at);
        if (!block || block->kind() != PageBlockAttachment::Kind::table || !block->live()) continue;
        // A table whose view has not been made gives null and is passed over, as is one that is
        // hidden or in another window.
        TableGrid* made = block->live()->madeView();
        auto* grid = made ? qobject_cast<LiveTableView*>(made->widget()) : nullptr;
        if (!grid || grid->window() != m_view.window() || !grid->isVisible()) continue;
        const QRectF bounds(grid->mapTo(m_view.viewport(), QPointF(0, 0)), QSizeF(grid->size()));
        if (!bounds.contains(point)) continue;
        QWidget* top = m_view.window();
        // The grid takes and answers window coordinates, so the point is mapped up to the window
        // and the frame back down to the viewport.
        const std::optional<LiveTableView::ChipHit> hit = grid->chip(m_view.viewport()->mapTo(top, point.toPoint()));
        // The point is inside this table but on no chip, so the other position need not be tried.
        if (!hit) return std::nullopt;
        const QRectF frame(m_view.viewport()->mapFrom(top, hit->frame.topLeft()), hit->frame.size());
        return Hit{-1, frame, hit->chip};
    }
    return std::nullopt;
}

// A chip in the text has precedence, and a cell is searched only when there is none. A chip whose
// item the library lacks gets no overlay, and the one showing is hidden.
void PageChipControl::updateHover(QPointF point) {
    const std::optional<Hit> hit = at(point);
    if (hit && libraryNode(m_view, hit->chip->nodeID())) {
        hovered = hit->index;
        const QTextCursor s = m_view.textCursor();
        // The selection's end is exclusive: a selection from 5 to 8 holds a chip at 7 but not one
        // at 8.
        const bool selected = s.hasSelection() && hit->index >= s.selectionStart() && hit->index < s.selectionEnd();
        hover()->show(hit->index, hit->chip, selected, hit->frame);
        return;
    }
    // A chip in a table cell: shown, never selected, never moved.
    const std::optional<Hit> cell = hit ? std::nullopt : tableChip(point);
    if (cell && libraryNode(m_view, cell->chip->nodeID())) {
        // `hovered` holds text positions, and a chip in a cell has none.
        hovered.reset();
        hover()->show(-1, cell->chip, false, cell->frame);
        return;
    }
    hideHover();
}

void PageChipControl::open(const Node& item, bool beside, PageTextView* from) {
    // Does nothing until an opener has been registered.
    if (PageChips::openMentioned()) PageChips::openMentioned()(item, beside, from);
}

void PageChipControl::showMenu(const std::shared_ptr<MentionAttachment>& chip, std::optional<int> index,
                               QPointF windowPoint) {
    QWidget* top = m_view.window();
    if (!top || !chip) return;
    // A chip in the text is selected first, so it is plain which one the menu is about.
    if (index && *index >= 0 && *index < m_view.document()->characterCount() - 1) {
        m_view.setFocus(Qt::MouseFocusReason);
        QTextCursor c(m_view.document());
        c.setPosition(*index);
        c.setPosition(*index + 1, QTextCursor::KeepAnchor);
        m_view.setTextCursor(c);
    }
    // The entries' actions hold the view weakly and the item by value, so choosing one after the
    // view has gone does nothing.
    QPointer<PageTextView> self(&m_view);
    std::vector<MenuEntry> entries;
    const std::optional<Node> item = libraryNode(m_view, chip->nodeID());
    if (!item) {
        entries.push_back(MenuEntry::label(QStringLiteral("No longer in the workspace")));
    } else {
        const Node node = *item;
        entries.push_back(pageMenuItem(QStringLiteral("Open"), QStringLiteral("arrow.up.right"), [self, node] {
            if (!self) return;
            self->chips().hideHover();
            open(node, false, self);
        }));
        entries.push_back(pageMenuItem(QStringLiteral("Open beside"), QStringLiteral("sidebar.right"), [self, node] {
            if (!self) return;
            self->chips().hideHover();
            open(node, true, self);
        }));
        const QString id = node.id;
        entries.push_back(pageMenuItem(QStringLiteral("Copy link"), QStringLiteral("link"),
                                   [id] { PageChips::copyItemLink(id); }));
    }
    // Removing needs a position in the text and a page that can be edited; the other entries do
    // not change the page and stay.
    if (index && !m_view.isReadOnly()) {
        if (!entries.empty()) entries.push_back(MenuEntry::separator(freshMenuID()));
        // Held weakly so the menu does not keep a deleted chip alive; if it has gone by then,
        // Remove does nothing.
        const std::weak_ptr<MentionAttachment> weak = chip;
        const int near = *index;
        entries.push_back(pageMenuItem(QStringLiteral("Remove"), QStringLiteral("xmark"), [self, weak, near] {
            const std::shared_ptr<MentionAttachment> held = weak.lock();
            if (self && held) self->chips().remove(held.get(), near);
        }));
    }
    MenuCenter::shared().open(QStringLiteral("page-chip"), QRectF(windowPoint.x(), windowPoint.y() + 6.6, 0, 0),
                              MenuPlacement::at, 220, entries);
}

// Compares the attachment object, not the item's id, so two chips of one item are told apart. If
// two letters were typed before a chip once at 12, the check at `near` fails and the scan finds it
// at 14. None when the chip has left the text.
std::optional<int> PageChipControl::indexOf(const MentionAttachment* chip, int near) const {
    const QTextDocument* doc = m_view.document();
    const int length = doc->characterCount() - 1;
    auto chipAt = [&](int at) {
        if (doc->characterAt(at) != objectReplacement) return false;
        QTextCursor c(const_cast<QTextDocument*>(doc));
        c.setPosition(at + 1);
        return PageTextBridge::attachment(c.charFormat()).get() == chip;
    };
    if (near >= 0 && near < length && chipAt(near)) return near;
    for (int at = 0; at < length; ++at)
        if (chipAt(at)) return at;
    return std::nullopt;
}

void PageChipControl::remove(const MentionAttachment* chip, int near) {
    const std::optional<int> at = indexOf(chip, near);
    if (!at) return;
    hideHover();
    m_view.setFocus(Qt::OtherFocusReason);
    if (m_view.shouldChangeText()) {
        QTextCursor w(m_view.document());
        w.setPosition(*at);
        w.setPosition(*at + 1, QTextCursor::KeepAnchor);
        w.removeSelectedText();
        m_view.didChangeText();
    }
    QTextCursor c(m_view.document());
    c.setPosition(std::min(*at, m_view.document()->characterCount() - 1));
    m_view.setTextCursor(c);
    if (m_view.onChange) m_view.onChange();
}

std::shared_ptr<MentionAttachment> PageChipControl::moving(const QObject* source) const {
    // Compared with this page's own overlay, so a chip dragged over from another page is not taken
    // for a move.
    if (!source || source != m_hover || !m_hover->moving()) return nullptr;
    const QString id = m_hover->moving()->nodeID();
    const std::optional<Node> item = libraryNode(m_view, id);
    if (!item) return nullptr;
    // An item put in the trash during the drag ends the move as well.
    const bool trashed = m_view.items().isTrashed(id);
    return trashed ? nullptr : m_hover->moving();
}

Qt::DropAction PageChipControl::dragOperation(const QObject* source, Qt::DropAction proposed) const {
    if (proposed == Qt::IgnoreAction) return Qt::IgnoreAction;
    // A chip of this page is moved whatever was proposed, unless the drop was refused; other drags
    // keep the proposed action.
    return moving(source) ? Qt::MoveAction : proposed;
}

bool PageChipControl::performMove(const QMimeData& data, QPointF point, const QObject* source) {
    const std::shared_ptr<MentionAttachment> chip = moving(source);
    if (!chip || m_view.isReadOnly()) return false;
    const int mentionKey = PageTextBridge::property(PageKey::mention);
    // Adds up characters, not fragments, since Qt joins neighbours of equal format: two chips in
    // one fragment count as 2.
    auto count = [&] {
        int n = 0;
        for (QTextBlock b = m_view.document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().property(mentionKey).toString() == chip->nodeID())
                    n += it.fragment().length();
        return n;
    };
    if (!m_view.canInsertFromMimeData(&data)) return false;
    // Counted before the insertion, as the comparison below depends on it.
    const int before = count();
    m_view.breakUndoCoalescing();
    // One step to undo: the new chip and the old one's removal.
    QTextCursor group(m_view.document());
    // Edit blocks belong to the document, so the changes made through other cursors up to
    // endEditBlock() join this one.
    group.beginEditBlock();
    QTextCursor drop = m_view.cursorForPosition(point.toPoint());
    // The insertion goes in at the view's caret, so the caret is put at the drop point first.
    m_view.setTextCursor(drop);
    m_view.insertFromMimeData(&data);
    // Only a drop that added a chip of the item takes the old one away.
    const std::optional<int> old = count() > before ? indexOf(chip.get(), 0) : std::nullopt;
    if (old) {
        // The selection's cursor follows the removal by itself.
        QTextCursor w(m_view.document());
        // Looked up after the insertion: a chip at 10 stands at 11 or later once something is
        // dropped at 3. The new chip is another attachment object, so it cannot be mistaken for
        // the old one.
        w.setPosition(*old);
        w.setPosition(*old + 1, QTextCursor::KeepAnchor);
        w.removeSelectedText();
        m_view.didChangeText();
        if (m_view.onChange) m_view.onChange();
    }
    group.endEditBlock();
    m_view.breakUndoCoalescing();
    return true;
}

} // namespace corbelia
