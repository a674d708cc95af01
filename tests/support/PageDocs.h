#pragma once

// Pieces of the page documents the card tests store, as the editor saves
// them.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QSize>
#include <QString>

namespace corbelia::test {

// A picture block holding a plain PNG of `size` in `color`, inline.
inline QJsonObject pictureBlock(QSize size = QSize(200, 80), const QColor& color = QColor(0x6E, 0x83, 0xA6))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QJsonObject{
        {"type", "image"},
        {"attrs", QJsonObject{{"src", "data:image/png;base64," + QString::fromLatin1(bytes.toBase64())}}}};
}

} // namespace corbelia::test
