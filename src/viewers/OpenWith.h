#pragma once

#include "interface/MenuEntry.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

// The applications that open a file, from the desktop's own records,
// and opening a file with one of them: the program is started directly,
// never through a shell, with the file as one argument. This application
// never offers itself. Main thread.
namespace OpenWith {
struct App {
    App(QString id, QString name, QString file = QString())
        : id(std::move(id))
        , name(std::move(name))
        , file(std::move(file))
    {
    }
    QString id;   // the desktop entry's id, "org.example.Viewer.desktop"
    QString name; // its display name
    QString file; // where its desktop entry lies
    bool operator==(const App&) const = default;
};

// The default application for the file's type, asked once per path and then
// answered from memory (a menu of the file asks afresh); none when there is
// none or it is this application.
std::optional<App> defaultApp(const QString& path);
std::optional<App> lookUpDefaultApp(const QString& path);
// Where an application's entry is installed: 0 for the system's folders, 1
// for the user's own, 2 elsewhere, none for hidden folders and caches.
std::optional<int> placeRank(const QString& entryFile, const QString& home);
// The other applications that open the file, best place first, at most `limit`.
std::vector<App> apps(const QString& path, int limit);
// The default application, then at most four others: what a menu offers.
std::vector<App> apps(const QString& path);
// "Open in " rows: the default application, then at most four others.
QList<MenuEntry> menuItems(const QString& path);
// Opens the file with an application, or with the desktop's default one;
// a failure shows a toast that names the application.
void open(const QString& path, const std::optional<App>& app);
// True when the application started.
bool open(const QString& path, const App& app);
// "Open in " and the name, or "Open in its app" without one.
QString label(const std::optional<App>& app);
// Forgets the remembered default applications (tests).
void forgetDefaults();
} // namespace OpenWith

} // namespace corbelia
