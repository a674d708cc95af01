#pragma once

#include <cstddef>

namespace corbelia {

// Where our threads hand data over through atomics of their own (the band
// painters' crew) rather than a C library lock, tools that watch threads
// (valgrind's helgrind) see neither the atomics nor the order they give,
// and take every read of what was handed over for a race. These calls tell
// such a tool, through functions that a library it preloads supplies
// (tests/support/QtHandOvers.cpp, under scripts/races); the program itself
// carries no dependency on the tool, and without one the calls do nothing.
// First from the main thread, before the threads the notes are about run.
class HandOvers {
public:
    HandOvers() = delete;

    // What this thread wrote before is seen by a thread that then calls
    // taken() with the same `mark` after it saw the hand-over.
    static void given(const void* mark);
    static void taken(const void* mark);
    // The `size` bytes at `word` are an atomic, read and written by more
    // than one thread at once by design; plain() ends that, before the
    // memory is used for anything else.
    static void atomic(const void* word, std::size_t size);
    static void plain(const void* word, std::size_t size);
};

} // namespace corbelia
