#include "viewers/OpenWith.h"

#include "interface/Toasts.h"
#include "platform/PlatformWords.h"

#include <QDesktopServices>
#include <QDir>
#include <QHash>
#include <QMimeDatabase>
#include <QUrl>
#include <QFile>
#include <QSet>
#include <algorithm>

#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace corbelia::OpenWith {

namespace {

QHash<QString, std::optional<App>>& defaults()
{
    static QHash<QString, std::optional<App>> cache;
    return cache;
}

QString contentType(const QString& path)
{
    return QMimeDatabase().mimeTypeForFile(path).name();
}

bool isThisApp(GAppInfo* info)
{
    const char* id = g_app_info_get_id(info);
    return id && QString::fromUtf8(id).contains(QLatin1String("corbelia"), Qt::CaseInsensitive);
}

App appOf(GAppInfo* info)
{
    const char* id = g_app_info_get_id(info);
    const char* name = g_app_info_get_display_name(info);
    const char* file = G_IS_DESKTOP_APP_INFO(info) ? g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info)) : nullptr;
    return {QString::fromUtf8(id ? id : ""), QString::fromUtf8(name ? name : ""), QString::fromUtf8(file ? file : "")};
}

} // namespace

std::optional<App> lookUpDefaultApp(const QString& path)
{
    const QByteArray type = contentType(path).toUtf8();
    GAppInfo* info = g_app_info_get_default_for_type(type.constData(), FALSE);
    if (!info) return std::nullopt;
    std::optional<App> app;
    if (!isThisApp(info)) app = appOf(info);
    g_object_unref(info);
    return app;
}

std::optional<App> defaultApp(const QString& path)
{
    auto& cache = defaults();
    const auto found = cache.constFind(path);
    if (found != cache.constEnd()) return *found;
    const std::optional<App> app = lookUpDefaultApp(path);
    cache.insert(path, app);
    return app;
}

void forgetDefaults()
{
    defaults().clear();
}

std::optional<int> placeRank(const QString& entryFile, const QString& home)
{
    if (entryFile.contains(QLatin1String("/.cache/")) || entryFile.contains(QLatin1String("/Library/Caches/")))
        return std::nullopt;
    // The user's own folder is itself hidden (~/.local/share): only what lies
    // below an applications folder is held against it.
    const QString own = home + QStringLiteral("/.local/share/applications/");
    const bool mine = entryFile.startsWith(own);
    const QString checked = mine ? entryFile.mid(own.size()) : entryFile;
    for (const QString& part : checked.split(u'/', Qt::SkipEmptyParts))
        if (part.startsWith(u'.')) return std::nullopt;
    if (entryFile.startsWith(QLatin1String("/usr/share/applications/")) ||
        entryFile.startsWith(QLatin1String("/usr/local/share/applications/")))
        return 0;
    if (mine) return 1;
    return 2;
}

std::vector<App> apps(const QString& path, int limit)
{
    const std::optional<App> first = defaultApp(path);
    const QString home = QDir::homePath();
    struct Candidate {
        App app;
        int rank;
        int position;
    };
    std::vector<Candidate> candidates;
    QSet<QString> taken;
    const QByteArray type = contentType(path).toUtf8();
    GList* all = g_app_info_get_all_for_type(type.constData());
    int position = 0;
    for (GList* item = all; item; item = item->next, ++position) {
        auto* info = static_cast<GAppInfo*>(item->data);
        if (isThisApp(info)) continue;
        const App app = appOf(info);
        if (first && (app == *first || app.id == first->id)) continue;
        const std::optional<int> rank = placeRank(app.file, home);
        if (!rank) continue;
        const QString identity = app.id.isEmpty() ? app.file : app.id;
        if (taken.contains(identity)) continue;
        taken.insert(identity);
        candidates.push_back({app, *rank, position});
    }
    g_list_free_full(all, g_object_unref);
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.position < b.position;
    });
    std::vector<App> list;
    for (const Candidate& candidate : candidates) {
        if (static_cast<int>(list.size()) >= limit) break;
        list.push_back(candidate.app);
    }
    return list;
}

std::vector<App> apps(const QString& path)
{
    std::vector<App> list;
    if (const std::optional<App> first = defaultApp(path)) list.push_back(*first);
    for (const App& app : apps(path, 4)) list.push_back(app);
    return list;
}

QList<MenuEntry> menuItems(const QString& path)
{
    defaults().insert(path, lookUpDefaultApp(path));
    const std::vector<App> list = apps(path);
    QList<MenuEntry> rows;
    for (const App& app : list) {
        MenuItem item;
        item.id = freshMenuID();
        item.title = QStringLiteral("Open in ") + app.name;
        item.action = [path, app] { open(path, app); };
        rows.append(MenuEntry::makeItem(item));
    }
    return rows;
}

void open(const QString& path, const std::optional<App>& app)
{
    if (!app) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        return;
    }
    open(path, *app);
}

bool open(const QString& path, const App& app)
{
    bool started = false;
    const QByteArray id = app.id.toUtf8();
    if (GDesktopAppInfo* info = g_desktop_app_info_new(id.constData())) {
        // GIO builds the program's argument vector from its desktop entry and
        // spawns it directly: the path is one argument whatever it contains.
        GFile* file = g_file_new_for_path(QFile::encodeName(path).constData());
        GList* files = g_list_append(nullptr, file);
        GError* error = nullptr;
        started = g_app_info_launch(G_APP_INFO(info), files, nullptr, &error);
        if (error) g_error_free(error);
        g_list_free_full(files, g_object_unref);
        g_object_unref(info);
    }
    if (!started)
        Toasts::shared().show(QStringLiteral("Couldn’t open it in ") + app.name,
                              platformWords(QStringLiteral("Try another app, or open it from Finder.")),
                              QStringLiteral("exclamationmark.circle"));
    return started;
}

QString label(const std::optional<App>& app)
{
    if (app && !app->name.isEmpty()) return QStringLiteral("Open in ") + app->name;
    return QStringLiteral("Open in its app");
}

} // namespace corbelia::OpenWith
