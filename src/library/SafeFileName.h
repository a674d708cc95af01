#pragma once

#include <QString>

namespace corbelia {

// Turns any title into a name that can stand as one path component: no "/",
// no NUL, no leading dots, at most 240 bytes of UTF-8, never empty.
QString safeFileName(const QString& title);
// The `n`th name to try for `title` where names clash: the safe name itself
// for 1, then "Name 2.ext", "Name 3.ext" and so on.
QString numberedFileName(const QString& title, int n);

} // namespace corbelia
