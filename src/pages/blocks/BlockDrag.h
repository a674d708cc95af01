#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <vector>

class QWidget;

namespace corbelia {

class BlockGutter;
class DisplayTicker;

// One drag of a block by the gutter's grip: a translucent picture of the
// block follows the pointer, the block in its place is veiled, a blue line
// shows where it will land among its siblings, the page scrolls by itself
// near the top and bottom of what is visible, Escape cancels and the drop
// moves the block with one replacement of the text. Reused for every drag
// of its grip. Main thread only.
class BlockDrag : public QObject {
    Q_OBJECT
public:
    explicit BlockDrag(BlockGutter& gutter);
    ~BlockDrag() override;

    bool active() const { return m_active; }
    int from() const { return m_from; }
    int target() const { return m_target; }
    const std::vector<int>& group() const { return m_group; }
    QWidget* dropLine() const { return m_line; }
    QWidget* picture() const { return m_copy; }

    // The grip's press at a y of the page viewport.
    void pressed(double y);
    // A pointer move while pressed; true once it counts as a drag.
    bool moved(double y);
    void end(bool drop);
    // The page's step for one frame of auto-scroll while the pointer is at
    // y within the visible band [top, bottom]: negative upwards.
    static double scrollStep(double y, double top, double bottom, double seconds);
    static constexpr double threshold = 4.0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void begin(int item);
    void update();
    void autoscroll(double seconds);

    BlockGutter& m_gutter;
    bool m_active = false;
    int m_from = 0;
    int m_target = 0;
    std::vector<int> m_group;
    double m_startY = 0;
    double m_lastY = 0;
    std::vector<std::pair<double, double>> m_slots;
    QPointer<QWidget> m_copy;
    QPointer<QWidget> m_fade;
    QPointer<QWidget> m_line;
    std::vector<QPoint> m_handleOrigins;
    QPoint m_copyOrigin;
    DisplayTicker* m_ticker = nullptr;
    bool m_keysWatched = false;
};

} // namespace corbelia
