/*
 * Holds the shared text presets and derives heading styles from whichever preset the caller passes
 * in. Each preset is built on first use and handed out by const reference, so a variation is made
 * on a copy, as the heading function does.
 */
#include "viewers/documents/DocStyle.h"

#include "interface/Fonts.h"

namespace corbelia {

namespace {

const QColor ink(28, 28, 30);
const QColor secondary(72, 72, 74);

} // namespace

const DocStyle& DocStyle::body() {
    static const DocStyle style{15, 1.7, AppKitWeight::regular, ink, false, false, false, false};
    return style;
}

const DocStyle& DocStyle::tableCell() {
    static const DocStyle style{14, 1.5, AppKitWeight::regular, ink, true, false, false, false};
    return style;
}

const DocStyle& DocStyle::tableHead() {
    static const DocStyle style{13, 1.5, AppKitWeight::medium, secondary, true, false, false, false};
    return style;
}

const DocStyle& DocStyle::pageCell() {
    // The ratio gives lines of exactly 20 points at size 14.
    static const DocStyle style{14, 20.0 / 14.0, AppKitWeight::regular, ink, true, false, true, false};
    return style;
}

const DocStyle& DocStyle::pageHead() {
    static const DocStyle style{13, 4.0 / 3.0, AppKitWeight::medium, secondary, true, false, true, false};
    return style;
}

std::pair<DocStyle, double> DocStyle::heading(qint64 level, const DocStyle& base) {
    struct Level {
        double size, line, tracking;
    };
    static const Level levels[] = {{26, 1.25, -0.02}, {20, 1.3, -0.01}, {16, 1.4, 0}, {15, 1.7, 0}};
    if (level < 1 || level > 6)
        return {base, 0};
    const Level& l = levels[std::min<qint64>(level, 4) - 1];
    DocStyle style = base;
    style.size = l.size;
    style.line = l.line;
    style.weight = AppKitWeight::semibold;
    style.color = ink;
    return {style, l.tracking};
}

} // namespace corbelia
