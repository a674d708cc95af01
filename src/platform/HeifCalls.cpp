/*
 * Asks for the module's table once and keeps the answer, null included.
 */
#include "platform/HeifCalls.h"

#include "platform/Modules.h"

namespace corbelia {

const HeifCalls* libheif()
{
    static const HeifCalls* const calls = Modules::calls<HeifCalls>("corbelia_heif", CORBELIA_HEIF_ENTRY);
    return calls;
}

} // namespace corbelia
