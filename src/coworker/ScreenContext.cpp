/*
 * Provides one screen state, built on first use and shared by reference.
 */
#include "coworker/ScreenContext.h"

namespace corbelia {

ScreenContext& ScreenContext::shared()
{
    static ScreenContext context;
    return context;
}

} // namespace corbelia
