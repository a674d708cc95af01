#include "media/LibavCalls.h"

#include "platform/Modules.h"

namespace corbelia {

const LibavCalls* libav()
{
    static const LibavCalls* const calls = [] {
        const auto entry = reinterpret_cast<LibavEntry>(Modules::symbol("corbelia_libav", CORBELIA_LIBAV_ENTRY));
        return entry ? entry() : nullptr;
    }();
    return calls;
}

} // namespace corbelia
