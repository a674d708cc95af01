#pragma once

#include <limits>

namespace corbelia {

// Which round buttons the header of a full-window item keeps beside its
// space pill and breadcrumb, from the width granted to the whole trail and
// the measured width of the pill. Home goes before Back, so the trail
// shows both, only Back, or neither. Pure.
struct ScreenTrailPlan {
    bool home = false;
    bool back = false;
    // The width the space pill may use.
    double pillRoom = 0;

    static constexpr double spacing = 8.8;
    static constexpr double circle = 52.8;

    static ScreenTrailPlan of(double room, double spaceWidth)
    {
        const double base = room - spaceWidth - spacing;
        ScreenTrailPlan plan;
        plan.back = room - circle - spacing >= 61.6 && base - circle >= 88;
        plan.home = room - 2 * circle - spacing >= 132 && base - 2 * circle >= 165;
        plan.pillRoom = room - spacing - circle * ((plan.home ? 1 : 0) + (plan.back ? 1 : 0));
        return plan;
    }
};

} // namespace corbelia
