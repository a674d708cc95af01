#pragma once

#include <QByteArray>
#include <QImage>

namespace corbelia {

// A baseline JPEG written in bands at once: a tall picture is cut into bands
// of whole block rows, each band is compressed on a thread of its own with
// the same tables, and the bands are joined with restart markers, so that
// the picture decodes to the same pixels as when written in one go. Grey
// (one channel) pictures stay one channel; others are written as colour.
// A picture too small to be worth cutting is written in one band. Any
// thread.
class BandJPEG {
public:
    // The JPEG at `quality` (0 to 100), or empty when it cannot be written;
    // in `bands` bands at most, or when 0 in as many as RowBands gives.
    static QByteArray encode(const QImage& image, int quality, int bands = 0);
};

} // namespace corbelia
