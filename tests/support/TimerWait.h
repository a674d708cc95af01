#pragma once

#include <chrono>

namespace corbelia::test {

// Runs the event loop until every timer due within `span` from now has fired,
// to show that what such a timer would do did not happen. A precise timer of
// its own, due at the end of the span, marks the moment: due timers fire in
// the order they fall due, so whatever was due before it has run, however late
// a busy machine turns the loop. Coarse timers may fire up to 5 % late and an
// animation ends on its next frame: leave that much room in `span`.
bool waitPastTimers(std::chrono::milliseconds span);

} // namespace corbelia::test
