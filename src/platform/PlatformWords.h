#pragma once

#include <QString>

namespace corbelia {

// The one table of texts that name the original platform's own apps, places
// and keys, with the words this platform uses instead ("Show in Finder"
// becomes "Show in Files"). Every shown text that names one goes through it.
QString platformWords(const QString& text);
// Only the shortcut labels written with the original platform's key glyphs,
// in this platform's words: "⇧⌘G" becomes "Ctrl+Shift+G", "⌥B" "Alt+B".
QString keyWords(const QString& text);

} // namespace corbelia
