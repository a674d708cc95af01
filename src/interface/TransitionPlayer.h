#pragma once

#include "interface/Motion.h"

#include <QPointF>

class QWidget;

namespace corbelia {

// Plays a widget's arrival or departure as a transition describes it (a
// fade, and a scale about an anchor), by a picture of the widget laid over
// its place: Qt widgets cannot be drawn scaled. An arriving widget is live
// at once (it takes keys and clicks) and shows once the picture is done; a
// leaving one is hidden at once. Main thread only.
namespace TransitionPlayer {

// `anchor` is the point the scale holds still, in fractions of the widget's
// size ((1, 0) is its top trailing corner).
void insert(QWidget* widget, const Transition& transition, QPointF anchor);
void remove(QWidget* widget, const Transition& transition, QPointF anchor);
// The picture standing in for the widget while a transition runs.
QWidget* standIn(const QWidget* widget);

} // namespace TransitionPlayer

} // namespace corbelia
