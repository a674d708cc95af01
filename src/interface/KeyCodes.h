#pragma once

#include <QChar>
#include <QtCore/qnamespace.h>
#include <optional>

namespace corbelia {

// The one table from the virtual key codes (36 is Return, 53 Escape) which
// the key handling of the interface and the stored shortcuts are written in, to
// Qt's keys: the special keys, the function keys and the character keys of
// a US layout.
namespace KeyCodes {
constexpr int returnKey = 36, tab = 48, space = 49, deleteKey = 51, escape = 53, keypadEnter = 76, home = 115,
              pageUp = 116, forwardDelete = 117, end = 119, pageDown = 121, left = 123, right = 124, down = 125,
              up = 126;
// The context-menu key (Qt's Menu key), which keyCode gives; no special key
// of macCode's table.
constexpr int contextMenu = 110;
// The special keys only (Return, Tab, Space, the deletes, Escape, the
// arrows and the page keys); none for any other Qt key.
std::optional<int> macCode(int qtKey);
// The special key of a code, Qt::Key_unknown for any other code.
int qtKey(int macCode);

// The code of the character key that types `unshifted` with no modifiers
// on a US layout ('a', '1', '/', ...), or none.
std::optional<int> characterCode(QChar unshifted);
// The character a character key's code types unshifted, or none.
std::optional<QChar> character(int macCode);
// What a Qt key of a printable character is unshifted: letters lower-cased,
// Shift's symbols read back to their key ("!" gives '1'); none for keys that
// type nothing.
std::optional<QChar> unshifted(int qtKey);

// F1 ... F15: the number of a function key's code (1 for F1), or none.
std::optional<int> functionKeyNumber(int macCode);
// The code of function key `number` (1 ... 15), or none.
std::optional<int> functionKeyCode(int number);
// The code of the key behind a Qt key, of any kind: the special keys (Enter
// as the keypad's, Backtab as Tab), the function keys and the character
// keys; none for a key with no code.
std::optional<int> keyCode(int qtKey);
} // namespace KeyCodes

} // namespace corbelia
