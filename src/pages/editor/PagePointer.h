#pragma once

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <Qt>
#include <functional>
#include <optional>
#include <utility>

class QEvent;
class QUrl;

namespace corbelia {

class PageTextView;

// The pointer over one page text view: the cursor it shows (the pointing
// hand over links and check boxes), the chip hover, the links under it, and
// the hover controls that follow it, also when the text scrolls under a
// still pointer. Owned by the view; main thread only.
class PagePointer {
public:
    explicit PagePointer(PageTextView& view)
        : m_view(view) {}

    // Only http, https, mailto and tel open, through the opener (tests put
    // their own). True when the link was handed on.
    static bool openLink(const QString& link);
    static std::function<void(const QUrl&)>& linkOpener();
    // The link under a viewport point: its address and range (location, length).
    std::optional<std::pair<QString, std::pair<int, int>>> link(QPointF point) const;
    // One character's box in the viewport; none off the layout.
    std::optional<QRectF> characterBox(int index) const;
    // The link address a character carries, and the run of characters around it that carry it.
    QString linkHref(int index) const;
    std::pair<int, int> linkRun(int index) const;

    // Where the pointer is in the window while it is over the text.
    std::optional<QPoint> inWindow;
    void moved(QPointF point);
    // The viewport entered or left (Enter and Leave events).
    void crossed(const QEvent& event);
    void applyCursor(QPointF point);
    void clearCursor();
    void followAfterScroll();
    void reevaluate();

private:
    PageTextView& m_view;
    bool m_followQueued = false;
    std::optional<Qt::CursorShape> m_cursor; // the cursor this view set last
};

} // namespace corbelia
