// The module that links Tesseract, for the text in pictures: one engine a
// thread, kept for the thread's life (TextRecognition.cpp).

#include "search/TextRecognitionCalls.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <omp.h>

#include <memory>

namespace {

struct Engine {
    tesseract::TessBaseAPI api;
    bool ready = false;
    Engine()
    {
        // The engine's parallel parts would otherwise start a thread per core
        // from this thread; the indexer reads one file at a time and must
        // not take the machine. Its network layers ask for a team of four by
        // a clause of their own, which the thread count does not override,
        // and the team's threads spin at every barrier: on a crowded machine
        // that made four stills of a short video take two minutes. No active
        // parallel level keeps every region on the calling thread.
        omp_set_num_threads(1);
        omp_set_max_active_levels(0);
        // The language model of the installed English data, without the
        // engine's own settings files.
        ready = api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) == 0;
        if (ready) api.SetPageSegMode(tesseract::PSM_AUTO);
    }
    ~Engine() { api.End(); }
};

Engine& engine()
{
    thread_local Engine kept;
    return kept;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
corbelia_recognize_text(const unsigned char* grey, int width, int height, int bytesPerLine, int deadlineMs,
                        corbelia::RecognizedTextSink take, void* sink)
{
    Engine& e = engine();
    if (!e.ready) return -1;
    e.api.SetImage(grey, width, height, 1, bytesPerLine);
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(deadlineMs);
    if (e.api.Recognize(&monitor) < 0) {
        e.api.Clear();
        return -1;
    }
    std::unique_ptr<char[]> raw(e.api.GetUTF8Text());
    e.api.Clear();
    if (!raw) return -1;
    take(raw.get(), sink);
    return 0;
}
