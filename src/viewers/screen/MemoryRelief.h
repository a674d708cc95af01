#pragma once

namespace corbelia {

// Closing a large document or a pane leaves freed memory in the
// allocator's keeping. A while after the last close (4 s; a later call
// starts the wait again) the allocator is asked, off the main thread, to
// give what it keeps back to the system. Main thread only.
void scheduleMemoryRelief();

// How long the relief waits after its last scheduling, in milliseconds;
// and how many reliefs have run (for tests).
inline constexpr int memoryReliefDelayMs = 4000;
int memoryReliefsRun();

} // namespace corbelia
