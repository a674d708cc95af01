/*
 * Turns a file path into a MIME type name, asks the desktop's records which applications handle
 * that type, and launches the one chosen. Default lookups go through one cache keyed by path,
 * which the plain lookup bypasses and the menu refreshes before building its rows. The remaining
 * entries are filtered, ranked by install place and cut to a limit.
 */
#include "viewers/OpenWith.h"

#include "interface/Toasts.h"
#include "platform/DesktopApps.h"
#include "platform/PlatformWords.h"

#include <QDesktopServices>
#include <QDir>
#include <QHash>
#include <QMimeDatabase>
#include <QUrl>
#include <QSet>
#include <algorithm>

namespace corbelia::OpenWith {

namespace {

// Holds "no default" as well as a found one, so a file without an application is not looked up
// again. There is no lock.
QHash<QString, std::optional<App>>& defaults()
{
    static QHash<QString, std::optional<App>> cache;
    return cache;
}

QString contentType(const QString& path)
{
    // In its default mode Qt weighs both the name and the content, so this may read the file.
    return QMimeDatabase().mimeTypeForFile(path).name();
}

bool isThisApp(const DesktopApps::Entry& entry)
{
    return entry.id.contains(QLatin1String("corbelia"), Qt::CaseInsensitive);
}

App appOf(const DesktopApps::Entry& entry)
{
    return {entry.id, entry.name, entry.file};
}

} // namespace

std::optional<App> lookUpDefaultApp(const QString& path)
{
    const std::optional<DesktopApps::Entry> entry = DesktopApps::defaultFor(contentType(path));
    // When this application is the default the answer is none, not the next best entry.
    if (!entry || isThisApp(*entry)) return std::nullopt;
    return appOf(*entry);
}

std::optional<App> defaultApp(const QString& path)
{
    auto& cache = defaults();
    const auto found = cache.constFind(path);
    // A hit may carry an empty optional, so presence in the hash is tested, not the value.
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
    // With home /home/u, /home/u/.local/share/applications/x.desktop is checked as x.desktop and
    // passes, while /home/u/.local/share/other/x.desktop keeps its .local part and is refused.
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
    int position = -1;
    for (const DesktopApps::Entry& entry : DesktopApps::allFor(contentType(path))) {
        // Counts before the filters, so skipped entries leave gaps but the desktop's order is
        // kept.
        ++position;
        if (isThisApp(entry)) continue;
        const App app = appOf(entry);
        if (first && (app == *first || app.id == first->id)) continue;
        const std::optional<int> rank = placeRank(app.file, home);
        if (!rank) continue;
        // An entry without an id is told apart by its file. The identity is taken after the rank
        // test, so a copy in a hidden folder does not block a later visible one.
        const QString identity = app.id.isEmpty() ? app.file : app.id;
        if (taken.contains(identity)) continue;
        taken.insert(identity);
        candidates.push_back({app, *rank, position});
    }
    // Ranks 2, 0, 1, 0 at positions 0 to 3 come out as positions 1, 3, 2, 0. The limit is applied
    // after this, so a well-placed entry late in the desktop's list still gets in.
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
    // Has to come before apps(path), which reads the default from the cache both to put it first
    // and to leave it out of the others.
    defaults().insert(path, lookUpDefaultApp(path));
    const std::vector<App> list = apps(path);
    QList<MenuEntry> rows;
    for (const App& app : list) {
        MenuItem item;
        item.id = freshMenuID();
        item.title = QStringLiteral("Open in ") + app.name;
        // Captures copies, because the row's action runs after this list is gone.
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
    // A plain App matches the other overload exactly, so this does not call itself.
    open(path, *app);
}

bool open(const QString& path, const App& app)
{
    const bool started = DesktopApps::launch(app.id, path);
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
