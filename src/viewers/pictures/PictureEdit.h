#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace corbelia {

// How a picture shown large is saved after drawing on it: its encoded
// bytes, its MIME type and the action that writes new bytes back.
struct PictureEdit {
    QByteArray data;
    QString mime;
    std::function<void(const QByteArray& data, const QString& mime)> save;
};

} // namespace corbelia
