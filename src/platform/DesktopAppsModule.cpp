// The module that links GIO, for the desktop's applications (DesktopApps.h).

#include "platform/DesktopApps.h"

#include <QFile>

#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace {

using corbelia::DesktopApps::Entry;

// Copies the strings out, since GIO keeps ownership of them: the caller may release `info`
// straight afterwards. A null becomes an empty string.
Entry entryOf(GAppInfo* info)
{
    const char* id = g_app_info_get_id(info);
    const char* name = g_app_info_get_display_name(info);
    const char* file =
        G_IS_DESKTOP_APP_INFO(info) ? g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info)) : nullptr;
    return {QString::fromUtf8(id ? id : ""), QString::fromUtf8(name ? name : ""), QString::fromUtf8(file ? file : "")};
}

bool defaultFor(const QString& type, Entry& entry)
{
    const QByteArray name = type.toUtf8();
    GAppInfo* info = g_app_info_get_default_for_type(name.constData(), FALSE);
    if (!info) return false;
    entry = entryOf(info);
    // The lookup handed over a reference, dropped once the entry is copied; `entry` is left
    // untouched when there is no default.
    g_object_unref(info);
    return true;
}

std::vector<Entry> allFor(const QString& type)
{
    const QByteArray name = type.toUtf8();
    std::vector<Entry> entries;
    GList* all = g_app_info_get_all_for_type(name.constData());
    for (GList* item = all; item; item = item->next) entries.push_back(entryOf(static_cast<GAppInfo*>(item->data)));
    // Both the list and a reference to each item are ours, so one call frees them together.
    g_list_free_full(all, g_object_unref);
    return entries;
}

bool launch(const QString& id, const QString& path)
{
    const QByteArray name = id.toUtf8();
    GDesktopAppInfo* info = g_desktop_app_info_new(name.constData());
    if (!info) return false;
    // GIO builds the program's argument vector from its desktop entry and
    // spawns it directly: the path is one argument whatever it contains.
    GFile* file = g_file_new_for_path(QFile::encodeName(path).constData());
    // The list takes over the only reference to `file`, which is why `file` is not released
    // separately below.
    GList* files = g_list_append(nullptr, file);
    GError* error = nullptr;
    // True means that the program was started, not that it could open the file.
    const bool started = g_app_info_launch(G_APP_INFO(info), files, nullptr, &error);
    if (error) g_error_free(error);
    g_list_free_full(files, g_object_unref);
    g_object_unref(info);
    return started;
}

} // namespace

// C linkage keeps the symbol's name plain, so that it matches CORBELIA_GIO_ENTRY, and default
// visibility lets it be found in the loaded module. The table is static, so the pointer outlives
// the call.
extern "C" __attribute__((visibility("default"))) const corbelia::DesktopAppCalls* corbelia_gio_calls()
{
    static const corbelia::DesktopAppCalls calls{&defaultFor, &allFor, &launch};
    return &calls;
}
