#pragma once

// The paths a card's pixel rows may go down (canvas/cards/PixelRows.h),
// for the tests that draw the same on each: the plain path any processor
// has and the faster ones this one has too.

#include "canvas/cards/PixelRows.h"

#include <vector>

namespace corbelia::test {

inline const char* nameOf(PixelPath path)
{
    switch (path) {
    case PixelPath::plain: return "plain";
    case PixelPath::avx2: return "avx2";
    case PixelPath::avx512: return "avx512";
    }
    return "";
}

// Puts the rows down `path` for the scope, then the best path again. Only
// a path the processor has: see fasterPixelPaths.
class ScopedPixelPath {
public:
    explicit ScopedPixelPath(PixelPath path) { setPixelPathForTesting(path); }
    ~ScopedPixelPath() { setPixelPathForTesting(PixelPath::avx512); }
    ScopedPixelPath(const ScopedPixelPath&) = delete;
    ScopedPixelPath& operator=(const ScopedPixelPath&) = delete;
};

// The paths past the plain one that this processor has (under valgrind,
// which offers no AVX-512, AVX2's only).
inline std::vector<PixelPath> fasterPixelPaths()
{
    std::vector<PixelPath> paths;
    for (const PixelPath path : {PixelPath::avx2, PixelPath::avx512})
        if (setPixelPathForTesting(path) == path) paths.push_back(path);
    setPixelPathForTesting(PixelPath::avx512);
    return paths;
}

} // namespace corbelia::test
