#pragma once

#include "library/Node.h"

#include <QHash>
#include <QObject>
#include <QRectF>
#include <QString>
#include <optional>

namespace corbelia {

class Library;

// What the shared chrome and the screens shown over the canvas (pages,
// viewers) ask of the window's canvas model, which implements it: its
// library, going to a folder, putting a page away, ending a screen's leaving,
// and the chrome's frames in window coordinates. A QObject, so that those
// who keep it can watch it go. Main thread only.
class ChromeCanvas : public QObject {
public:
    using QObject::QObject;

    virtual Library& library() const = 0;
    // Shows a folder (none: the library's top) and leaves the screens over it.
    virtual void show(const std::optional<QString>& folder) = 0;
    virtual void setOpenPage(const std::optional<Node>& page) = 0;
    // Ends the leaving of the screen that showed `id`.
    virtual void finishLeaving(const QString& id) = 0;
    virtual QHash<QString, QRectF> chromeFrames() const = 0;
    virtual void setChromeFrame(const QString& key, const QRectF& frame) = 0;
    virtual void removeChromeFrame(const QString& key) = 0;
};

} // namespace corbelia
