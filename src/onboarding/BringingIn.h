#pragma once

#include "onboarding/MacScan.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

class Library;

// Brings a look-through's proposal into the library: each proposed folder
// becomes a folder card in free space after the cards at the top level, or
// pours its files into the library folder it was matched with. Files are
// linked where they are; nothing is recorded as an undo step. One folder or
// file batch is in flight at a time. Main thread.
class BringingIn {
public:
    struct Card {
        QPointF centre;
        QSizeF size;
    };

    // The centre of top-level slot `s`: rows of four 256 points apart and
    // 264 down, after the last card (the one lowest, then rightmost) or from
    // the origin when there are no cards.
    static QPointF slot(int s, const QList<Card>& top);
    // The first slot from `from` whose folder card keeps 12 points clear of
    // every card; its index.
    static int freeSlot(int from, const QList<Card>& top);
    // Slot `k` of a grid of four a row from `start`.
    static QPointF gridSlot(int k, QPointF start);
    // The start of the free row below a folder's cards.
    static QPointF nextRowPoint(const Library& library, const QString& folder);

    // Brings every folder of `proposal` in and hands `done` the number of
    // files added. Nothing happens (0) without an open library or folders.
    // Once `stopped` says so, no further folder or file batch starts and
    // `done` gets what was added so far.
    static void apply(Library& library, const MacScan::Proposal& proposal, std::function<void(int)> done,
                      std::function<bool()> stopped = {});
};

} // namespace corbelia
