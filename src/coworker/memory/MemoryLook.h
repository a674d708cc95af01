#pragma once

#include "interface/Fonts.h"

#include <QColor>
#include <QFont>
#include <QScrollArea>

namespace corbelia::MemoryLook {

// The memory views and the mention list draw on the coworker's dark glass:
// white in three strengths, Inter throughout.
inline QColor primaryWhite()
{
    return QColor(255, 255, 255, 245);
}
inline QColor secondaryWhite()
{
    return QColor(255, 255, 255, 158);
}
inline QColor iconWhite()
{
    return QColor(255, 255, 255, 204);
}
inline QColor white(double opacity)
{
    return QColor(255, 255, 255, qRound(opacity * 255));
}
inline QColor dangerRed()
{
    return QColor(255, 69, 58);
}
// A list that scrolls without bars over the glass, its content widget made.
inline QScrollArea* quietScroll(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget "
                                         "{ background: transparent; }"));
    scroll->setWidget(new QWidget);
    return scroll;
}
inline QFont inter(double size, double weight = AppKitWeight::regular)
{
    return interFont(size, cssWeight(weight));
}

} // namespace corbelia::MemoryLook
