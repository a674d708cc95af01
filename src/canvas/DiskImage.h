#pragma once

#include "canvas/CardEnv.h"
#include "library/ImageStore.h"

#include <QImage>
#include <QRectF>
#include <memory>

class QPainter;

namespace corbelia {

// A file's picture drawn through the picture store: decoded at the density
// the box needs, cropped for fill around the alignment, shown from the
// store's memory cache when it has it, else asked for in the background
// (the host paints again when it arrives). Keeps nothing but the last answer.
class DiskImage {
public:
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

private:
    QString m_key;
    QImage m_image;
    bool m_asked = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corbelia
