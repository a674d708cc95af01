/*
 * Runs poppler's drawing and text listing under a PDFBudget made for each call. The budget is
 * asked once before any work starts, then by poppler through the callback, and fired() decides
 * whether the result is kept.
 */
#include "media/PDFRender.h"

#include "media/PDFBudget.h"

#include <poppler-qt6.h>

namespace corbelia {

QImage PDFRender::draw(const Poppler::Page& page, double xres, double yres, int x, int y, int w, int h,
                                  std::chrono::milliseconds within, const std::atomic<bool>* cancelled)
{
    PDFBudget budget(within, cancelled);
    if (budget.spent()) return {};
    QImage image = page.renderToImage(xres, yres, x, y, w, h, Poppler::Page::Rotate0, nullptr, nullptr,
                                      PDFBudget::stopQt, budget.closure());
    // Tests fired() rather than spent(): a page finished just before the deadline is kept even if
    // the time has passed by now.
    return budget.fired() ? QImage() : image;
}

bool PDFRender::wordsWithin(const Poppler::Page& page, std::chrono::milliseconds within)
{
    // A page without words still gives true, as its empty list is a value.
    return textWithin(page, within).has_value();
}

std::optional<std::vector<std::unique_ptr<Poppler::TextBox>>> PDFRender::textWithin(const Poppler::Page& page,
                                                                                   std::chrono::milliseconds within)
{
    PDFBudget budget(within);
    if (budget.spent()) return std::nullopt;
    std::vector<std::unique_ptr<Poppler::TextBox>> boxes =
        page.textList(Poppler::Page::Rotate0, PDFBudget::stopQt, budget.closure());
    if (budget.fired()) return std::nullopt;
    return boxes;
}

void PDFRender::stopAll()
{
    PDFBudget::stopAll();
}

} // namespace corbelia
