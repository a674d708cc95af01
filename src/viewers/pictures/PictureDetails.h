#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace corbelia {

// Where the picture viewer puts its details column: to the right of the
// picture when the viewer is wide enough, else above it at its own height
// within a limit.
struct PictureDetailsLayout {
    static constexpr double side = 299.2; // the column's width when wide

    struct Placement {
        QRectF picture;
        QRectF column;
    };

    static bool isWide(double width);
    // `ideal`: the column's height at the full width, for the narrow arrangement.
    static Placement place(const QRectF& bounds, bool wide, double ideal);
};

// The picture's facts line: kind, size and pixel dimensions.
struct PictureFacts {
    static QString summary(const QString& title, const std::optional<qint64>& byteSize, const QSizeF& natural,
                           const QString& url);
    // "Vector" for SVG files, else width × height grouped as the locale groups.
    static QString dimensions(const QString& url, const QSizeF& size);
};

} // namespace corbelia
