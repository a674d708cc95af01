#pragma once

#include "media/CardEnv.h"
#include "media/ImageStore.h"

#include <QImage>
#include <QRectF>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>

class QPainter;

namespace corbelia {

// A file's picture drawn through the picture store: decoded at the density
// the box needs, cropped for fill around the alignment, shown from the
// store's memory cache when it has it (or a nearby size of it meanwhile),
// else asked for in the background under the painter's own token (the host
// paints again when it arrives). The last picture of the same sources stays
// while a new size is made; another file's never shows. A first picture fades
// in over the placeholder; a picture that measures itself asks for a new size
// only once its size has rested, scaling the kept picture meanwhile.
//
// Main thread only, except that bands of one frame may paint it (they change
// nothing and leave what they cannot draw unchanged to the main thread).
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
        // The size to ask for; none: the painted rectangle's own size.
        std::optional<QSizeF> box;
        std::optional<ImageStore::Original> original;
        int redrawn = 0;
        // Drawn while there is no picture, and under a first picture fading in.
        std::function<void(QPainter&, const QRectF&)> placeholder;
    };

    // How long a first picture fades in, and how long a self-measured size
    // must rest before its picture is asked for. Neither follows slow motion.
    static constexpr double fadeSeconds = 0.15;
    static constexpr double restSeconds = 0.15;

    // Paints into `rect`; false while there is no picture (the placeholder,
    // when given, is drawn then).
    bool paint(QPainter& painter, const QRectF& rect, const Input& input, const CardEnv& env);
    // Draws an image cropped or fitted into `rect` (shared by the faces).
    static void draw(QPainter& painter, const QRectF& rect, const QImage& image, bool fill, Qt::Alignment alignment);

    // The store's request for the input, or none without a file or a size;
    // `measured` stands in for a box the input leaves out.
    static std::optional<ImageStore::Request> request(const Input& input, QSizeF measured = {});

private:
    bool paintInBand(QPainter& painter, const QRectF& rect, const Input& input) const;
    // A new request of the same file at another size waits for the size to rest.
    bool holdResize(const Input& input, const std::optional<ImageStore::Request>& wanted, bool kept,
                    const CardEnv& env);
    void drawFading(QPainter& painter, const QRectF& rect, const Input& input, const CardEnv& env);

    QImage m_image;
    QString m_showing;       // key of the picture held
    QStringList m_drawnFrom; // its sources
    QString m_asked;         // key of the latest request
    std::optional<ImageStore::Request> m_lastWanted;
    int m_resizing = 0;      // generation of the delayed request
    bool m_held = false;     // a resize is resting: nothing is asked for
    std::optional<double> m_fadeFrom; // when the first picture arrived
    bool m_framePending = false;
    const QUuid m_token = QUuid::createUuid();
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corbelia
