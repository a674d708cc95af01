#pragma once

#include <QString>

namespace corbelia {

// The app's texts are written once, with names of apps, places and keys
// that are not this desktop's; this is the one table of the words shown here
// instead ("Show in Finder" becomes "Show in Files"). Every shown text that
// names one goes through it.
QString platformWords(const QString& text);
// Only the shortcut labels written with key glyphs, in this desktop's words:
// "⇧⌘G" becomes "Ctrl+Shift+G", "⌥B" "Alt+B", a key alone "⌫" "Backspace".
QString keyWords(const QString& text);

} // namespace corbelia
