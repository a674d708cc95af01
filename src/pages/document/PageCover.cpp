/*
 * Interprets a page's cover value and supplies the geometry for drawing it. CoverDrawing::of()
 * sorts the text into a tone, a stored picture or the plain fill, and lets a file name through
 * only after isBareCoverName() accepts it. The remaining functions are pure calculations.
 */
#include "pages/document/PageCover.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corbelia {

const std::array<CoverTone, 6>& coverTones()
{
    static const std::array<CoverTone, 6> tones = {{
        {"sand", 0xF7D9A8, 0xF2A97E},
        {"sky", 0xB8D4F6, 0xD9ECF9},
        {"mint", 0xCFEEC9, 0x9AD7B5},
        {"dusk", 0x7F8FE6, 0x8A63B3},
        {"rose", 0xF6C6DD, 0xB5C3EF},
        {"graphite", 0x5B5B60, 0x1F1F22},
    }};
    return tones;
}

CoverDrawing CoverDrawing::of(const QString& value)
{
    static const QString tone = QStringLiteral("tone:");
    static const QString file = QStringLiteral("file:");
    if (value.startsWith(tone)) {
        const QString name = value.mid(tone.size());
        for (const CoverTone& t : coverTones())
            if (name == QLatin1String(t.name)) return {Tone{QColor(QRgb(t.from)), QColor(QRgb(t.to))}};
        return {Plain{}};
    }
    if (value.startsWith(file)) {
        const QString name = value.mid(file.size());
        if (isBareCoverName(name)) return {Picture{name}};
    }
    return {Plain{}};
}

QColor coverPlainFill()
{
    return QColor(242, 242, 247);
}

bool isBareCoverName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F;
    });
}

double coverBandHeight(double viewport)
{
    // A viewport of 800 gives 240 * 1.1 = 264; one of 1000 hits the cap and gives 286, the largest
    // result. Negative heights count as 0.
    return std::min(std::max(viewport, 0.0) * 0.3, 260.0) * 1.1;
}

std::pair<QPointF, QPointF> cssGradientPoints(QSizeF size, double degrees)
{
    // Sides below 1 count as 1, which keeps the divisions below defined for an empty box.
    const double w = std::max(size.width(), 1.0);
    const double h = std::max(size.height(), 1.0);
    const double theta = degrees * std::numbers::pi / 180;
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    // Half the gradient line's length. For 200 by 100 at 135 degrees it is about 106, giving dx
    // 0.375 and dy 0.75: the line runs from (0.125, -0.25) to (0.875, 1.25), so its ends may lie
    // outside the box.
    const double half = (std::abs(s * w) + std::abs(c * h)) / 2;
    const double dx = s * half / w;
    const double dy = -c * half / h;
    return {QPointF(0.5 - dx, 0.5 - dy), QPointF(0.5 + dx, 0.5 + dy)};
}

} // namespace corbelia
