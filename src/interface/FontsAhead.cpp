#include "interface/FontsAhead.h"

#include "platform/FontFiles.h"

#include <QFontDatabase>
#include <clocale>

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
    // The application object sets the locale from the environment as it is
    // made, and fontconfig reads the numbers of its files by the locale's
    // decimal point: set first, the locale is the same all through the read.
    std::setlocale(LC_ALL, "");
    configurationRead() = std::async(std::launch::async, [] { FontFiles::preferPlainFiles(); }).share();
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
