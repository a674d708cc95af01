#include "canvas/DotGrid.h"

#include "platform/Defaults.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace corbelia {

namespace {

const QColor paperColour(247, 247, 247);
int tilesMade = 0;

} // namespace

DotGridLayout DotGridLayout::make(const Camera& camera, QSizeF view)
{
    DotGridLayout g;
    g.pitch = 1.1 * std::max(24 * camera.zoom, 12.0);
    g.tile = std::exp2(std::round(8 * std::log2(g.pitch)) / 8);
    g.scale = g.pitch / g.tile;
    const auto fieldSide = [&](double d) { return std::ceil((g.tile + d / g.scale) / 32) * 32; };
    g.field = QSizeF(fieldSide(view.width()), fieldSide(view.height()));
    const double k = camera.scale();
    const QPointF origin(view.width() / 2 - k * camera.x, view.height() / 2 - k * camera.y);
    const auto shift = [&](double o) { return o - std::floor(o / g.pitch) * g.pitch - g.pitch; };
    g.offset = QPointF(shift(origin.x()), shift(origin.y()));
    return g;
}

QString DotTiles::key(double side, double backingScale)
{
    return QString::number(side, 'g', 17) + QLatin1Char('|') + QString::number(backingScale, 'g', 17);
}

double DotTiles::backingScale()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->devicePixelRatio();
    return 2;
}

int DotTiles::made()
{
    return tilesMade;
}

const DotTiles::Tile& DotTiles::tile(double side, double backingScale)
{
    static QHash<QString, Tile> cache;
    const QString k = key(side, backingScale);
    if (auto it = cache.constFind(k); it != cache.constEnd()) return *it;
    ++tilesMade;
    const int n = std::max(1, static_cast<int>(std::lround(side * backingScale)));
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    Tile tile;
    if (image.isNull()) {
        QImage empty(1, 1, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        tile.pixmap = QPixmap::fromImage(empty);
        tile.pixelsPerPoint = 1;
    } else {
        image.fill(Qt::transparent);
        const double ppp = n / side;
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(ppp, ppp);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 26)); // black at 10 %
            p.drawEllipse(QRectF(side / 2 - 1.21, side / 2 - 1.21, 2.42, 2.42));
        }
        tile.pixmap = QPixmap::fromImage(image);
        tile.pixmap.setDevicePixelRatio(ppp);
        tile.pixelsPerPoint = ppp;
    }
    return *cache.insert(k, tile);
}

void paintPaper(QPainter& painter, const Camera& camera, QSizeF view, bool dots)
{
    painter.fillRect(QRectF(QPointF(0, 0), view), paperColour);
    if (!dots || view.isEmpty()) return;
    const DotGridLayout g = DotGridLayout::make(camera, view);
    const DotTiles::Tile& tile = DotTiles::tile(g.tile, DotTiles::backingScale());
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), view));
    painter.translate(g.offset);
    painter.scale(g.scale, g.scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawTiledPixmap(QRectF(QPointF(0, 0), g.field), tile.pixmap);
    painter.restore();
}

bool showDotsSetting()
{
    return Defaults::shared().boolean(QStringLiteral("showDots"), true);
}

} // namespace corbelia
