/*
 * Turns measured widths into layout decisions for the header. One path picks how much detail shows
 * beside the name and when the name is cut or the tools tuck away; the other works out the room of
 * a folder trail. Both start from a copy of the current result and keep no state.
 */
#include "viewers/screen/ViewerHeaderFit.h"

#include <algorithm>
#include <cmath>

namespace corbelia::ViewerHeaderFit {

namespace {

// The file glyph and its gap, when the header shows one.
double glyphShare(const Where& where)
{
    if (where.paneTitle) return 0;
    return where.embedded && !where.paneControls ? 22 + gap : 30.8 + gap;
}

} // namespace

bool fits(double part, double minRow, double lead, const Room& room, const Where& where)
{
    if (where.embedded && minRow > room.row) return false;
    double sum = 0;
    int parts = 0;
    for (const double width : {lead, part})
        if (width > 0) {
            sum += width;
            ++parts;
        }
    // A part of zero width costs no gap. With a lead of 239.6, a part of 150 and a pill of 160 the
    // sum is 4 * 8.8 + 389.6 + 160 = 584.8, which fits a row of 600.
    return gap * (parts + 2) + sum + room.pill <= room.row + 0.01;
}

Decision refit(const Room& room, const Where& where, const Decision& current)
{
    if (room.row <= 0) return current;
    Decision decision = current;
    const double lead = room.name + glyphShare(where);
    decision.fit = fits(room.details, 462, lead, room, where) ? Fit::all
                   : fits(room.least, 440, lead, room, where) ? Fit::named
                                                              : Fit::least;
    // 26.4 is the three gaps that fits counts for a lead alone, so the name is cut once it would
    // not fit even without details.
    decision.nameCut = !where.paneTitle && decision.fit == Fit::least && room.row + 0.01 < lead + 26.4 + room.pill;
    // Only panes tuck tools away; the untucked width decides, so a pill
    // that shrank does not flip back and forth.
    if (where.embedded) {
        const double pill = room.fullPill > 0 ? room.fullPill : room.pill;
        decision.tucked = room.row - pill - glyphShare(where) - 17.6 < std::min(room.name, 132.0);
    }
    return decision;
}

Trail refitTrail(const Room& room, bool fullScreen, const Trail& current, double reserve, double tuckReserve)
{
    Trail trail = current;
    const double lead = trailLead(fullScreen, reserve);
    const double spare = room.row - lead - 13.2 - 26.4;
    const double fresh = room.row > 0 && room.pill > 0 ? spare - room.pill : std::numeric_limits<double>::infinity();
    // When both are infinite their difference is NaN, which compares false, so the room stands.
    if (std::isinf(fresh) != std::isinf(current.room) || std::abs(fresh - current.room) > 0.5) trail.room = fresh;
    const double pill = room.fullPill > 0 ? room.fullPill : room.pill;
    const double tuckSpare = room.row - trailLead(fullScreen, std::max(reserve, tuckReserve)) - 13.2 - 26.4;
    if (room.row > 0 && pill > 0) trail.tucked = tuckSpare - pill < trailKeeps;
    return trail;
}

} // namespace corbelia::ViewerHeaderFit
