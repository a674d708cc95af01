#pragma once

#include "media/ImageStore.h"

#include <QString>
#include <atomic>
#include <memory>
#include <optional>

namespace corbelia {

class Library;
struct CardEnv;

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

// A face's missing picture, looked for again on every frame it is drawn.
// The frame draws what was last known; the look, a read of the disk, is made
// off the main thread (asked for after the bands when drawn in bands), one
// at a time however many bands and frames ask. Found, the face is drawn
// again and shows it. Any thread.
class PictureRecheck {
public:
    void ask(const QString& picture, const CardEnv& env);

private:
    std::atomic<bool> m_asked = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corbelia
