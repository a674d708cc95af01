#pragma once

#include "interface/BackdropBlur.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>

namespace corbelia {

// How an embedded file viewer draws its header bar: the card's text
// colours, the veil behind the bar, opening beside, and the card's two open
// buttons, made for the end of the viewer's tool pill.
struct EmbedBarStyle {
    QColor fg;
    QColor fg3;
    QColor veil;
    std::function<void()> openBeside;
    std::function<QList<QWidget*>(QWidget* parent)> controls;
};

// The soft band behind a card's header over its body: the body below
// fades out of sight behind the title.
class EmbedVeil : public QWidget {
    Q_OBJECT
public:
    EmbedVeil(QColor ground, double height, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_ground;
    BackdropBlur m_blur{3.3};
};

} // namespace corbelia
