/*
 * Keeps a registry of live markers, each sized to its parent area, from which `frames` collects
 * the visible ones of one window.
 */
#include "interface/FieldAreaMarker.h"

#include "interface/WindowServices.h"

#include <QEvent>
#include <QSet>

namespace corbelia {

namespace {
QSet<FieldAreaMarker*>& markers()
{
    static QSet<FieldAreaMarker*> all;
    return all;
}
} // namespace

FieldAreaMarker::FieldAreaMarker(QWidget* area)
    : QWidget(area)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    if (area) {
        setGeometry(area->rect());
        area->installEventFilter(this);
    }
    // Put at the bottom of the stack so that it does not cover its siblings.
    lower();
    show();
    markers().insert(this);
}

FieldAreaMarker::~FieldAreaMarker()
{
    markers().remove(this);
}

bool FieldAreaMarker::eventFilter(QObject* watched, QEvent* event)
{
    // The marker is in no layout, so it follows the area's size through this filter.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

std::vector<QRectF> FieldAreaMarker::frames(const QWidget* window)
{
    std::vector<QRectF> result;
    if (!window) return result;
    // The set has no fixed order, so neither do the returned frames.
    for (FieldAreaMarker* marker : markers())
        if (marker->window() == window && marker->isVisibleTo(window))
            result.push_back(WindowServices::windowFrame(marker));
    return result;
}

} // namespace corbelia
