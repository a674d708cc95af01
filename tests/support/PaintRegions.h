#pragma once

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

namespace corbelia::test {

// Gathers the regions a widget is asked to paint, and how many times, as
// the window system sees it: what a change really drew again.
class PaintRegions : public QObject {
public:
    explicit PaintRegions(QWidget* widget)
    {
        widget->installEventFilter(this);
    }
    QRegion region;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            region += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

} // namespace corbelia::test
