#pragma once

#include <QString>
#include <QtGlobal>

namespace corbelia {

// Choosing another library folder, and the alerts shown when the library
// does not come up. None of them is shown in a background run.
void chooseLibrary();
void reportLibraryProblems();
void showAlreadyOpenAlert(qint32 pid);
void askForMissingLibrary();
void showOpenFailureAlert();
// Shows what the library must say whole in an alert over the window, which
// stays until the person dismisses it; the window goes on meanwhile.
void showLibraryAlert(const QString& sentence);

// Shows the library's root folder selected in Files (the desktop's file
// manager), or its parent folder opened when no file manager takes the
// request.
void showLibraryInFiles();

// Asks the running copy with that process id to come to the front; false
// when no such process runs. The copies hear it on the session bus.
bool showOtherCopy(qint32 pid);
// Brings this copy's window to the front when it is the one asked for.
void listenForShowRequests();
inline constexpr const char* showCopyNotification = "app.corbelia.show-copy";

} // namespace corbelia
