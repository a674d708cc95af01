#include "viewers/OpenWith.h"

#include <QMimeDatabase>

#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace corbelia::OpenWith {

namespace {

QString contentType(const QString& path)
{
    return QMimeDatabase().mimeTypeForFile(path).name();
}

bool isOurs(GAppInfo* info)
{
    const char* id = g_app_info_get_id(info);
    return id && QString::fromUtf8(id).contains(QLatin1String("corbelia"), Qt::CaseInsensitive);
}

App appOf(GAppInfo* info)
{
    const char* id = g_app_info_get_id(info);
    const char* name = g_app_info_get_display_name(info);
    return {QString::fromUtf8(id ? id : ""), QString::fromUtf8(name ? name : "")};
}

} // namespace

std::optional<App> defaultApp(const QString& path)
{
    const QByteArray type = contentType(path).toUtf8();
    GAppInfo* info = g_app_info_get_default_for_type(type.constData(), FALSE);
    if (!info) return std::nullopt;
    std::optional<App> app;
    if (!isOurs(info)) app = appOf(info);
    g_object_unref(info);
    return app;
}

std::vector<App> apps(const QString& path)
{
    std::vector<App> list;
    if (const std::optional<App> first = defaultApp(path)) list.push_back(*first);
    const QByteArray type = contentType(path).toUtf8();
    GList* all = g_app_info_get_all_for_type(type.constData());
    for (GList* item = all; item; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        if (isOurs(info)) continue;
        const App app = appOf(info);
        if (std::find(list.begin(), list.end(), app) == list.end()) list.push_back(app);
    }
    g_list_free_full(all, g_object_unref);
    return list;
}

bool open(const QString& path, const App& app)
{
    const QByteArray id = app.id.toUtf8();
    GDesktopAppInfo* info = g_desktop_app_info_new(id.constData());
    if (!info) return false;
    // GIO builds the program's argument vector from its desktop entry and
    // spawns it directly: the path is one argument whatever it contains.
    GFile* file = g_file_new_for_path(path.toUtf8().constData());
    GList* files = g_list_append(nullptr, file);
    GError* error = nullptr;
    const gboolean started = g_app_info_launch(G_APP_INFO(info), files, nullptr, &error);
    if (error) g_error_free(error);
    g_list_free_full(files, g_object_unref);
    g_object_unref(info);
    return started;
}

QString label(const std::optional<App>& app)
{
    if (app && !app->name.isEmpty()) return QStringLiteral("Open in ") + app->name;
    return QStringLiteral("Open in its app");
}

} // namespace corbelia::OpenWith
