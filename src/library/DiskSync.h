#pragma once

#include <QObject>

namespace corbelia {

// Batches file-system events of the library folder into database updates,
// then asks the library to reload.
class DiskSync : public QObject {
    Q_OBJECT
public:
    DiskSync() = default;
};

} // namespace corbelia
