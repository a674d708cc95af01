#pragma once

#include <functional>

namespace corbelia {

// Work split into parts that share nothing, such as the bands of rows of
// one picture, done at once on the calling thread and a few threads of
// our own (not Qt's, which the raster engine hands its own fills to). Each
// part is done exactly once, in no set order, and then handed to `done`
// on the calling thread, as the parts finish: the caller puts down what the
// helpers made while they make the rest. `run` returns when all are done
// and handed over. A part must not paint through a QPainter, which belongs
// to its thread, nor call `run` itself. Main thread.
namespace PaintBands {

void run(int count, const std::function<void(int)>& part, const std::function<void(int)>& done = {});

} // namespace PaintBands

} // namespace corbelia
