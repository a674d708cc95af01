#pragma once

#include <chrono>

namespace corbelia {

// The end of a quit, bounded. Once a quit is asked for, the process is gone
// within `steps` + `grace` whatever the main thread does: a main thread held
// by one long call (a reader deep in a hostile file) may never come to run
// the quit's steps. Once those steps have written what must be kept,
// background work still running (a thumbnail, a text extraction) has only
// `grace` left. At the end, a watch thread ends every converter group and
// the process itself (status 0, no destructors, which is what such work
// would wait in). Everything the application writes goes through temporary
// files or database transactions, so ending it there loses at most what
// the steps had not yet flushed, never what was stored. Of several armings
// the one that ends soonest stands; none is ever taken back.
namespace QuitDeadline {

constexpr std::chrono::milliseconds grace{2000};
// What the quit's own steps (pending saves flushed, drafts and sketches
// written, the database compacted within its budget) take at most on a
// loaded machine.
constexpr std::chrono::milliseconds steps{10'000};

// The quit's steps are done: the process ends `after` from now. Any thread.
void arm(std::chrono::milliseconds after = grace);
// A quit was asked for and will not be taken back: the process ends
// `within` from now. Any thread.
void armAtRequest(std::chrono::milliseconds within = steps + grace);
// armAtRequest for a signal handler: async-signal-safe, and effective only
// once prepare() has run in this process.
void armFromSignal(std::chrono::milliseconds within) noexcept;
// Starts the idle watch thread, so that a signal handler can arm it. Any
// thread; again in a forked child, once more for that child.
void prepare();
// A last step the watch thread runs just before it ends the process, for
// what a forced end must not leave behind (the marks of reads it cuts
// short, which the next launch would take for reads that crashed). Set
// once, at launch; it runs on the watch thread, not in a signal handler.
void atEnd(void (*last)());

} // namespace QuitDeadline

} // namespace corbelia
