#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace corbelia {

// The desktop's records of its applications (their desktop entries), read
// through the module that links GIO (libcorbelia_gio.so), loaded the first
// time an application is asked for so that starting the program loads no
// GIO. Without the module no application is known and none can be started.
// Main thread.
namespace DesktopApps {

struct Entry {
    QString id;   // the desktop entry's id, "org.example.Viewer.desktop"
    QString name; // its display name
    QString file; // where its desktop entry lies; empty when unknown
};

// The application the desktop opens files of the MIME type with; none when
// it has none.
std::optional<Entry> defaultFor(const QString& type);
// All the applications that say they open the MIME type, in the desktop's
// order.
std::vector<Entry> allFor(const QString& type);
// Starts the application with the file as its one argument, directly from
// its desktop entry and never through a shell; false when it cannot be.
bool launch(const QString& id, const QString& path);

} // namespace DesktopApps

// The module's table of calls, one per function above; private to this
// layer and the module.
struct DesktopAppCalls {
    bool (*defaultFor)(const QString& type, DesktopApps::Entry& entry);
    std::vector<DesktopApps::Entry> (*allFor)(const QString& type);
    bool (*launch)(const QString& id, const QString& path);
};

#define CORBELIA_GIO_ENTRY "corbelia_gio_calls"

} // namespace corbelia
