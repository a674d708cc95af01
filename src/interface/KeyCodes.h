#pragma once

#include <QtCore/qnamespace.h>
#include <optional>

namespace corbelia {

// The one table from the original platform's virtual key codes, which the
// key handling of the interface is written in, to Qt's keys.
namespace KeyCodes {
constexpr int returnKey = 36, tab = 48, space = 49, deleteKey = 51, escape = 53, keypadEnter = 76, home = 115,
              pageUp = 116, forwardDelete = 117, end = 119, pageDown = 121, left = 123, right = 124, down = 125,
              up = 126;
std::optional<int> macCode(int qtKey);
int qtKey(int macCode);
} // namespace KeyCodes

} // namespace corbelia
