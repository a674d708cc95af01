#include "search/TextRecognition.h"

#include "search/PictureLabels.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <leptonica/allheaders.h>
#include <omp.h>

#include <atomic>
#include <memory>

namespace corbelia {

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

constexpr std::chrono::milliseconds usualLimit = std::chrono::seconds(30);
std::atomic<qint64> limitMs{usualLimit.count()};

} // namespace

std::chrono::milliseconds TextRecognition::recognitionLimit()
{
    return std::chrono::milliseconds(limitMs.load(std::memory_order_relaxed));
}

void TextRecognition::setRecognitionLimitForTesting(std::optional<std::chrono::milliseconds> limit)
{
    limitMs.store(limit.value_or(usualLimit).count(), std::memory_order_relaxed);
}

TextRecognition::Recognized TextRecognition::recognizeText(const QImage& picture, bool labels)
{
    Recognized out;
    if (labels) out.labels = pictureLabels(picture);
    if (picture.isNull() || picture.width() < 3 || picture.height() < 3) return out;
    Engine& e = engine();
    if (!e.ready) return out;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    e.api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    // A picture gets a deadline of its own: a page of noise must not take
    // the time of the pages after it. One past it gives nothing (its words
    // are then only half made, which the engine's text cannot be read from).
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(int(recognitionLimit().count()));
    if (e.api.Recognize(&monitor) < 0) {
        e.api.Clear();
        return out;
    }
    std::unique_ptr<char[]> raw(e.api.GetUTF8Text());
    e.api.Clear();
    if (!raw) return out;
    QStringList lines;
    for (const QString& line : QString::fromUtf8(raw.get()).split(u'\n')) {
        const QString bare = line.trimmed();
        if (!bare.isEmpty()) lines << bare;
    }
    if (!lines.isEmpty()) out.text = lines.join(u'\n');
    return out;
}

} // namespace corbelia
