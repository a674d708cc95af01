#pragma once

#include "platform/NodeColor.h"

#include <QColor>
#include <cstdint>

namespace corbelia {

// An sRGB colour from 0xRRGGBB (bits above 23 ignored) and an opacity.
QColor colorFromHex(uint32_t hex, double opacity = 1.0);
// The card colour of a NodeColor.
QColor nodeQColor(NodeColor color);
// Darkens towards black: red, green and blue times (1 - amount), alpha kept.
QColor shade(const QColor& color, double amount);

// The fixed colours every screen draws with. None follows the desktop's
// light or dark appearance. Inks, fills and lines for light surfaces, then
// white inks and fills for the dark glass panels.
namespace Theme {
QColor ink();
QColor inkSecondary();
QColor inkMuted();
QColor inkFaint();
QColor inkGray();
QColor surface();
QColor paper();
QColor ground();
QColor wash();
QColor washSoft();
QColor washDeep();
QColor dot();
QColor hairline();
QColor border();
QColor divider();
QColor accent();
QColor accentWash();
QColor link();
QColor accentOnGlass();
QColor success();
QColor danger();
QColor dangerOnGlass();
QColor glassInk();
QColor glassInkSecondary();
QColor glassLine();
QColor glassLineStrong();
QColor panelInk();
QColor panelInkSoft();
QColor panelInkMuted();
QColor panelFill();
QColor panelLine();
QColor paletteLine();
QColor glassShade();
QColor glassTint();
QColor tipFill();
} // namespace Theme

} // namespace corbelia
