#pragma once

#include "interface/Animated.h"
#include "interface/ToastView.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace corbelia {

class AnimationPump;

// How the stack of toast cards is laid out: collapsed, the newest in front
// and older ones peeking out 15.4 above it; expanded, standing on top of
// each other 15.4 apart, newest at the bottom. Cards not yet arrived sit at
// the bottom where the newest card goes.
namespace ToastStack {
struct Card {
    QSizeF size;
    bool arrived = true;
};
QSizeF size(const std::vector<Card>& cards, bool expanded, double gap);
// Top-left corners in bounds, one per card.
std::vector<QPointF> place(const std::vector<Card>& cards, bool expanded, double gap, const QRectF& bounds);
} // namespace ToastStack

// What the toast layer reads of the canvas: its chrome frames ("dock",
// "zoom") and whether a page, website, the trash or the viewer covers it.
struct ToastCanvasChrome {
    QHash<QString, QRectF> frames;
    bool covered = false;
};

// The window overlay that shows the toasts of Toasts::shared() at the
// bottom left: entrance and exit, the stack spreading while the pointer
// rests on it (the timers pause), lifted above the canvas's dock.
// The layer itself lets the pointer through (its rectangle holds the cards'
// shadows); a sibling shaped to the stack takes the pointer for the cards.
class ToastLayer : public QWidget {
    Q_OBJECT
public:
    explicit ToastLayer(QWidget* window);
    ~ToastLayer() override;

    // Puts the cards' pointer area right above the layer; whoever orders
    // the window's layers calls it after raising this one.
    void raiseCards();

    // The canvas registers how to read its chrome and where to report the
    // stack's frame (entry "toasts"; an empty frame while no toast shows),
    // and says when what it reports has changed, so that the stack follows
    // its dock.
    static void setCanvas(std::function<std::optional<ToastCanvasChrome>()> chrome,
                          std::function<void(const QRectF&)> report);
    static void canvasChanged();
    static double bottomInset(const std::optional<ToastCanvasChrome>& chrome, double windowHeight);

    // Each card's drawn frame in the window (tests).
    QRectF cardFrame(const QString& id) const;
    double contentOpacity(const QString& id) const;
    bool animating() const;
    // The toast's action as drawn now, in the window, where a click presses
    // it, and its middle; none while that toast shows no action.
    std::optional<QRectF> actionFrame(const QString& id) const;
    std::optional<QPointF> actionCentre(const QString& id) const;
    // Runs the toast's action, as a click on it does, and dismisses it.
    void runAction(const QString& id);

    static constexpr double gap = 15.4;
    static constexpr double margin = 22;

    // What a toast says to assistive technologies: its title, and after a
    // full stop its description.
    static QString spokenText(const Toasts::Toast& toast);
    // The last announcement no toast carried, which the layer's own alert
    // element says, and that element's key; empty once it is spoken.
    const QString& spoken() const { return m_spoken; }
    const QString& spokenKey() const { return m_spokenKey; }
    // How long that alert stays in the tree for readers to speak it.
    static constexpr int spokenStay = 5000; // ms

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class CardArea;
    void pointerMoved(QPointF p);
    void pointerLeft();
    bool pressed(QPointF p);
    void released(QPointF p);
    void shapeCards();
    struct CardState {
        Animated top{0}, offset{0}, opacity{0}, scale{1}, content{1};
        QSizeF size;
        int order = 0;
        // The card's text laid out, made again whenever the toasts change.
        std::optional<ToastView> view;
    };
    struct Ghost {
        Toasts::Toast toast;
        QRectF frame;
        Animated opacity{1}, offset{0};
        double scale = 1;
    };
    // Each toast is an alert element named by what it says, holding its
    // action's button: a new toast's announcement shows and raises its
    // alert, a changed one its change of name; an announcement no toast
    // carries shows an alert of the layer's own, which hides a while later
    // or as the next one comes.
    void installAccessibility();
    void speak(const QString& text);
    void unspeak();
    void relayout(const Animation& animation);
    // Follows the canvas's dock: a new bottom inset glides there, the cards
    // keep their own motion.
    void liftForCanvas();
    void place();
    const Toasts::Toast* actionTarget(QPointF p, QRectF* actionRect) const;
    QRectF drawnFrame(const QString& id, const CardState& s) const;

    QPointer<QWidget> m_window;
    QHash<QString, CardState> m_cards;
    std::vector<Ghost> m_ghosts;
    QRectF m_stack;  // in window coordinates
    Animated m_inset{0};
    AnimationPump* m_pump;
    QPointer<CardArea> m_area;
    QString m_pressed;
    bool m_hoverAction = false;
    QString m_spoken;
    QString m_spokenKey;
    int m_spokenCount = 0;
    QTimer m_spokenStay;
    QSet<QString> m_heard;  // toasts whose alert has been raised
};

} // namespace corbelia
