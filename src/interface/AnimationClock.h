#pragma once

#include <optional>

namespace corbelia {

// Holds the clock every animation reads (Animated::now) at a given second,
// or lets it run again with none: tests step time instead of waiting.
void setAnimationClockOverride(std::optional<double> seconds);

} // namespace corbelia
