#pragma once

#include <QString>
#include <QtGlobal>

namespace corbelia {

// The short size label of cards and viewers: "512 B", "12 K", "3.4 M",
// "1.25 G" (binary units, bands chosen by the count itself).
QString formatByteSize(qint64 bytes);

} // namespace corbelia
