#pragma once

#include <QString>

namespace corbelia {

// The first path in `folder` at which nothing lies yet: the name itself,
// then the name with " (1)", " (2)", … before its extension. Checking and
// writing are two steps, so writers still refuse to replace a file. Any
// thread.
QString freeFileName(const QString& folder, const QString& name);

} // namespace corbelia
