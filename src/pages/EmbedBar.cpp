#include "pages/EmbedBar.h"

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
    // The backdrop blur stands in as the gradient alone: what lies behind
    // fades under the title.
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    const auto at = [this](double opacity) {
        QColor c = m_ground;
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
