#include "app/KeyEvents.h"

#include "interface/KeyCodes.h"

#include <QKeyEvent>
#include <array>
#include <utility>

namespace corbelia::KeyEvents {

namespace {

// The character keys of a US layout by the key they type unshifted.
constexpr std::array<std::pair<char, quint16>, 47> kCharacters = {{
    {'a', 0},   {'s', 1},   {'d', 2},   {'f', 3},   {'h', 4},   {'g', 5},   {'z', 6},   {'x', 7},
    {'c', 8},   {'v', 9},   {'b', 11},  {'q', 12},  {'w', 13},  {'e', 14},  {'r', 15},  {'y', 16},
    {'t', 17},  {'1', 18},  {'2', 19},  {'3', 20},  {'4', 21},  {'6', 22},  {'5', 23},  {'=', 24},
    {'9', 25},  {'7', 26},  {'-', 27},  {'8', 28},  {'0', 29},  {']', 30},  {'o', 31},  {'u', 32},
    {'[', 33},  {'i', 34},  {'p', 35},  {'l', 37},  {'j', 38},  {'\'', 39}, {'k', 40},  {';', 41},
    {'\\', 42}, {',', 43},  {'/', 44},  {'n', 45},  {'m', 46},  {'.', 47},  {'`', 50},
}};

// What Shift turns each key into, read back to the unshifted key.
constexpr std::array<std::pair<int, char>, 21> kShifted = {{
    {Qt::Key_Exclam, '1'},     {Qt::Key_At, '2'},         {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},    {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},  {Qt::Key_ParenRight, '0'}, {Qt::Key_Underscore, '-'}, {Qt::Key_Plus, '='},
    {Qt::Key_BraceLeft, '['},  {Qt::Key_BraceRight, ']'}, {Qt::Key_Bar, '\\'},       {Qt::Key_Colon, ';'},
    {Qt::Key_QuoteDbl, '\''},  {Qt::Key_Less, ','},       {Qt::Key_Greater, '.'},    {Qt::Key_Question, '/'},
    {Qt::Key_AsciiTilde, '`'},
}};

constexpr std::array<quint16, 15> kFunctionKeys = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113};

std::optional<char> baseCharacter(int key)
{
    for (const auto& [shifted, base] : kShifted)
        if (shifted == key) return base;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<char>('a' + (key - Qt::Key_A));
    if (key >= 0x20 && key < 0x7f) return static_cast<char>(key);
    return std::nullopt;
}

} // namespace

std::optional<int> functionKeyNumber(quint16 macCode)
{
    for (size_t i = 0; i < kFunctionKeys.size(); ++i)
        if (kFunctionKeys[i] == macCode) return static_cast<int>(i) + 1;
    return std::nullopt;
}

std::optional<quint16> macKeyCode(const QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Enter) return KeyCodes::keypadEnter;
    if (key == Qt::Key_Backtab) return KeyCodes::tab;
    if (const auto special = KeyCodes::macCode(key)) return static_cast<quint16>(*special);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F15) return kFunctionKeys[static_cast<size_t>(key - Qt::Key_F1)];
    if (const auto base = baseCharacter(key))
        for (const auto& [c, code] : kCharacters)
            if (c == *base) return code;
    return std::nullopt;
}

QString keyIgnoringModifiers(const QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return QStringLiteral("\r");
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return QStringLiteral("\t");
    if (key == Qt::Key_Space) return QStringLiteral(" ");
    if (const auto base = baseCharacter(key)) return QString(QChar(*base));
    return {};
}

std::optional<int> qtKey(quint16 macCode, const QString& key)
{
    const int special = KeyCodes::qtKey(macCode);
    if (special != Qt::Key_unknown) return special;
    if (const auto n = functionKeyNumber(macCode)) return Qt::Key_F1 + (*n - 1);
    for (const auto& [c, code] : kCharacters)
        if (code == macCode) return QChar(c).toUpper().unicode();
    if (!key.isEmpty()) return key.at(0).toUpper().unicode();
    return std::nullopt;
}

Qt::KeyboardModifiers Modifiers::qt() const
{
    Qt::KeyboardModifiers flags;
    if (command) flags |= Qt::ControlModifier;
    if (shift) flags |= Qt::ShiftModifier;
    if (option) flags |= Qt::AltModifier;
    if (control) flags |= Qt::MetaModifier;
    return flags;
}

Modifiers modifiers(Qt::KeyboardModifiers flags)
{
    return {flags.testFlag(Qt::ControlModifier), flags.testFlag(Qt::ShiftModifier), flags.testFlag(Qt::AltModifier),
            flags.testFlag(Qt::MetaModifier)};
}

} // namespace corbelia::KeyEvents
