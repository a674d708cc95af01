#pragma once

#include <QImage>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace Poppler {
class Page;
class TextBox;
}

namespace corbelia {

// A PDF page drawn within a time budget. Poppler asks between drawing
// commands whether to go on; a page of millions of commands stops at the
// next ask once its budget has passed, once its owner cancelled it or once
// the application quits, so that neither a thumbnail worker nor a viewer
// nor the quit waits on one page. Any thread; the page belongs to the
// calling thread, as poppler asks.
class PDFRender {
public:
    // What a thumbnail or a viewer's page may take, on a loaded machine
    // and in the sanitizer build too.
    static constexpr std::chrono::milliseconds budget{10'000};

    // Page::renderToImage's box (x, y, w, h of -1 draw the whole page); a
    // null image when the page cannot be drawn or was cut short (poppler
    // keeps nothing of a page it stopped). `cancelled`, when given, is read
    // at every ask and must outlive the call.
    static QImage draw(const Poppler::Page& page, double xres, double yres, int x = -1, int y = -1, int w = -1,
                       int h = -1, std::chrono::milliseconds within = budget,
                       const std::atomic<bool>* cancelled = nullptr);

    // Whether poppler lists the page's words within the budget: false for a
    // page of endless drawing, whose text is not worth reading, and at quit.
    static bool wordsWithin(const Poppler::Page& page, std::chrono::milliseconds within = budget);
    // The words themselves, or none past the budget.
    static std::optional<std::vector<std::unique_ptr<Poppler::TextBox>>>
    textWithin(const Poppler::Page& page, std::chrono::milliseconds within = budget);

    // Cuts short every render under way and every later one: the
    // application is going. Any thread.
    static void stopAll();
};

} // namespace corbelia
