#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QMimeData;

namespace corbelia {

// What a drag or the clipboard carries that page text cannot hold as text:
// picture files, other files and picture data. Item links are text and
// are not part of it.
struct DropPayload {
    QStringList pictureFiles;
    QStringList files;
    QList<QByteArray> pictures;

    bool isEmpty() const { return pictureFiles.isEmpty() && files.isEmpty() && pictures.isEmpty(); }
};

// The payload of a board, or none when it carries no files and no pictures.
std::optional<DropPayload> readDrop(const QMimeData& board);
// True for a payload with nothing in it (or none at all).
bool isEmptyDrop(const std::optional<DropPayload>& payload);

} // namespace corbelia
