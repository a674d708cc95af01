/*
 * Measures chrome widgets in window coordinates and writes a frame to the canvas model only when
 * it differs from the stored one.
 */
#include "chrome/ChromeFrames.h"

#include "chrome/ChromeCanvas.h"

#include <QWidget>
#include <cmath>

namespace corbelia {

double roundTo64ths(double value)
{
    // For example, 10.01 becomes 641 / 64 = 10.015625.
    return std::round(value * 64) / 64;
}

QRectF windowRect(const QWidget* widget)
{
    const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0));
    return QRectF(roundTo64ths(origin.x()), roundTo64ths(origin.y()), roundTo64ths(widget->width()),
                  roundTo64ths(widget->height()));
}

void reportChromeFrame(ChromeCanvas& model, const QString& key, const QWidget* widget)
{
    if (!widget || widget->isHidden()) {
        if (model.chromeFrames().contains(key)) model.removeChromeFrame(key);
        return;
    }
    const QRectF frame = windowRect(widget);
    // value() gives a default rectangle for a missing key, so contains() is what gets a first
    // frame stored when it equals that default.
    if (model.chromeFrames().value(key) != frame || !model.chromeFrames().contains(key))
        model.setChromeFrame(key, frame);
}

} // namespace corbelia
