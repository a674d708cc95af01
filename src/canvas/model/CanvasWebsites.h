#pragma once

#include "library/Provided.h"

#include <QString>

class QRectF;

namespace corbelia {

class CanvasModel;

// The website captures and the add-website field, which the websites
// provide: retaking a link's picture, whether its picture is still to come
// (queued or being taken) and whether it is being taken now, and the field
// opened at `anchor`, a rectangle in window coordinates. Without a provider
// no picture is pending and nothing opens. Main thread.
class CanvasWebsites {
public:
    virtual ~CanvasWebsites() = default;
    virtual void retakePicture(const QString& id, const QString& url) = 0;
    virtual bool pending(const QString& id) = 0;
    virtual bool capturing(const QString& id) = 0;
    virtual void openField(CanvasModel& model, const QRectF& anchor) = 0;

    static CanvasWebsites* current() { return Provided<CanvasWebsites>::get(); }
};

// Cuts and caches the tiles of a website's captured picture ahead of need, so
// that the website opens quickly; the websites provide it. Main thread.
class CanvasShotTiles {
public:
    virtual ~CanvasShotTiles() = default;
    virtual void prepare(const QString& pictureFile) = 0;

    static CanvasShotTiles* current() { return Provided<CanvasShotTiles>::get(); }
};

} // namespace corbelia
