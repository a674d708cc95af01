#pragma once

#include <chrono>

namespace corbelia {

// The end of a quit, bounded: once the quit's own steps have written what
// must be kept, background work still running (a thumbnail, a text
// extraction, a file that takes a reader long) may not hold the process.
// arm() starts a watch that, when the process is still there after `grace`,
// ends every converter group and the process itself (status 0, no
// destructors, which is what such work would wait in). Everything that
// work writes is written through temporary files or database transactions,
// so ending it loses nothing. Any thread; arming again moves nothing.
namespace QuitDeadline {

constexpr std::chrono::milliseconds grace{2000};

void arm(std::chrono::milliseconds after = grace);

} // namespace QuitDeadline

} // namespace corbelia
