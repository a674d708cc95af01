#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace corbelia {

class MentionAttachment;
class PageTextView;

// The one overlay a page text view lays exactly over the mention chip under
// the pointer: it draws that chip hovered, shows the pointing hand and turns
// presses on the chip into actions. A click opens the chip's item (beside
// the page; in the main view with Ctrl), a drag of 4 points or more carries
// the item's link (a chip of the page's own text moves when dropped back
// into it), a right-click opens the chip's menu. Assistive technologies see
// it as a link. It lives on the page view's viewport and holds the page
// weakly. Main thread only.
class MentionHover : public QWidget {
    Q_OBJECT
public:
    explicit MentionHover(PageTextView* page);

    // Lays the overlay over a chip: `index` is its text position (−1 for a
    // chip in a table cell), `frame` its rectangle in the viewport.
    void show(int index, std::shared_ptr<MentionAttachment> chip, bool selected, const QRectF& frame);
    void hide();

    std::optional<int> index() const { return m_index; }
    const std::shared_ptr<MentionAttachment>& chip() const { return m_chip; }
    bool selected() const { return m_selected; }
    bool dragged() const { return m_dragged; }
    // The chip being dragged within its own page (never a table chip).
    const std::shared_ptr<MentionAttachment>& moving() const { return m_moving; }

    // The straight-line distance a press must travel before it drags.
    static constexpr double dragDistance = 4;
    // Runs a drag of `data` from `source`, answering how it ended; tests
    // put their own (a real drag runs its own event loop).
    static std::function<Qt::DropAction(QWidget* source, QMimeData* data)>& dragRunner();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startDrag();
    void showMenu(QPointF windowPoint);
    bool accessiblePress();

    std::optional<int> m_index;
    std::shared_ptr<MentionAttachment> m_chip;
    bool m_selected = false;
    std::optional<QPointF> m_downAt; // window coordinates
    bool m_dragged = false;
    QPointer<PageTextView> m_page;
    std::shared_ptr<MentionAttachment> m_moving;
};

} // namespace corbelia
