#pragma once

#include <functional>

namespace corbelia {

// The system's requests to end the process (SIGTERM at logout or shutdown,
// SIGINT from a terminal) become one call of `quit` on the main thread, so
// that the application ends through its own steps (drafts kept, saves and
// queued writes finished) instead of dying with them. A second request while
// that runs ends the process at once, as it would have without this. Main
// thread only; the first call installs, later ones only replace `quit`.
namespace QuitSignals {
void install(std::function<void()> quit);
} // namespace QuitSignals

} // namespace corbelia
