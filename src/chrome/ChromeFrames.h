#pragma once

#include <QRectF>
#include <QString>

class QWidget;

namespace corbelia {

class ChromeCanvas;

// A widget's frame in its window's coordinates, each side rounded to 1/64
// point so that sub-pixel movement writes nothing.
QRectF windowRect(const QWidget* widget);
double roundTo64ths(double value);
// Stores (or, for a hidden widget, removes) a chrome piece's frame under its key.
void reportChromeFrame(ChromeCanvas& model, const QString& key, const QWidget* widget);

} // namespace corbelia
