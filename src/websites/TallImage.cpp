/*
 * Paints a tall picture from strips, each stretched into a slot between two computed edges. The
 * same edge calculation gives the widget's drawn height, so layout and painting agree at a given
 * width and scale. Strips come with the constructor or are requested when the widget is first
 * shown without them; their arrival replaces the preview through a repaint.
 */
#include "websites/TallImage.h"

#include "websites/ShotTiles.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

namespace corbelia {

namespace {
constexpr double radius = 11;
}

TallImage::TallImage(const QString& file, QSizeF pixels, std::optional<QImage> preview, QList<QImage> tiles,
                     QWidget* parent)
    : QWidget(parent)
    , m_file(file)
    , m_pixels(pixels)
    , m_preview(std::move(preview))
    , m_tiles(std::move(tiles))
{
    setObjectName(QStringLiteral("TallImage"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

std::vector<double> TallImage::offsets(double width, QSizeF pixels, double scale)
{
    const double s = std::max(scale, 1.0);
    const int n = std::max(int(std::ceil(pixels.height() / ShotTiles::tileRows)), 1);
    const double k = width / std::max(pixels.width(), 1.0);
    std::vector<double> edges;
    edges.reserve(size_t(n) + 1);
    // Rounding happens in device pixels, then is divided back, so neighbouring slots share an
    // exact edge. The last edge stops at the picture's end: 1200 by 5000 pixels at width 600 and
    // scale 2 gives 0, 1024, 2048, 2500.
    for (int i = 0; i <= n; ++i)
        edges.push_back(std::round(s * k * std::min(double(ShotTiles::tileRows) * i, pixels.height())) / s);
    return edges;
}

double TallImage::heightFor(double width) const
{
    return offsets(width, m_pixels, devicePixelRatioF()).back();
}

bool TallImage::showsPreview() const
{
    const double aspect = m_pixels.width() < 1 ? m_pixels.height() : m_pixels.height() / m_pixels.width();
    return m_tiles.isEmpty() && m_preview && aspect >= 0.625;
}

void TallImage::showEvent(QShowEvent*)
{
    if (!m_tiles.isEmpty() || m_asked) return;
    // Set before asking, so later shows don't ask again, even if the cut gave no tiles.
    m_asked = true;
    // Uncached tiles arrive on a later event-loop turn, when this widget may already be destroyed.
    QPointer<TallImage> self(this);
    ShotTiles::shared().tiles(m_file, [self](const ShotTiles::Tiles& tiles) {
        if (!self) return;
        self->m_tiles = tiles;
        self->update();
    });
}

void TallImage::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double w = width();
    const std::vector<double> edges = offsets(w, m_pixels, devicePixelRatioF());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, w, edges.back()), radius, radius);
    p.save();
    p.setClipPath(shape);
    const QRectF shown = QRectF(event->rect());
    for (size_t i = 0; i + 1 < edges.size() && i < size_t(m_tiles.size()); ++i) {
        const QRectF slot(0, edges[i], w, edges[i + 1] - edges[i]);
        if (slot.intersects(shown)) p.drawImage(slot, m_tiles[int(i)]);
    }
    if (showsPreview()) {
        const QRectF frame(0, 0, w, w * 150 / 240);
        p.drawImage(frame, *m_preview);
    }
    p.restore();
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.1f), 1));
    // The half-pixel inset keeps the one-wide pen inside the widget's edges.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, edges.back() - 1), radius - 0.5, radius - 0.5);
}

} // namespace corbelia
