#pragma once

#include "library/Node.h"

#include <QPointF>
#include <QRectF>
#include <Qt>
#include <memory>
#include <optional>

class QMimeData;
class QObject;

namespace corbelia {

class MentionAttachment;
class MentionHover;
class PageTextView;

// The mention chips of one page text view: where each is drawn, the one
// overlay over the chip under the pointer, opening, the chip menu, removing
// and moving a chip within its page. Owned by the view; main thread only.
class PageChipControl {
public:
    struct Hit {
        int index = 0;
        QRectF frame; // in the viewport
        std::shared_ptr<MentionAttachment> chip;
    };

    explicit PageChipControl(PageTextView& view) : m_view(view) {}

    // The overlay, made at the first hover.
    MentionHover* hover();
    bool hoverUnderMouse() const;
    // The text position of the chip the overlay is over.
    std::optional<int> hovered;
    void hideHover();
    void updateHover(QPointF point);
    // The chip under a viewport point, and the rectangle of the chip at a
    // text position.
    std::optional<Hit> at(QPointF point) const;
    std::optional<Hit> frame(int index) const;
    // The chip in a table cell under a viewport point; its `index` is -1.
    std::optional<Hit> tableChip(QPointF point) const;
    // Opens an item a chip or block names, through the window's opener.
    static void open(const Node& item, bool beside, PageTextView* from);
    // The "page-chip" menu; `index` is none for a chip the text cannot
    // remove (in a table cell).
    void showMenu(const std::shared_ptr<MentionAttachment>& chip, std::optional<int> index, QPointF windowPoint);
    void remove(const MentionAttachment* chip, int near);
    // The position of a chip in the text, looked for at `near` first.
    std::optional<int> indexOf(const MentionAttachment* chip, int near) const;
    // The chip of this page a drag from `source` is moving, while its item
    // is still in the workspace.
    std::shared_ptr<MentionAttachment> moving(const QObject* source) const;
    Qt::DropAction dragOperation(const QObject* source, Qt::DropAction proposed) const;
    // Drops a dragged chip of this page at a point: the new chip is added and
    // the old one removed, as one step to undo. False when nothing moved.
    bool performMove(const QMimeData& data, QPointF point, const QObject* source);

private:
    PageTextView& m_view;
    MentionHover* m_hover = nullptr;
};

} // namespace corbelia
