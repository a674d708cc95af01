#pragma once

#include "canvas/cards/FanSpread.h"
#include "canvas/cards/SpreadCard.h"
#include "library/Node.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
#include <optional>

namespace corbelia {

class AnimationPump;
class CanvasModel;
struct CardSlot;

// An open fan spread over the whole canvas: the tint, the fold-back pill
// and one SpreadCard per member laid out by FanSpread. It reads the model's
// spread state, hands each card its place and its gestures, and turns the
// cards' answers into the model's requests (fold, open a card's item, take
// a card out). Cards are painted, not widgets.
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
        double faceZoom = 1;
        double ring = 0;    // the focus ring's width in card points; 0: none
        double caption = 0; // the picture caption's opacity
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
    // The card of a member, while the spread holds it.
    const SpreadCard* card(const QString& memberID) const;
    // Where the caption of a placed card stands (for pictures in focus).
    SpreadCard::Caption captionOf(const Placed& placed) const;
    // Follows the model: shown while a fan is spread.
    void sync();
    CanvasModel& model() const { return m_model; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double visibleProgress() const;
    bool orphaned() const;
    // Gives every member its card and place; new cards fly out.
    void dealCards();
    // The canvas behind, blurred, fading in and out with the spread.
    void paintVeil(QPainter& painter, double visible);
    void paintPill(QPainter& painter, double visible);
    void paintCaption(QPainter& painter, const Placed& p);
    void reportFrames(const QList<Placed>& cards);
    void endCardPress(QPointF at, Qt::KeyboardModifiers modifiers);

    void placeFoldBack();

    CanvasModel& m_model;
    AnimationPump* m_pump = nullptr;
    QAbstractButton* m_foldBack = nullptr;
    bool m_wasShown = false;
    QElapsedTimer m_changed; // since the spread last opened or folded
    QHash<QString, SpreadCard> m_cards; // by member id
    // The press in progress: on a card (its id), or on the backdrop.
    struct Press {
        std::optional<QString> card;
        QPointF start;
    };
    std::optional<Press> m_press;
    // A card dropped far enough away shrinks there before it leaves the fan.
    bool m_landing = false;
    // The blurred picture of the canvas, taken again only when what the
    // canvas shows has moved or changed (not on every frame of the spread).
    QImage m_veil;
    bool m_veilStale = true;
};

} // namespace corbelia
