#pragma once

#include <QPointF>
#include <QRectF>
#include <optional>
#include <utility>

class QMouseEvent;

namespace corbelia {

class PageTextView;

// Clicks in one page text view: a chip opens its item, a to-do's check box
// ticks with its pop, a click below the text puts the caret on a plain
// last line, and the nearest character to a point even between
// paragraphs. Owned by the view; main thread only.
class PageClicks {
public:
    explicit PageClicks(PageTextView& view)
        : m_view(view) {}

    // The check box of a to-do under a viewport point: the paragraph
    // (location, length) and the box.
    std::optional<std::pair<std::pair<int, int>, QRectF>> checkBox(QPointF point) const;
    // A press the page handles itself; false for the text system's own.
    bool press(QMouseEvent& event);
    bool clickBelowText(QPointF point);
    int nearestCharacterIndex(QPointF point) const;

private:
    void endPop(int start);

    PageTextView& m_view;
};

} // namespace corbelia
