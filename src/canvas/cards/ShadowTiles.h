#pragma once

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace corbelia {

// Rounded-rectangle shadows drawn as a stretchable nine-slice tile: one
// small blurred bitmap per (radius, blur, opacity) serves cards of every
// size. The cache is filled on first use of a key, on the main thread, and
// never trimmed; a band drawing on another thread only looks tiles up, and
// one not made yet is a miss (the empty placeholder).
class ShadowTiles {
public:
    struct Tile {
        QImage image;   // at a scale of 3 pixels per point; null for the empty placeholder
        double pad = 0; // points between the image's edge and the shadow's outline
        double cap = 0; // points of every edge kept unstretched
    };

    static const Tile& tile(double radius, double blur, double opacity);
    static QString key(double radius, double blur, double opacity);
    static const QHash<QString, Tile>& cache();

    // Draws `tile` over `target` (points), stretching only its middle.
    static void paint(QPainter& painter, const QRectF& target, const Tile& tile);

private:
    // Made, or found, under its text key.
    static const Tile& named(double radius, double blur, double opacity);
};

// A card's drop shadow behind content of `content`: the tile of corner radius
// max(radius + spread, 0), grown by spread + pad on every side and moved
// down by `y`. Cards of one size share one stretched picture; in a band a
// picture not made yet is a miss and nothing is drawn.
struct BoxShadow {
    double radius = 0, y = 0, blur = 0, spread = 0, opacity = 0;
    // The content is opaque: the shadow under it is not drawn.
    bool opaqueContent = true;
    // The rectangle the tile image covers.
    QRectF imageRect(const QRectF& content) const;
    void paint(QPainter& painter, const QRectF& content) const;
};

// The shadows of small folders and sheets peeking out of a folder, one image
// per peek size (pad 2), drawn at a scale of 8. Made as the tiles are.
class PeekShadows {
public:
    struct Shadow {
        QImage image;
        double pad = 2;
    };
    static const Shadow& shadow(double width, double height);
    static QString key(double width, double height);
};

} // namespace corbelia
