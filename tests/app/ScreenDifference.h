#pragma once

#include <QImage>
#include <QRect>
#include <algorithm>
#include <cstdlib>

namespace corbelia::smoke {

// Where two pictures of the same window differ: the share of pixels whose
// colour is clearly not the same, and the box around them.
struct Difference {
    double share = 1;
    QRect box;
};

inline Difference compare(const QImage& screen, const QImage& window)
{
    if (screen.size() != window.size() || screen.isNull()) return {};
    const QImage a = screen.convertToFormat(QImage::Format_RGB32), b = window.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                                    std::abs(qBlue(ra[x]) - qBlue(rb[x]))});
            if (d > 40) {
                ++differing;
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return {double(differing) / (double(a.width()) * a.height()), box};
}

} // namespace corbelia::smoke
