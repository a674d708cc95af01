/*
 * Translates between Qt's keys and the virtual key codes by searching small constant tables from
 * the front. keyCode is the widest way in: it settles a few keys by hand, then tries the special,
 * function and character keys in turn, using the narrower lookups. A miss gives an empty optional,
 * except in qtKey, which gives Key_unknown.
 */
#include "interface/KeyCodes.h"

#include <array>
#include <utility>

namespace corbelia::KeyCodes {

namespace {
// Read in both directions, so a number should stand only once on either side: of two equal ones,
// the search finds the earlier row.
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

// The character keys of a US layout by the key they type unshifted.
constexpr std::array<std::pair<char, int>, 47> kCharacters = {{
    {'a', 0},   {'s', 1},   {'d', 2},   {'f', 3},   {'h', 4},   {'g', 5},   {'z', 6},   {'x', 7},
    {'c', 8},   {'v', 9},   {'b', 11},  {'q', 12},  {'w', 13},  {'e', 14},  {'r', 15},  {'y', 16},
    {'t', 17},  {'1', 18},  {'2', 19},  {'3', 20},  {'4', 21},  {'6', 22},  {'5', 23},  {'=', 24},
    {'9', 25},  {'7', 26},  {'-', 27},  {'8', 28},  {'0', 29},  {']', 30},  {'o', 31},  {'u', 32},
    {'[', 33},  {'i', 34},  {'p', 35},  {'l', 37},  {'j', 38},  {'\'', 39}, {'k', 40},  {';', 41},
    {'\\', 42}, {',', 43},  {'/', 44},  {'n', 45},  {'m', 46},  {'.', 47},  {'`', 50},
}};

// What Shift turns each key into, read back to the unshifted key.
constexpr std::array<std::pair<int, char>, 21> kShifted = {{
    {Qt::Key_Exclam, '1'},     {Qt::Key_At, '2'},          {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},    {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'},  {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},  {Qt::Key_ParenRight, '0'},  {Qt::Key_Underscore, '-'}, {Qt::Key_Plus, '='},
    {Qt::Key_BraceLeft, '['},  {Qt::Key_BraceRight, ']'},  {Qt::Key_Bar, '\\'},       {Qt::Key_Colon, ';'},
    {Qt::Key_QuoteDbl, '\''},  {Qt::Key_Less, ','},        {Qt::Key_Greater, '.'},    {Qt::Key_Question, '/'},
    {Qt::Key_AsciiTilde, '`'},
}};

// The position is the function key's number less one: F1 is 122 at index 0, F5 is 96 at index 4.
// Reordering the entries would renumber the keys.
constexpr std::array<int, 15> kFunctionKeys = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113};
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

std::optional<int> keyCode(int key)
{
    if (key == Qt::Key_Enter) return keypadEnter;
    // Qt reports Shift+Tab as Backtab, which no table holds.
    if (key == Qt::Key_Backtab) return tab;
    if (key == Qt::Key_Menu) return contextMenu;
    // Must come before the character step, which returns whatever it finds: Space would become '
    // ', which kCharacters lacks, and end with no code.
    if (const std::optional<int> special = macCode(key)) return special;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F15) return functionKeyCode(key - Qt::Key_F1 + 1);
    // Two steps: Key_Exclam becomes '1', then code 18. A character outside the US table ends with
    // none.
    if (const std::optional<QChar> base = unshifted(key)) return characterCode(*base);
    return std::nullopt;
}

// The code of 'a' is 0, so test whether the optional holds a value, not whether the number is
// nonzero.
std::optional<int> characterCode(QChar unshifted)
{
    for (const auto& [c, code] : kCharacters)
        if (QChar::fromLatin1(c) == unshifted) return code;
    return std::nullopt;
}

std::optional<QChar> character(int macCode)
{
    for (const auto& [c, code] : kCharacters)
        if (code == macCode) return QChar::fromLatin1(c);
    return std::nullopt;
}

std::optional<QChar> unshifted(int key)
{
    // Shifted symbols go first: '!' is 0x21, which the printable range below would return
    // unchanged.
    for (const auto& [shifted, base] : kShifted)
        if (shifted == key) return QChar::fromLatin1(base);
    // Qt's letter keys have the upper-case values, so Key_C gives 'a' + 2, 'c'. The range below
    // would return 'C', which kCharacters does not hold.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return QChar::fromLatin1(static_cast<char>('a' + (key - Qt::Key_A)));
    if (key >= 0x20 && key < 0x7f) return QChar::fromLatin1(static_cast<char>(key));
    return std::nullopt;
}

std::optional<int> functionKeyNumber(int macCode)
{
    for (size_t i = 0; i < kFunctionKeys.size(); ++i)
        if (kFunctionKeys[i] == macCode) return static_cast<int>(i) + 1;
    return std::nullopt;
}

std::optional<int> functionKeyCode(int number)
{
    // Checked before the subtraction, since 0 would turn into a huge index once cast to size_t.
    if (number < 1 || number > static_cast<int>(kFunctionKeys.size())) return std::nullopt;
    return kFunctionKeys[static_cast<size_t>(number - 1)];
}

} // namespace corbelia::KeyCodes
