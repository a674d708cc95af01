#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <optional>

namespace corbelia {

// The picture store's reading of picture files: pixel sizes and scaled-down
// pictures, with the file's orientation applied. Decoding only, through
// QImageReader, so it needs no display and is safe on any thread. The
// picture cache grows here once the pictures code lands.
class ImageStore {
public:
    static ImageStore& shared();

    // Width and height in pixels; zero for a file whose content is still in
    // the cloud; an SVG scaled up so that its longer side is at least 512;
    // none when the file cannot be measured.
    std::optional<QSizeF> pixelSize(const QString& path) const;

    // The picture scaled down so that its longer side is at most `maxPixels`
    // (at least 1); none when the file cannot be decoded.
    std::optional<QImage> downsampledImage(const QString& path, int maxPixels) const;

private:
    ImageStore() = default;
};

} // namespace corbelia
