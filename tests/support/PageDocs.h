#pragma once

// Pieces of the page documents the card tests store, as the editor saves
// them.

#include "support/TestSupport.h"

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QSize>
#include <QString>

namespace corbelia::test {

// A picture block holding a plain PNG of `size` in `color`, inline.
inline QJsonObject pictureBlock(QSize size = QSize(200, 80), const QColor& color = QColor(0x6E, 0x83, 0xA6))
{
    const QByteArray bytes = pngOf(size.width(), size.height(), color.rgb() & 0xFFFFFF);
    return QJsonObject{
        {"type", "image"},
        {"attrs", QJsonObject{{"src", "data:image/png;base64," + QString::fromLatin1(bytes.toBase64())}}}};
}

} // namespace corbelia::test
