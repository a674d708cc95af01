#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace corbelia {

// A picture of the read-only document model. Made once by a reader and
// shared by every copy of the block or run that holds it. `data` is there
// only when the picture can be drawn (a PNG, JPEG, GIF, WebP or BMP whose
// size can be read); `raw` always keeps the source's bytes, so a renderer
// can draw a placeholder for the rest.
class DocPicture {
public:
    DocPicture(std::optional<QByteArray> raw, std::optional<QString> contentType, std::optional<QString> link);

    std::optional<QByteArray> data;
    double width = 0;  // display size in points at scale 1, at most 1400 wide
    double height = 0;
    std::optional<QString> link;
    std::optional<QByteArray> raw;
    std::optional<QString> contentType;
    std::optional<QString> alt; // set by the reader before it hands the blocks over
    std::optional<QString> editSource;

    static constexpr double widest = 1400;
};

} // namespace corbelia
