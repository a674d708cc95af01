#pragma once

#include <QObject>

namespace corbelia {

// Watches a folder tree for file-system events.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    FolderWatcher() = default;
};

} // namespace corbelia
