/*
 * Passes each request to a table of functions fetched from a separately loaded module. Without the
 * table, the answers are no default, an empty list and a failed launch.
 */
#include "platform/DesktopApps.h"

#include "platform/Modules.h"

namespace corbelia::DesktopApps {

namespace {

const DesktopAppCalls* gio()
{
    // The first result is kept, null included, so a failed load is not tried again.
    static const DesktopAppCalls* const calls = Modules::calls<DesktopAppCalls>("corbelia_gio", CORBELIA_GIO_ENTRY);
    return calls;
}

} // namespace

std::optional<Entry> defaultFor(const QString& type)
{
    const DesktopAppCalls* calls = gio();
    Entry entry;
    if (!calls || !calls->defaultFor(type, entry)) return std::nullopt;
    return entry;
}

std::vector<Entry> allFor(const QString& type)
{
    const DesktopAppCalls* calls = gio();
    return calls ? calls->allFor(type) : std::vector<Entry>();
}

bool launch(const QString& id, const QString& path)
{
    const DesktopAppCalls* calls = gio();
    return calls && calls->launch(id, path);
}

} // namespace corbelia::DesktopApps
