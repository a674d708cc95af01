#pragma once

namespace corbelia {

// Where a viewer's find bar sits, from the top of the content under a
// header band of `top`: clear of the header over a screen, near the top of
// an embedded viewer.
inline double findBarTop(double top)
{
    return top > 0 ? 66 : 13.2;
}

} // namespace corbelia
