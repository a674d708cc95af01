#pragma once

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

// Whether `part` fits beside the name and the pill in a row of at least `minRow`.
bool fits(double part, double minRow, double lead, const Room& room, const Where& where);
// The decision for the measured room; `current` stands while the row is unmeasured.
Decision refit(const Room& room, const Where& where, const Decision& current);

} // namespace ViewerHeaderFit

} // namespace corbelia
