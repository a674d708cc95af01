/*
 * Keeps the single, mutable service table every caller shares.
 */
#include "canvas/CanvasServices.h"

namespace corbelia {

CanvasServices& CanvasServices::shared()
{
    // Built on first call, all services unset.
    static CanvasServices services;
    return services;
}

} // namespace corbelia
