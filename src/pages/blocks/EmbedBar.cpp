/*
 * Paints the band that makes a card's body fade out under its title: first the blurred backdrop,
 * masked so that it thins out towards the bottom, then a gradient of the ground colour over it.
 * The widget has a fixed height and lets mouse events through to what lies below.
 */
#include "pages/blocks/EmbedBar.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace corbelia {

EmbedVeil::EmbedVeil(QColor ground, double height, QWidget* parent)
    : QWidget(parent)
    , m_ground(std::move(ground)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(int(std::ceil(height)));
}

void EmbedVeil::paintEvent(QPaintEvent*) {
    // The veil is not part of the backdrop it blurs.
    if (BackdropBlur::capturing()) return;
    QPainter p(this);
    // What lies behind blurs out of sight under the title: the blurred
    // backdrop, fading out over the band's last 30 %.
    const BackdropBlur::Capture backdrop = m_blur.capture(this, QRectF(rect()));
    if (!backdrop.image.isNull()) {
        // The mask needs a layer of its own: DestinationIn scales the alpha of all that is already
        // painted on its target, which on the widget would include what lies behind the veil.
        QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(devicePixelRatioF());
        layer.fill(Qt::transparent);
        {
            QPainter l(&layer);
            l.drawImage(backdrop.frame, backdrop.image);
            QLinearGradient mask(0, 0, 0, height());
            mask.setColorAt(0, Qt::black);
            mask.setColorAt(0.7, Qt::black);
            mask.setColorAt(1, Qt::transparent);
            l.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            l.fillRect(rect(), mask);
        }
        p.drawImage(QPointF(0, 0), layer);
    }
    QLinearGradient g(0, 0, 0, height());
    const auto at = [this](double opacity) {
        QColor c = m_ground;
        // Scales the ground's own alpha: a ground at 0.5 comes out at 0.3 for the 0.6 stop.
        c.setAlphaF(float(c.alphaF() * opacity));
        return c;
    };
    g.setColorAt(0, at(1));
    g.setColorAt(0.45, at(1));
    g.setColorAt(0.7, at(0.6));
    g.setColorAt(0.87, at(0.2));
    g.setColorAt(1, at(0));
    p.fillRect(rect(), g);
}

} // namespace corbelia
