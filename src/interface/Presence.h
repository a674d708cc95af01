#pragma once

#include "interface/Motion.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>

class QVariantAnimation;
class QWidget;

namespace corbelia {

// Plays a transition on one widget as it comes and goes: a fade together
// with a scale about a unit point of the widget (top left (0, 0)). The
// drawing effect sits on the widget only while it moves, so a shown widget
// paints, types and takes focus as usual. Main thread.
class Presence : public QObject {
    Q_OBJECT
public:
    Presence(QWidget* widget, const Transition& transition, QPointF anchor);
    ~Presence() override;

    // Shows the widget and plays the arrival from its away end.
    void arrive();
    // Plays the departure; `gone` runs once it has ended (at once without
    // animation). An arrival played meanwhile turns it round and `gone`
    // is not called.
    void leave(std::function<void()> gone);

    bool moving() const;
    // What is on screen now.
    double opacity() const { return m_opacity; }
    double scale() const { return m_scale; }

private:
    class Effect;
    void play(const Transition::Side& side, bool arriving);
    void settle();

    QPointer<QWidget> m_widget;
    Transition m_transition;
    QPointF m_anchor;
    QVariantAnimation* m_clock = nullptr;
    double m_opacity = 1;
    double m_scale = 1;
    int m_turn = 0;
};

} // namespace corbelia
