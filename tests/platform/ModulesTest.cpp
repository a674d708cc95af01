// The program's own modules, loaded on first use: a module that is there
// gives its entry point, one that is missing or lacks the name gives none,
// and asking again after a failure gives none again instead of a crash.

#include "platform/DesktopApps.h"
#include "platform/HeifCalls.h"
#include "platform/Modules.h"
#include "platform/PdfObjects.h"
#include "platform/PictureExif.h"

#include <gtest/gtest.h>

namespace corbelia {
namespace {

TEST(Modules, AnEntryPointIsFoundOnlyInAModuleThatIsThereAndHasIt)
{
    const struct {
        const char* module;
        const char* symbol;
        bool found;
    } cases[] = {
        {"corbelia_heif", CORBELIA_HEIF_ENTRY, true},
        {"corbelia_heif", "corbelia_no_such_entry", false},
        {"corbelia_exiv2", CORBELIA_EXIV2_ENTRY, true},
        {"corbelia_gio", CORBELIA_GIO_ENTRY, true},
        {"corbelia_qpdf", CORBELIA_QPDF_ENTRY, true},
        {"corbelia_no_such_module", CORBELIA_HEIF_ENTRY, false},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases)
            EXPECT_EQ(Modules::symbol(c.module, c.symbol) != nullptr, c.found) << c.module << " " << c.symbol;
}
} // namespace
} // namespace corbelia
