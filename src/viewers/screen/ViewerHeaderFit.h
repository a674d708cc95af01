#pragma once

#include <algorithm>
#include <limits>
#include <optional>

namespace corbelia {

// How much of the viewer's title header fits its row: the name, the full or
// reduced details, the tool pill. Widths are measured by the header and kept
// here; deciding is pure, so it is tested as a table. Any thread.
namespace ViewerHeaderFit {

enum class Fit { all, named, least };

// The last measured widths, in points; 0 until measured.
struct Room {
    double row = 0;      // the whole header row, without its insets
    double pill = 0;     // the tool pill as it is now
    double name = 0;     // the name at its ideal width
    double details = 0;  // the full details at their ideal width
    double least = 0;    // the reduced details at their ideal width
    double fullPill = 0; // the pill when it was last measured untucked
};

struct Where {
    bool embedded = false;
    bool paneTitle = false;    // a pane hands in its own title view
    bool paneControls = false; // a pane hands in its own controls
};

struct Decision {
    Fit fit = Fit::all;
    bool nameCut = false;
    bool tucked = false;
    bool operator==(const Decision&) const = default;
};

constexpr double gap = 8.8;
// The least room the trail header's trail of folders keeps beside the pill.
constexpr double trailKeeps = 242;

// Whether `part` fits beside the name and the pill in a row of at least `minRow`.
bool fits(double part, double minRow, double lead, const Room& room, const Where& where);
// The decision for the measured room; `current` stands while the row is unmeasured.
Decision refit(const Room& room, const Where& where, const Decision& current);

// The header over a canvas: the room left for the trail of folders, and
// whether the pill tucks its tools away so the trail keeps `trailKeeps`.
struct Trail {
    double room = std::numeric_limits<double>::infinity();
    bool tucked = false;
    bool operator==(const Trail&) const = default;
};
// The leading inset of that header: clear of the window buttons unless the
// window fills the screen, and of `reserve`, the room a menu bar drawn in
// the window's top strip takes.
constexpr double trailLead(bool fullScreen, double reserve = 0)
{
    return std::max(fullScreen ? 13.2 : 84 + 8.8 + 13.2, reserve);
}
// The room moves only by more than half a point, or between finite and
// infinite, so the trail does not relayout on jitter. The pill tucks as the
// row would stand with the menu bar at its full width (`tuckReserve`): the
// tools give way before the menus do, and the menus' own give does not
// bring the tools back.
Trail refitTrail(const Room& room, bool fullScreen, const Trail& current, double reserve = 0, double tuckReserve = 0);

} // namespace ViewerHeaderFit

} // namespace corbelia
