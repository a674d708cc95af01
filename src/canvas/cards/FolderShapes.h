#pragma once

#include <QPainterPath>

namespace corbelia {

// The outlines of the folder drawing, in absolute points of their design
// boxes (x right, y down): the back and the pocket in 120 x 96, the small
// folder that peeks out of a pocket in 40 x 30. Callers scale the result.
struct FolderBackShape {
    static QPainterPath path();
};

// The front pocket; `progress` 0 is closed, 1 tipped open (not clamped).
struct FolderPocketShape {
    double progress = 0;
    QPainterPath path() const;

private:
    static QPainterPath outline(double progress);
};

struct MiniFolderBack {
    static QPainterPath path();
};

} // namespace corbelia
