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

// The payload of a board: none for a page fragment; the files it names that
// exist on disk (plain folders left out) when it names local files, even
// when none of them is left; else its picture, unless text comes with it
// (rich text, a plain string that is more than a bare address, or HTML
// with words), which is what gets pasted.
std::optional<DropPayload> readDrop(const QMimeData& board);
// True for a payload with nothing in it (or none at all).
bool isEmptyDrop(const std::optional<DropPayload>& payload);

} // namespace corbelia
