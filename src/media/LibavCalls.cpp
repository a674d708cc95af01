/*
 * Resolves the libav table once per process and keeps the outcome, null included.
 */
#include "media/LibavCalls.h"

#include "platform/Modules.h"

namespace corbelia {

const LibavCalls* libav()
{
    static const LibavCalls* const calls = Modules::calls<LibavCalls>("corbelia_libav", CORBELIA_LIBAV_ENTRY);
    return calls;
}

} // namespace corbelia
