#pragma once

#include "platform/QuitDeadline.h"

#include <chrono>
#include <functional>

namespace corbelia {

// The system's requests to end the process (SIGTERM at logout or shutdown,
// SIGINT from a terminal) become one call of `quit` on the main thread, so
// that the application ends through its own steps (drafts kept, saves and
// queued writes finished) instead of dying with them. The request also arms
// the quit's deadline at once, from the handler: a main thread held by one
// long call still leaves the process gone within `bound`. A second request
// while the quit runs ends the process at once, as it would have without
// this. Main thread only; the first call installs, later ones replace
// `quit` and `bound`.
namespace QuitSignals {
void install(std::function<void()> quit,
             std::chrono::milliseconds bound = QuitDeadline::steps + QuitDeadline::grace);
} // namespace QuitSignals

} // namespace corbelia
