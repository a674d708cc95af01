#include "interface/KeyCodes.h"

#include <array>
#include <utility>

namespace corbelia::KeyCodes {

namespace {
constexpr std::array<std::pair<int, int>, 15> kTable = {{
    {returnKey, Qt::Key_Return},
    {tab, Qt::Key_Tab},
    {space, Qt::Key_Space},
    {deleteKey, Qt::Key_Backspace},
    {escape, Qt::Key_Escape},
    {keypadEnter, Qt::Key_Enter},
    {home, Qt::Key_Home},
    {pageUp, Qt::Key_PageUp},
    {forwardDelete, Qt::Key_Delete},
    {end, Qt::Key_End},
    {pageDown, Qt::Key_PageDown},
    {left, Qt::Key_Left},
    {right, Qt::Key_Right},
    {down, Qt::Key_Down},
    {up, Qt::Key_Up},
}};
} // namespace

std::optional<int> macCode(int key)
{
    for (const auto& [mac, qt] : kTable)
        if (qt == key) return mac;
    return std::nullopt;
}

int qtKey(int code)
{
    for (const auto& [mac, qt] : kTable)
        if (mac == code) return qt;
    return Qt::Key_unknown;
}

} // namespace corbelia::KeyCodes
