#pragma once

#include <QStringList>

namespace corbelia {

// Shows files selected in the desktop's file manager, one window for all;
// without one that answers, opens the first file's folder.
void showInFiles(const QStringList& paths);

} // namespace corbelia
