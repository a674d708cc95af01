#include "media/PDFRender.h"

#include <QCoreApplication>
#include <QVariant>
#include <mutex>
#include <poppler-qt6.h>

namespace corbelia {

namespace {

std::atomic<bool>& quitting()
{
    static std::atomic<bool> flag{false};
    return flag;
}

// What one render's asks read; lives on the calling thread's stack for the
// length of the call.
struct Watch {
    std::chrono::steady_clock::time_point deadline;
    const std::atomic<bool>* cancelled;
    bool fired = false; // once true, stays
};

bool shouldStop(const QVariant& closure)
{
    auto* watch = reinterpret_cast<Watch*>(closure.value<quintptr>());
    if (!watch) return false;
    if (!watch->fired)
        watch->fired = quitting().load(std::memory_order_relaxed) ||
                       (watch->cancelled && watch->cancelled->load(std::memory_order_relaxed)) ||
                       std::chrono::steady_clock::now() >= watch->deadline;
    return watch->fired;
}

// The quit cuts renders short before the workers that run them are joined.
void stopAtQuit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { PDFRender::stopAll(); });
    });
}

} // namespace

QImage PDFRender::draw(const Poppler::Page& page, double xres, double yres, int x, int y, int w, int h,
                                  std::chrono::milliseconds within, const std::atomic<bool>* cancelled)
{
    stopAtQuit();
    Watch watch{std::chrono::steady_clock::now() + within, cancelled};
    const QVariant closure = QVariant::fromValue(reinterpret_cast<quintptr>(&watch));
    if (shouldStop(closure)) return {};
    QImage image = page.renderToImage(xres, yres, x, y, w, h, Poppler::Page::Rotate0, nullptr, nullptr, shouldStop,
                                      closure);
    return watch.fired ? QImage() : image;
}

bool PDFRender::wordsWithin(const Poppler::Page& page, std::chrono::milliseconds within)
{
    return textWithin(page, within).has_value();
}

std::optional<std::vector<std::unique_ptr<Poppler::TextBox>>> PDFRender::textWithin(const Poppler::Page& page,
                                                                                   std::chrono::milliseconds within)
{
    stopAtQuit();
    Watch watch{std::chrono::steady_clock::now() + within, nullptr};
    const QVariant closure = QVariant::fromValue(reinterpret_cast<quintptr>(&watch));
    if (shouldStop(closure)) return std::nullopt;
    std::vector<std::unique_ptr<Poppler::TextBox>> boxes = page.textList(Poppler::Page::Rotate0, shouldStop, closure);
    if (watch.fired) return std::nullopt;
    return boxes;
}

void PDFRender::stopAll()
{
    quitting().store(true);
}

} // namespace corbelia
