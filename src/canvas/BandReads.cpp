/*
 * Scopes one face's reads of the picture store: inside a band, known-only reads start with the
 * object and any unknown fact is reported when it ends.
 */
#include "canvas/BandReads.h"

#include "canvas/PaintBands.h"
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
    // Members are destroyed after this body, so m_known can still be asked here.
    if (m_known && m_known->unknown()) PaintBands::missed();
}

int redrawnTimes(Library& library, const QString& id)
{
    if (!PaintBands::inBand()) return library.diskSync().redrawCount(id).value();
    if (const RedrawCount* count = library.diskSync().existingRedrawCount(id)) return count->value();
    PaintBands::missed();
    return 0;
}

} // namespace corbelia
