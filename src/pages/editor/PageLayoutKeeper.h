#pragma once

#include "pages/document/PageStyle.h"

#include <QTimer>
#include <optional>

class QResizeEvent;

namespace corbelia {

class PageTextView;

// Layout and scrolling of one page text view that keep the reader's place:
// scrolling a range into view, the line at the top held while the text
// re-wraps or restyles, and a new look applied to the visible part at once
// and to the rest in slices. Owned by the view; main thread only.
class PageLayoutKeeper {
public:
    // The text position at the top of the visible area and its distance
    // below the visible top.
    struct ScrollAnchor {
        int index = 0;
        double offset = 0;
    };

    explicit PageLayoutKeeper(PageTextView& view);

    // Scrolls [location, location + length) into view with `margin` to
    // spare; false when there is no text to scroll to.
    bool scrollToShow(int location, int length, double margin);
    // Keeps the caret in view through the next growth of the view (a
    // paste or a jump the scroll bar could not follow yet).
    void revealCaretAwhile();
    std::optional<ScrollAnchor> scrollAnchor() const;
    void restore(const ScrollAnchor& anchor, bool wholeLayout);
    const std::optional<ScrollAnchor>& pendingAnchor() const { return m_pendingAnchor; }
    // Restores the anchor a step is holding while the view has not been
    // scrolled meanwhile; `clear` drops it once no look work needs it.
    void restorePendingAnchor(bool clear, bool wholeLayout);

    // Restyles for a new look, keeping the line at the top in place.
    void applyLook(const PageStyle::Look& look);

    // Around the view's own resize handling.
    void beforeResize(const QResizeEvent& event);
    void afterResize(const QResizeEvent& event);
    // While a pane divider is dragged the text re-wraps only when the width
    // moved 35.2 points or more since it last did; at the end, exactly.
    static constexpr double widthStep = 35.2;
    bool stepping() const { return m_stepping; }

private:
    void continueLookWork();
    void restyleTables(const PageStyle::Look& look);
    void lookDone();
    // During a drag: true when the text keeps the width it has.
    bool stepWidth(double usable);
    void endWidthStepping();

    PageTextView& m_view;
    std::optional<ScrollAnchor> m_pendingAnchor;
    double m_pendingTop = 0;
    double m_revealCaretUntil = 0;
    // Restyling the rest of the page after a look change, in slices.
    QTimer m_lookWork;
    int m_lookBelow = 0;
    int m_lookAbove = 0;
    qint64 m_lookGeneration = 0;
    bool m_stepping = false;
    // Looks for the end of the divider drag while stepping.
    QTimer m_resizeWatch;
};

} // namespace corbelia
