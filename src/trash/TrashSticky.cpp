/*
 * Two stateless clamps place the card: its height and its downward shift.
 */
#include "trash/TrashSticky.h"

#include <algorithm>

namespace corbelia {

double TrashSticky::cardHeight(double viewport, double rowTop)
{
    if (viewport <= 0 || rowTop <= 0) return 704;
    return std::clamp(viewport - rowTop - 35.2, 176.0, 704.0);
}

double TrashSticky::shift(double top, double rowTop, double rowHeight, double card)
{
    const double slack = std::max(0.0, rowHeight - card);
    // With top 500 and rowTop 300 the shift is 283.6, or the spare height if that is less.
    return std::min(std::max(0.0, top + 83.6 - rowTop), slack);
}

} // namespace corbelia
