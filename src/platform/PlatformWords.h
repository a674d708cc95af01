#pragma once

#include <QString>

namespace corbelia {

// The one table of texts that name the original platform's own apps, places
// and keys, with the words this platform uses instead ("Show in Finder"
// becomes "Show in Files"). Every shown text that names one goes through it.
QString platformWords(const QString& text);

} // namespace corbelia
