#pragma once

#include <functional>

namespace corbelia {

// Work split into parts that share nothing, such as the bands of rows of
// one picture, done at once on the calling thread and a few threads of
// our own (not Qt's, which the raster engine hands its own fills to). Each
// part is done exactly once, in no set order, and then handed to `done`
// on the calling thread, as the parts finish: the caller puts down what the
// helpers made while they make the rest. `run` returns when all are done
// and handed over. A part paints only through a QPainter it began itself
// (a painter belongs to its thread), and does not call `run`. Main thread.
namespace PaintBands {

void run(int count, const std::function<void(int)>& part, const std::function<void(int)>& done = {});
// How many threads `run` does its parts on at most: the calling thread and
// its helpers. Any thread.
int threads();

// A picture drawn in bands of rows on several threads at once runs the
// same drawing in each band under the band's clip. While a thread draws a
// band, the drawing may only read what is shared (caches, faces' views, the
// library): nothing may change it, as other bands read it at the same time.

// Whether this thread is drawing a band. Any thread.
bool inBand();
// Marks this thread as drawing a band while it lives; the band runner holds
// one in each band, tests hold one to see what drawing in a band does.
class InBand {
public:
    InBand();
    ~InBand();
    InBand(const InBand&) = delete;
    InBand& operator=(const InBand&) = delete;

private:
    bool m_was;
};
// Drawing in a band that needs what it may not make there (a picture not
// made yet, a view for a card new to the face, a load to start) says so and
// draws nothing of it: the bands' pixels are thrown away and the picture is
// drawn whole on the main thread, which makes what was missing. Any thread.
void missed();
// Whether a band missed since the last takeMissed(), which clears it. Main
// thread.
bool takeMissed();
// Work that changes shared state but no pixel of the frame being drawn
// (a cache noting a use, a check asked for again): in a band it is kept for
// the main thread to do once the bands are done (runLater); anywhere else it
// is done at once. Any thread.
void later(std::function<void()> work);
// Does the work kept by later(), in the order it was kept. Main thread,
// with no band drawing.
void runLater();

} // namespace PaintBands

} // namespace corbelia
