#include "platform/HeifCalls.h"

#include "platform/Modules.h"

namespace corbelia {

const HeifCalls* libheif()
{
    static const HeifCalls* const calls = [] {
        const auto entry = reinterpret_cast<HeifEntry>(Modules::symbol("corbelia_heif", CORBELIA_HEIF_ENTRY));
        return entry ? entry() : nullptr;
    }();
    return calls;
}

} // namespace corbelia
