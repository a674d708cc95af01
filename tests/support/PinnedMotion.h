#pragma once

#include "interface/Motion.h"

namespace corbelia::test {

// Pins the reduced-motion setting for the scope and gives it back to the
// desktop when the scope ends, however the test leaves it.
class PinnedMotion {
public:
    explicit PinnedMotion(bool reduced) { setReduceMotionOverride(reduced); }
    ~PinnedMotion() { setReduceMotionOverride(std::nullopt); }
    PinnedMotion(const PinnedMotion&) = delete;
    PinnedMotion& operator=(const PinnedMotion&) = delete;
};

} // namespace corbelia::test
