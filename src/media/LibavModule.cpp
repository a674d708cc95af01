// The module that links libav, for the media readers (LibavCalls.h).

#include "media/LibavCalls.h"

extern "C" __attribute__((visibility("default"))) const corbelia::LibavCalls* corbelia_libav_calls()
{
#define CORBELIA_LIBAV_ADDRESS(name) &::name,
    static const corbelia::LibavCalls calls{CORBELIA_LIBAV_CALLS(CORBELIA_LIBAV_ADDRESS)};
#undef CORBELIA_LIBAV_ADDRESS
    return &calls;
}
