#pragma once

#include "canvas/FanSpread.h"
#include "library/Node.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace corbelia {

class AnimationPump;
class CanvasModel;
struct CardSlot;

// An open fan spread over the whole canvas: the tint, the fold-back pill
// and one card per member laid out by FanSpread, flying out of the fan card
// and back. It reads the model's spread state and asks the model to fold,
// open a card's item or take a card out. Cards are painted, not widgets:
// the view keeps only the gesture in progress and the animation clocks.
class FanSpreadView : public QWidget {
    Q_OBJECT
public:
    explicit FanSpreadView(CanvasModel& model, QWidget* parent);
    ~FanSpreadView() override;

    // Where one member is drawn now, in the view's points.
    struct Placed {
        Node node;
        int index = 0;
        QSizeF size;      // canvas units
        QPointF centre;
        double scale = 1; // view points per canvas unit
        double tilt = 0;  // degrees
        double opacity = 1;
        bool focused = false;
        int z = 0;
    };
    // The members in drawing order (back to front), for this moment.
    QList<Placed> placed() const;
    FanSpread::Layout layout() const;
    QRectF pillRect() const;
    QString pillTitle() const;
    // Every animation of the spread has come to rest.
    bool settled() const;
    // The card under a point, front first.
    std::optional<Placed> cardAt(QPointF point) const;
    // Follows the model: shown while a fan is spread.
    void sync();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double visibleProgress() const;
    double cardProgress(int index, int count) const;
    bool orphaned() const;
    void paintPill(QPainter& painter, double visible);
    void reportFrames(const QList<Placed>& cards);
    void endCardPress(QPointF at, Qt::KeyboardModifiers modifiers);

    CanvasModel& m_model;
    AnimationPump* m_pump = nullptr;
    bool m_wasShown = false;
    QElapsedTimer m_changed; // since the spread last opened or folded
    // The press in progress: on a card (its id), or on the backdrop.
    struct Press {
        std::optional<QString> card;
        QPointF start;
        QSizeF drag;
        bool dragging = false;
    };
    std::optional<Press> m_press;
    // A card dropped far enough away shrinks there before it leaves the fan.
    std::optional<std::pair<QString, QPointF>> m_landing;
    QElapsedTimer m_landingClock;
};

} // namespace corbelia
