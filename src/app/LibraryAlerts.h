#pragma once

#include <QtGlobal>

namespace corbelia {

// Choosing another library folder, and the alerts shown when the library
// does not come up. None of them is shown in a background run.
void chooseLibrary();
void reportLibraryProblems();
void showAlreadyOpenAlert(qint32 pid);
void askForMissingLibrary();
void showOpenFailureAlert();

} // namespace corbelia
