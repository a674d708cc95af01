#pragma once

#include <QString>
#include <optional>

namespace corbelia {

// Which library folder opens: the root at launch, and a switch to another
// folder (Library::switchLibrary), which the quit carries out by starting a
// new copy. Main thread only.

// The library root used when nothing else is chosen: CORBELIA_LIBRARY, else
// the default "libraryPath", else ~/Corbelia.
QString defaultLibraryRoot();
// The folder a switch chose, until the relaunch takes it.
std::optional<QString> pendingLibrarySwitch();
// Drops a pending switch (the quit that would carry it out was cancelled).
void cancelLibrarySwitch();
// At quit, with a switch pending: stores the choice as "libraryPath" and
// starts a new copy once this one has ended.
void relaunchForLibrary();

} // namespace corbelia
