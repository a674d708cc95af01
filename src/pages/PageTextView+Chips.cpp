#include "interface/MenuCenter.h"
#include "interface/MenuEntry.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "pages/LinkDialog.h"
#include "pages/MentionAttachment.h"
#include "pages/MentionHover.h"
#include "pages/PageChips.h"
#include "pages/PageKeys.h"
#include "pages/PageTextBridge.h"
#include "pages/PageMenuItems.h"
#include "pages/PageTextView.h"
#include "platform/PlatformWords.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <QUuid>

namespace corbelia {

namespace {

std::optional<Node> libraryNode(const PageTextView& view, const QString& id) {
    if (view.library) return view.library->node(id);
    return Library::shared().node(id);
}

} // namespace

void PageChips::copyItemLink(const QString& id) {
    QGuiApplication::clipboard()->setText(QStringLiteral("corbelia://item/") + id);
}

std::optional<QUrl> PageChips::openableLinkURL(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel") return url;
    return std::nullopt;
}

MentionHover* PageTextView::chipHover() {
    if (!m_chipHover) m_chipHover = new MentionHover(this);
    return m_chipHover;
}

void PageTextView::hideChipHover() {
    hoveredChip.reset();
    if (m_chipHover) m_chipHover->hide();
}

std::optional<PageTextView::ChipHit> PageTextView::chipFrame(int index) const {
    const QTextDocument* doc = document();
    if (index < 0 || index >= doc->characterCount() - 1 || doc->characterAt(index) != objectReplacement)
        return std::nullopt;
    const QTextBlock b = doc->findBlock(index);
    QTextCursor c(const_cast<QTextDocument*>(doc));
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
    const QPointF origin = layout->position() - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRectF frame(origin.x() + line.cursorToX(offset),
                       origin.y() + line.y() + line.ascent() - height + chip->baselineDrop(),
                       chip->bounds().width(), height);
    return ChipHit{index, frame, chip};
}

std::optional<PageTextView::ChipHit> PageTextView::chip(QPointF point) const {
    const QTextDocument* doc = document();
    const int length = doc->characterCount() - 1;
    if (length < 1) return std::nullopt;
    const int mentionKey = PageTextBridge::property(PageKey::mention);
    const int i = cursorForPosition(point.toPoint()).position();
    for (const int at : {i, i - 1}) {
        if (at < 0 || at >= length) continue;
        QTextCursor c(const_cast<QTextDocument*>(doc));
        c.setPosition(at + 1);
        if (!c.charFormat().hasProperty(mentionKey)) continue;
        const std::optional<ChipHit> hit = chipFrame(at);
        if (hit && hit->frame.contains(point)) return hit;
    }
    return std::nullopt;
}

void PageTextView::updateChipHover(QPointF point) {
    const std::optional<ChipHit> hit = chip(point);
    if (hit && libraryNode(*this, hit->chip->nodeID())) {
        hoveredChip = hit->index;
        const QTextCursor s = textCursor();
        const bool selected = s.hasSelection() && hit->index >= s.selectionStart() && hit->index < s.selectionEnd();
        chipHover()->show(hit->index, hit->chip, selected, hit->frame);
        return;
    }
    hideChipHover();
}

void PageTextView::openMentioned(const Node& item, bool beside, PageTextView* from) {
    if (PageChips::openMentioned()) PageChips::openMentioned()(item, beside, from);
}

void PageTextView::showChipMenu(const std::shared_ptr<MentionAttachment>& chip, std::optional<int> index,
                                QPointF windowPoint) {
    QWidget* top = window();
    if (!top || !chip) return;
    if (index && *index >= 0 && *index < document()->characterCount() - 1) {
        setFocus(Qt::MouseFocusReason);
        QTextCursor c(document());
        c.setPosition(*index);
        c.setPosition(*index + 1, QTextCursor::KeepAnchor);
        setTextCursor(c);
    }
    QPointer<PageTextView> self(this);
    std::vector<MenuEntry> entries;
    const std::optional<Node> item = libraryNode(*this, chip->nodeID());
    if (!item) {
        entries.push_back(MenuEntry::label(QStringLiteral("No longer in the workspace")));
    } else {
        const Node node = *item;
        entries.push_back(pageMenuItem(QStringLiteral("Open"), QStringLiteral("arrow.up.right"), [self, node] {
            if (!self) return;
            self->hideChipHover();
            openMentioned(node, false, self);
        }));
        entries.push_back(pageMenuItem(QStringLiteral("Open beside"), QStringLiteral("sidebar.right"), [self, node] {
            if (!self) return;
            self->hideChipHover();
            openMentioned(node, true, self);
        }));
        const QString id = node.id;
        entries.push_back(pageMenuItem(QStringLiteral("Copy link"), QStringLiteral("link"),
                                   [id] { PageChips::copyItemLink(id); }));
    }
    if (index && !isReadOnly()) {
        if (!entries.empty()) entries.push_back(MenuEntry::separator(freshMenuID()));
        const std::weak_ptr<MentionAttachment> weak = chip;
        const int near = *index;
        entries.push_back(pageMenuItem(QStringLiteral("Remove"), QStringLiteral("xmark"), [self, weak, near] {
            const std::shared_ptr<MentionAttachment> held = weak.lock();
            if (self && held) self->removeChip(held.get(), near);
        }));
    }
    MenuCenter::shared().open(QStringLiteral("page-chip"), QRectF(windowPoint.x(), windowPoint.y() + 6.6, 0, 0),
                              MenuPlacement::at, 220, entries);
}

std::optional<int> PageTextView::indexOf(const MentionAttachment* chip, int near) const {
    const QTextDocument* doc = document();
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

void PageTextView::removeChip(const MentionAttachment* chip, int near) {
    const std::optional<int> at = indexOf(chip, near);
    if (!at) return;
    hideChipHover();
    setFocus(Qt::OtherFocusReason);
    if (shouldChangeText()) {
        QTextCursor w(document());
        w.setPosition(*at);
        w.setPosition(*at + 1, QTextCursor::KeepAnchor);
        w.removeSelectedText();
        didChangeText();
    }
    QTextCursor c(document());
    c.setPosition(std::min(*at, document()->characterCount() - 1));
    setTextCursor(c);
    if (onChange) onChange();
}

std::vector<MenuEntry> PageTextView::linkMenuEntries(int index, QPointF point) {
    const int length = document()->characterCount() - 1;
    std::optional<int> found;
    QString href;
    for (const int at : {index, index - 1}) {
        if (at < 0 || at >= length) continue;
        const QString value = linkHref(at);
        const std::optional<QRectF> box = value.isEmpty() ? std::nullopt : characterBox(at);
        if (!box || !box->adjusted(-1, -2, 1, 2).contains(point)) continue;
        found = at;
        href = value;
        break;
    }
    if (!found) return {};
    const auto [start, runLength] = linkRun(*found);
    const int end = start + runLength;
    const std::optional<QUrl> openable = PageChips::openableLinkURL(QUrl(href));
    const bool editable = !isReadOnly();
    QPointer<PageTextView> self(this);
    auto selectLink = [self, start, end] {
        QTextCursor c(self->document());
        c.setPosition(std::min(start, self->document()->characterCount() - 1));
        c.setPosition(std::min(end, self->document()->characterCount() - 1), QTextCursor::KeepAnchor);
        self->setTextCursor(c);
    };
    std::vector<MenuEntry> entries;
    MenuEntry open = pageMenuItem(QStringLiteral("Open link"), QStringLiteral("arrow.up.right.square"), [openable] {
        if (openable) linkOpener()(*openable);
    });
    open.item.hint = platformWords(QStringLiteral("⌘-click"));
    open.item.disabled = !openable;
    entries.push_back(open);
    if (editable)
        entries.push_back(pageMenuItem(QStringLiteral("Edit link"), QStringLiteral("pencil"), [self, href, selectLink] {
            if (!self) return;
            LinkDialog::shared().open(
                href,
                [self, selectLink](const std::optional<QString>& value) {
                    if (!self) return;
                    self->setFocus(Qt::OtherFocusReason);
                    selectLink();
                    self->setLink(value);
                },
                [self] {
                    if (self) self->setFocus(Qt::OtherFocusReason);
                });
        }));
    entries.push_back(pageMenuItem(QStringLiteral("Copy link"), QStringLiteral("link"),
                               [href] { QGuiApplication::clipboard()->setText(href); }));
    if (editable)
        entries.push_back(pageMenuItem(QStringLiteral("Remove link"), QStringLiteral("xmark"), [self, selectLink] {
            if (!self) return;
            selectLink();
            self->setLink(std::nullopt);
        }));
    entries.push_back(MenuEntry::separator(freshMenuID()));
    return entries;
}

std::shared_ptr<MentionAttachment> PageTextView::movingChip(const QObject* source) const {
    if (!source || source != m_chipHover || !m_chipHover->moving()) return nullptr;
    const QString id = m_chipHover->moving()->nodeID();
    const std::optional<Node> item = libraryNode(*this, id);
    if (!item) return nullptr;
    const bool trashed = library ? library->isTrashed(id) : Library::shared().isTrashed(id);
    return trashed ? nullptr : m_chipHover->moving();
}

Qt::DropAction PageTextView::chipDragOperation(const QObject* source, Qt::DropAction proposed) const {
    if (proposed == Qt::IgnoreAction) return Qt::IgnoreAction;
    return movingChip(source) ? Qt::MoveAction : proposed;
}

bool PageTextView::performChipMove(const QMimeData& data, QPointF point, const QObject* source) {
    const std::shared_ptr<MentionAttachment> moving = movingChip(source);
    if (!moving || isReadOnly()) return false;
    const int mentionKey = PageTextBridge::property(PageKey::mention);
    auto count = [&] {
        int n = 0;
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().property(mentionKey).toString() == moving->nodeID())
                    n += it.fragment().length();
        return n;
    };
    if (!canInsertFromMimeData(&data)) return false;
    const int before = count();
    breakUndoCoalescing();
    // One step to undo: the new chip and the old one's removal.
    QTextCursor group(document());
    group.beginEditBlock();
    QTextCursor drop = cursorForPosition(point.toPoint());
    setTextCursor(drop);
    insertFromMimeData(&data);
    // Only a drop that added a chip of the item takes the old one away.
    const std::optional<int> old = count() > before ? indexOf(moving.get(), 0) : std::nullopt;
    if (old) {
        // The selection's cursor follows the removal by itself.
        QTextCursor w(document());
        w.setPosition(*old);
        w.setPosition(*old + 1, QTextCursor::KeepAnchor);
        w.removeSelectedText();
        didChangeText();
        if (onChange) onChange();
    }
    group.endEditBlock();
    breakUndoCoalescing();
    return true;
}

} // namespace corbelia
