#pragma once

#include <functional>

namespace corbelia {

// A picture's rows cut into bands that share nothing, each worked on a
// thread of its own at once: the first on the calling thread, the others on
// threads that live for the call. `run` returns when every band is done.
// Any thread, unlike the painting bands, which belong to the main thread.
namespace RowBands {

// How many bands a picture of `rows` rows is cut into: as many as there are
// cores, at most four, each at least `leastRows` high.
int count(int rows, int leastRows);
void run(int count, const std::function<void(int)>& band);

} // namespace RowBands

} // namespace corbelia
