/*
 * Forwards restyling to one atomically stored function pointer; until one is set, texts pass
 * through unchanged.
 */
#include "pages/PageStyle.h"

#include <atomic>

namespace corbelia {

namespace {
std::atomic<PageStyle::Restyler> restyler{nullptr};
}

void PageStyle::setRestyler(Restyler r)
{
    restyler.store(r);
}

void PageStyle::restyle(AttributedText& text, const Look& look)
{
    if (Restyler r = restyler.load()) r(text, look);
}

} // namespace corbelia
