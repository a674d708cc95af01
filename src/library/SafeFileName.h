#pragma once

#include <QString>

namespace corbelia {

// Turns any title into a name that can stand as one path component: no "/",
// no NUL, no leading dots, at most 240 bytes of UTF-8, never empty.
QString safeFileName(const QString& title);

} // namespace corbelia
