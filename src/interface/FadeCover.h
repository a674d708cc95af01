#pragma once

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace corbelia {

// Lies above a layer while it fades: what lay under the layer (when fading
// in), and over it the layer's picture at the fade's opacity. Takes no
// input, so the layer below works from the first frame. Main thread.
class FadeCover : public QWidget {
public:
    explicit FadeCover(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }
    QPixmap under;
    QPixmap still;
    double opacity = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (!under.isNull()) p.drawPixmap(0, 0, under);
        p.setOpacity(opacity);
        if (!still.isNull()) p.drawPixmap(0, 0, still);
    }
};

} // namespace corbelia
