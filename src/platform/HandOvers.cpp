/*
 * Passes each note on to a function of a fixed name if the process has one loaded, and otherwise
 * drops it.
 */
#include "platform/HandOvers.h"

#include <dlfcn.h>

namespace corbelia {

namespace {

using Mark = void (*)(const void*);
using Span = void (*)(const void*, std::size_t);

struct Notes {
    Mark given = nullptr;
    Mark taken = nullptr;
    Span atomic = nullptr;
    Span plain = nullptr;
};

template <typename F> F found(const char* name)
{
    // The search covers the program and the libraries loaded with it, preloaded ones included;
    // null when none has the name.
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

const Notes& notes()
{
    // Looked up once. The order must follow the fields of Notes: given and taken share a type, so
    // a swap would still compile.
    static const Notes looked{found<Mark>("corbelia_hand_over_given"), found<Mark>("corbelia_hand_over_taken"),
                              found<Span>("corbelia_hand_over_atomic"), found<Span>("corbelia_hand_over_plain")};
    return looked;
}

} // namespace

void HandOvers::given(const void* mark)
{
    if (notes().given) notes().given(mark);
}

void HandOvers::taken(const void* mark)
{
    if (notes().taken) notes().taken(mark);
}

void HandOvers::atomic(const void* word, std::size_t size)
{
    if (notes().atomic) notes().atomic(word, size);
}

void HandOvers::plain(const void* word, std::size_t size)
{
    if (notes().plain) notes().plain(word, size);
}

} // namespace corbelia
