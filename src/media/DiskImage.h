#pragma once

#include "media/CardEnv.h"
#include "media/ImageStore.h"

#include <QImage>
#include <QRectF>
#include <QStringList>
#include <QUuid>
#include <memory>

class QPainter;

namespace corbelia {

// A file's picture drawn through the picture store: decoded at the density
// the box needs, cropped for fill around the alignment, shown from the
// store's memory cache when it has it (or a nearby size of it meanwhile),
// else asked for in the background under the painter's own token (the host
// paints again when it arrives). The last picture of the same sources stays
// while a new size is made; another file's never shows.
class DiskImage {
public:
    DiskImage() = default;
    DiskImage(const DiskImage&) = delete;
    DiskImage& operator=(const DiskImage&) = delete;
    ~DiskImage();

    struct Input {
        std::optional<QString> url;
        double pixels = 0;
        bool fill = true;
        Qt::Alignment alignment = Qt::AlignCenter;
        QSizeF box;
        std::optional<ImageStore::Original> original;
        int redrawn = 0;
    };

    // Paints into `rect`; false while there is no picture (draw the placeholder).
    bool paint(QPainter& painter, const QRectF& rect, const Input& input, const CardEnv& env);
    // Draws an image cropped or fitted into `rect` (shared by the faces).
    static void draw(QPainter& painter, const QRectF& rect, const QImage& image, bool fill, Qt::Alignment alignment);

    // The store's request for the input, or none without a file or a size.
    static std::optional<ImageStore::Request> request(const Input& input);

private:
    bool paintInBand(QPainter& painter, const QRectF& rect, const Input& input) const;

    QImage m_image;
    QString m_showing;       // key of the picture held
    QStringList m_drawnFrom; // its sources
    QString m_asked;         // key of the latest request
    const QUuid m_token = QUuid::createUuid();
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corbelia
