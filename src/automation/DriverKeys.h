#pragma once

#include <QString>
#include <QtCore/qnamespace.h>
#include <optional>

namespace corbelia {

// The key tables of the driver's synthetic keystrokes. Command files name
// keys by virtual key codes (36 Return, 53 Escape); these say which
// characters a key of a code carries and which code types a character.
namespace DriverKeys {
// The characters a synthetic key event of `code` carries, for the 28 keys
// scripts press by code (Return is "\r", the arrows their function-key
// characters, "a" for 0, ...); none for any other code.
std::optional<QString> keyName(int code);
// The code of a character key for the 47 characters scripts type (the
// lower-case letters, the digits, = - ] [ ' ; \ , / . and the blank); none
// for any other character, an upper-case letter included.
std::optional<int> characterKeyCode(QChar c);
// The first character whose code is `code`, as a string, or none.
std::optional<QString> character(int code);
// The characters of a key: its name, else its character, else empty.
QString baseCharacters(int code);
// The Qt key of a code: the special keys by the shared table, character keys
// by the character they type, Qt::Key_unknown otherwise.
int qtKey(int code);
// The modifier flags of the words "cmd", "shift", "alt" and "ctrl" in the
// words from `from` on; other words are ignored.
Qt::KeyboardModifiers modifiers(const QStringList& words, int from);
} // namespace DriverKeys

} // namespace corbelia
