// The module that links libheif, for HEIF pictures (HeifCalls.h).

#include "platform/HeifCalls.h"

extern "C" __attribute__((visibility("default"))) const corbelia::HeifCalls* corbelia_heif_calls()
{
#define CORBELIA_HEIF_ADDRESS(name) &::name,
    static const corbelia::HeifCalls calls{CORBELIA_HEIF_CALLS(CORBELIA_HEIF_ADDRESS)};
#undef CORBELIA_HEIF_ADDRESS
    return &calls;
}
