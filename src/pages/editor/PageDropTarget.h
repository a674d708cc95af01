#pragma once

#include "pages/document/DropPayload.h"
#include "pages/editor/PageDrop.h"

#include <QJsonArray>
#include <QPointF>
#include <QPointer>
#include <QVariantAnimation>

class QDragMoveEvent;
class QDropEvent;

namespace corbelia {

class PageTextView;

// Files and pictures dropped or pasted into one page text view: pictures
// become image blocks kept in the page, files are added to the library
// beside the page and shown as embeds. Where a drop lands, the line that
// shows it, what the page refuses and the insertion as one step to undo.
// Owned by the view; main thread only.
class PageDropTarget {
public:
    explicit PageDropTarget(PageTextView& view)
        : m_view(view) {}

    // Where blocks dropped at a viewport point, or at the caret, land; and
    // a spot taken before the text changed, moved to a paragraph start.
    DropSpot dropSpot(QPointF point) const;
    DropSpot dropSpotAtCaret() const;
    DropSpot reanchoredSpot(const DropSpot& spot) const;
    // What of a payload the page takes: files only with a library and a
    // page to put them beside, pictures only where they can be kept.
    DropPayload acceptedDrop(const DropPayload& payload) const;
    // Shows where a drag would land; false (and hidden) when refused.
    bool showDropLine(const DropPayload& payload, QPointF point);
    void hideDropLine();
    PageDropLine* dropLine();
    void dropItems(const DropPayload& payload, const DropSpot& spot);
    // Inserts block nodes at a spot as one step to undo, then shows them.
    bool insertBlocks(const QJsonArray& nodes, const DropSpot& spot);

    // A drag over the text, and its drop: false when it carries no files
    // or pictures for the page, so the text's own handling applies.
    bool dragMoved(QDragMoveEvent& event);
    bool dropped(QDropEvent& event);

private:
    bool isBlankParagraph(int start, int length) const;
    void revealInserted(int location, int length);

    PageTextView& m_view;
    PageDropLine* m_dropLine = nullptr;
    // The scroll that shows the last insertion, stopped by the next one.
    QPointer<QVariantAnimation> m_reveal;
};

} // namespace corbelia
