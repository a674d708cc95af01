#include "interface/FontsAhead.h"

#include "platform/FontFiles.h"

#include <QFontDatabase>
#include <clocale>
#include <locale.h>

namespace corbelia {

namespace {

std::shared_future<void>& configurationRead()
{
    static std::shared_future<void> read;
    return read;
}

} // namespace

void FontsAhead::readConfiguration()
{
    if (configurationRead().valid()) return;
    // Fontconfig reads the numbers of its files by the locale's decimal
    // point: the thread reads by a locale of its own, which a change of the
    // process's locale meanwhile leaves alone.
    configurationRead() = std::async(std::launch::async, [] {
                              const locale_t own = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
                              const locale_t was = own ? uselocale(own) : locale_t(nullptr);
                              FontFiles::preferPlainFiles();
                              if (own) {
                                  uselocale(was);
                                  freelocale(own);
                              }
                          }).share();
}

void FontsAhead::waitForConfiguration()
{
    if (configurationRead().valid()) configurationRead().wait();
}

FontsAhead::FontsAhead()
    : m_list(std::async(std::launch::async, [] {
        waitForConfiguration();
        (void)QFontDatabase::families();
    }))
{
}

FontsAhead::~FontsAhead()
{
    m_list.wait();
}

} // namespace corbelia
