#pragma once

namespace corbelia {

// Closing a large document or a pane leaves freed memory in the
// allocator's keeping. A while after the last close (4 s; a later call
// starts the wait again) the allocator is asked, off the main thread, to
// give what it keeps back to the system. Main thread only.
void scheduleMemoryRelief();

// glibc's allocator raises its mmap and trim thresholds each time a large
// mapped block is freed, up to 32 MiB; from then on decoded pictures and
// page renders are carved from the worker threads' arenas, whose top no
// trim ever gives back, so every arena keeps the largest picture it once
// held and the set grows as work lands on other threads. Fixed thresholds
// keep large blocks mapped on their own, returned whole when freed, and
// give back an arena's free top as soon as it passes the trim threshold.
// Called once at start, before the worker threads.
void fixAllocatorThresholds();
inline constexpr int allocatorMmapThreshold = 1024 * 1024;
inline constexpr int allocatorTrimThreshold = 128 * 1024;

// How long the relief waits after its last scheduling, in milliseconds;
// and how many reliefs have run (for tests).
inline constexpr int memoryReliefDelayMs = 4000;
int memoryReliefsRun();

} // namespace corbelia
