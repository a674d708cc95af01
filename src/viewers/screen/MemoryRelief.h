#pragma once

namespace corbelia {

// Closing a large document or a pane leaves freed memory in the
// allocator's keeping. A while after the last close (4 s; a later call
// starts the wait again) the allocator is asked, off the main thread, to
// give what it keeps back to the system. Main thread only.
void scheduleMemoryRelief();

// glibc's allocator raises its mmap threshold each time a mapped block is
// freed (up to 32 MiB) and its trim threshold to twice that; from then on
// decoded pictures and page renders are carved from the worker threads'
// arenas, and the free top of such an arena is given back neither by a
// free under the raised threshold nor by malloc_trim, which trims only the
// main arena's. Every arena then keeps the largest picture it once held,
// and the set grows as work lands on other threads. Fixed thresholds keep
// large blocks mapped on their own, returned whole when freed. Called once
// at start, before the worker threads.
void fixAllocatorThresholds();

// How long the relief waits after its last scheduling, in milliseconds;
// and how many reliefs have run (for tests).
inline constexpr int memoryReliefDelayMs = 4000;
int memoryReliefsRun();

} // namespace corbelia
