#include "media/BandReads.h"

#include "media/CardEnv.h"
#include "media/PaintBands.h"
#include "library/DiskSync.h"
#include "library/Library.h"
#include "library/RedrawCount.h"

namespace corbelia {

BandReads::BandReads()
{
    if (PaintBands::inBand()) m_known.emplace();
}

BandReads::~BandReads()
{
    if (m_known && m_known->unknown()) PaintBands::missed();
}

int redrawnTimes(Library& library, const QString& id)
{
    if (!PaintBands::inBand()) return library.diskSync().redrawCount(id).value();
    if (const RedrawCount* count = library.diskSync().existingRedrawCount(id)) return count->value();
    PaintBands::missed();
    return 0;
}

void PictureRecheck::ask(const QString& picture, const CardEnv& env)
{
    // The flag falls only in the store's answer, and before changedNow(), so that the repaint it
    // brings may ask again.
    if (m_asked.exchange(true)) return;
    std::weak_ptr<bool> alive = m_alive;
    PaintBands::later([this, alive, picture, env] {
        ImageStore::shared().recheckSoon(picture, [this, alive, env](bool there) {
            if (alive.expired()) return;
            m_asked = false;
            if (there) env.changedNow();
        });
    });
}

} // namespace corbelia
