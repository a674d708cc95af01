#include "interface/FontsAhead.h"

#include "platform/FontFiles.h"
#include "platform/ReadAhead.h"

#include <QFontDatabase>
#include <clocale>
#include <locale.h>

namespace corbelia {

namespace {

ReadAhead& configurationRead()
{
    static ReadAhead read;
    return read;
}

} // namespace

void FontsAhead::readConfiguration()
{
    // Fontconfig reads the numbers of its files by the locale's decimal
    // point: the thread reads by a locale of its own, which a change of the
    // process's locale meanwhile leaves alone.
    configurationRead().start([] {
        const locale_t own = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        const locale_t was = own ? uselocale(own) : locale_t(nullptr);
        FontFiles::preferPlainFiles();
        if (own) {
            uselocale(was);
            freelocale(own);
        }
    });
}

void FontsAhead::waitForConfiguration()
{
    configurationRead().wait();
}

void FontsAhead::waitForList()
{
    ReadAhead::fontList().wait();
}

bool FontsAhead::hasFamily(const QString& family)
{
    waitForList();
    return QFontDatabase::hasFamily(family);
}

FontsAhead::FontsAhead()
{
    ReadAhead::fontList().start([] {
        waitForConfiguration();
        (void)QFontDatabase::families();
    });
}

FontsAhead::~FontsAhead()
{
    waitForList();
}

} // namespace corbelia
