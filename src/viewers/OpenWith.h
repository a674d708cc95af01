#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace corbelia {

// The applications that open a file, from the desktop's own records (GIO),
// and opening a file with one of them: the program is started directly,
// never through a shell, with the file as one argument.
namespace OpenWith {
struct App {
    QString id; // the desktop entry's id, "org.example.Viewer.desktop"
    QString name;
    bool operator==(const App&) const = default;
};
// The default application for the file's type; none when there is none or
// it is this application.
std::optional<App> defaultApp(const QString& path);
// The default first, then the others.
std::vector<App> apps(const QString& path);
bool open(const QString& path, const App& app);
// "Open in " and the name, or "Open in its app" without one.
QString label(const std::optional<App>& app);
} // namespace OpenWith

} // namespace corbelia
