#pragma once

#include "viewers/ImageStore.h"

#include <optional>

namespace corbelia {

class Library;

// What a face reads of the picture store while it draws. While this thread
// draws a band (PaintBands), only the facts the store already remembers
// count: a path it does not know yet reads as missing and, when the reading
// ends, the band has missed, so the picture is drawn whole again on the
// main thread, which reads the disk. Outside a band it changes nothing.
class BandReads {
public:
    BandReads();
    ~BandReads();
    BandReads(const BandReads&) = delete;
    BandReads& operator=(const BandReads&) = delete;

    bool inBand() const { return m_known.has_value(); }

private:
    std::optional<ImageStore::KnownOnly> m_known;
};

// How often the item's thumbnail was made again, which a face's picture
// request carries. Its counter is made on first read; in a band one not
// made yet is a miss and reads 0.
int redrawnTimes(Library& library, const QString& id);

} // namespace corbelia
