/*
 * Builds the interface's colours from packed RGB numbers, from black or white at an opacity, or by
 * darkening an existing colour. The named colours at the end are functions generated by one macro,
 * each evaluating its expression at its first call and returning a copy afterwards.
 */
#include "interface/Theme.h"

namespace corbelia {

// Unpacks 0xRRGGBB into fractions of 1: 0x0071E3 gives red 0, green 113/255 (about 0.44) and blue
// 227/255 (about 0.89). Bits above the low 24 are masked off, so opacity comes from the second
// argument alone.
QColor colorFromHex(uint32_t hex, double opacity)
{
    QColor c = QColor::fromRgbF(float(((hex >> 16) & 0xFF) / 255.0), float(((hex >> 8) & 0xFF) / 255.0),
                                float((hex & 0xFF) / 255.0));
    c.setAlphaF(float(opacity));
    return c;
}

QColor nodeQColor(NodeColor color)
{
    return colorFromHex(hex(color));
}

// Darkens by scaling red, green and blue by 1 - amount while keeping alpha. With amount 0.25 a
// channel of 0.8 becomes 0.6; 0 leaves the colour as it is and 1 gives black. An invalid colour is
// replaced by gray first.
QColor shade(const QColor& color, double amount)
{
    QColor c = color.isValid() ? color.toRgb() : QColor(Qt::gray);
    const float k = float(1.0 - amount);
    return QColor::fromRgbF(c.redF() * k, c.greenF() * k, c.blueF() * k, c.alphaF());
}

namespace Theme {

namespace {
QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}
QColor black(double opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}
} // namespace

// Each colour is made once and shared for the life of the process.
#define CORBELIA_THEME(name, expr)                                                                                     \
    QColor name()                                                                                                      \
    {                                                                                                                  \
        static const QColor c = expr;                                                                                  \
        return c;                                                                                                      \
    }

// Entries made with black() or white() below full opacity blend with what lies beneath: hairline,
// black at 0.07, turns a white surface into a gray of about 0.93. A new entry needs a matching
// declaration for other files to call it.
CORBELIA_THEME(ink, colorFromHex(0x1C1C1E))
CORBELIA_THEME(inkSecondary, colorFromHex(0x48484A))
CORBELIA_THEME(inkMuted, colorFromHex(0x6E6E73))
CORBELIA_THEME(inkFaint, colorFromHex(0xB0B0B5))
CORBELIA_THEME(inkGray, colorFromHex(0x8E8E93))
CORBELIA_THEME(surface, white(1))
CORBELIA_THEME(paper, colorFromHex(0xF7F7F7))
CORBELIA_THEME(ground, colorFromHex(0xF2F2F7))
CORBELIA_THEME(wash, colorFromHex(0xF2F2F7))
CORBELIA_THEME(washSoft, colorFromHex(0xF4F4F7))
CORBELIA_THEME(washDeep, colorFromHex(0xE5E5EA))
CORBELIA_THEME(dot, black(0.10))
CORBELIA_THEME(hairline, black(0.07))
CORBELIA_THEME(border, black(0.12))
CORBELIA_THEME(divider, black(0.10))
CORBELIA_THEME(accent, colorFromHex(0x0071E3))
CORBELIA_THEME(accentWash, colorFromHex(0x0071E3, 0.18))
CORBELIA_THEME(link, colorFromHex(0x0066CC))
CORBELIA_THEME(accentOnGlass, colorFromHex(0x8AC6FF))
CORBELIA_THEME(success, colorFromHex(0x1E7B34))
CORBELIA_THEME(danger, colorFromHex(0xD70015))
CORBELIA_THEME(dangerOnGlass, colorFromHex(0xFF453A))
CORBELIA_THEME(glassInk, white(0.96))
CORBELIA_THEME(glassInkSecondary, white(0.62))
CORBELIA_THEME(glassLine, white(0.14))
CORBELIA_THEME(glassLineStrong, white(0.22))
CORBELIA_THEME(panelInk, white(0.95))
CORBELIA_THEME(panelInkSoft, white(0.80))
CORBELIA_THEME(panelInkMuted, white(0.72))
CORBELIA_THEME(panelFill, white(0.12))
CORBELIA_THEME(panelLine, white(0.10))
CORBELIA_THEME(paletteLine, white(0.10))
CORBELIA_THEME(glassShade, QColor::fromRgbF(0.16f, 0.16f, 0.16f, 0.28f))
CORBELIA_THEME(glassTint, QColor::fromRgbF(0.1f, 0.1f, 0.105f, 0.80f))
CORBELIA_THEME(tipFill, colorFromHex(0x1C1C20, 0.86))

#undef CORBELIA_THEME

} // namespace Theme

} // namespace corbelia
