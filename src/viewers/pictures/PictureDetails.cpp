/*
 * Splits the viewer's bounds between picture and details column, and builds the text of the facts
 * line. The layout works on plain numbers and keeps no state: the caller passes the result of the
 * width test, or its own choice, on to the placement.
 */
#include "viewers/pictures/PictureDetails.h"

#include "platform/ByteSize.h"
#include "media/ImageStore.h"

#include <QLocale>
#include <cmath>

namespace corbelia {

bool PictureDetailsLayout::isWide(double width)
{
    // The threshold comes to a width of about 792: 792 / 1.1 = 720, less 88 and 272 leaves 360.
    return width / 1.1 - 88 - 272 >= 360;
}

PictureDetailsLayout::Placement PictureDetailsLayout::place(const QRectF& bounds, bool wide, double ideal)
{
    const double W = bounds.width(), H = bounds.height();
    if (wide) {
        const double picture = std::max(W - side, 0.0);
        return {QRectF(bounds.topLeft(), QSizeF(picture, H)), QRectF(bounds.left() + picture, bounds.top(), side, H)};
    }
    // The column may take 330 but leaves the picture 260, unless 40% of the height is more: H 500
    // gives 240, H 400 gives 160, H 1000 gives 400.
    const double limit = std::round(std::max(0.4 * H, std::min(H - 260, 330.0)));
    const double column = std::min(ideal, limit);
    return {QRectF(bounds.left(), bounds.top() + column, W, H - column), QRectF(bounds.topLeft(), QSizeF(W, column))};
}

QString PictureFacts::dimensions(const QString& url, const QSizeF& size)
{
    if (ImageStore::isSVG(url)) return QStringLiteral("Vector");
    const QLocale locale;
    return locale.toString(static_cast<qlonglong>(std::trunc(size.width()))) + QStringLiteral("\u00A0\u00D7\u00A0") +
           locale.toString(static_cast<qlonglong>(std::trunc(size.height())));
}

QString PictureFacts::summary(const QString& title, const std::optional<qint64>& byteSize, const QSizeF& natural,
                              const QString& url)
{
    QStringList parts;
    const QString name = title.section(u'/', -1);
    // Only the last dot counts, so "a.tar.gz" reads "GZ image"; no dot, or a trailing one, gives
    // plain "Image".
    const int dot = name.lastIndexOf(u'.');
    const QString extension = dot >= 0 ? name.mid(dot + 1).toUpper() : QString();
    parts << (extension.isEmpty() ? QStringLiteral("Image") : extension + QStringLiteral(" image"));
    if (byteSize) parts << formatByteSize(*byteSize).replace(u' ', QChar(0x00A0));
    if (natural.width() > 0) parts << dimensions(url, natural);
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace corbelia
