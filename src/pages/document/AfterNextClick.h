#pragma once

#include <functional>

namespace corbelia {

// Runs `action` once, at the first of: the next mouse-down anywhere in the
// application (the press still goes on to its target) or 4 s from now. One
// action is pending in the whole application: a new call first runs the
// one before. Main thread.
void afterNextClick(std::function<void()> action);

} // namespace corbelia
