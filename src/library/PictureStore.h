#pragma once

#include "library/Provided.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <optional>

namespace corbelia {

// The picture cache and thumbnail drawer, which the viewers provide. Without
// a provider nothing is cached, measured or drawn, and nothing is forgotten.
class PictureStore {
public:
    virtual ~PictureStore() = default;
    // Drops what the cache holds for a file (its pictures and facts); main thread.
    virtual void forget(const QString& filePath) = 0;
    // Whether the cached facts of a file say its content is still in the
    // cloud; main thread.
    virtual bool inCloud(const QString& filePath) = 0;
    // Drops cached pixel sizes and reads the cached file facts again; main thread.
    virtual void refreshFacts() = 0;
    // A picture's width and height in pixels, or none when it cannot be
    // measured or is only in the cloud; any thread.
    virtual std::optional<QSizeF> pixelSize(const QString& filePath) = 0;
    // Writes a thumbnail of `source` into `thumb` now, on the calling worker
    // thread; false when none can be drawn.
    virtual bool drawThumbnail(const QString& source, const QString& thumb) = 0;
    // Forgets a thumbnail and the marker beside it; main thread.
    virtual void forgetThumbnail(const QString& thumb) = 0;
    // The marker beside a thumbnail that says none can be made; any thread.
    virtual QString noneMarker(const QString& thumb) = 0;

    static PictureStore* current() { return Provided<PictureStore>::get(); }

    // A picture's pixel size through the store; none when no store is registered.
    static std::optional<QSizeF> pixelSizeOf(const QString& filePath)
    {
        PictureStore* store = current();
        return store ? store->pixelSize(filePath) : std::nullopt;
    }
    // A thumbnail's marker through the store; empty when no store is registered.
    static QString noneMarkerOf(const QString& thumb)
    {
        PictureStore* store = current();
        return store ? store->noneMarker(thumb) : QString();
    }
};

// The drawer of document thumbnails (Office files, PDFs), which lives above
// the viewers and is provided by the application. Without a provider no
// document gets a thumbnail of its own.
class DocumentThumbnails {
public:
    virtual ~DocumentThumbnails() = default;
    // A document's thumbnail picture; none for a file of a kind it does not
    // draw, which may then be drawn another way. For a file of its kinds the
    // answer is final: a null picture says it has no thumbnail, and the file
    // is not read in the process for one (the drawer reads such files apart
    // from it, since one of them may end its reader). Any thread.
    virtual std::optional<QImage> thumbnail(const QString& filePath) = 0;

    static DocumentThumbnails* current() { return Provided<DocumentThumbnails>::get(); }
};

} // namespace corbelia
