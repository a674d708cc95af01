/*
 * Translates between virtual key codes, characters and Qt keys without keeping any state. A local
 * table serves the keys pressed by code, and the shared KeyCodes tables supply the rest. A failed
 * lookup gives an empty optional, an empty string or Qt::Key_unknown.
 */
#include "automation/DriverKeys.h"

#include "interface/KeyCodes.h"

#include <QStringList>
#include <array>
#include <utility>

namespace corbelia::DriverKeys {

namespace {
constexpr std::array<std::pair<int, char16_t>, 28> kNames = {{
    {36, u'\r'},     {48, u'\t'},     {49, u' '},      {51, 0x7f},      {53, 0x1b},      {117, 0xf728},
    {120, 0xf705},   {76, 0x03},      {115, 0xf729},   {119, 0xf72b},   {116, 0xf72c},   {121, 0xf72d},
    {123, 0xf702},   {124, 0xf703},   {125, 0xf701},   {126, 0xf700},   {0, u'a'},       {1, u's'},
    {6, u'z'},       {8, u'c'},       {9, u'v'},       {29, u'0'},      {24, u'='},      {27, u'-'},
    {40, u'k'},      {18, u'1'},      {33, u'['},      {30, u']'},
}};
// The grave accent has a key on the shared table but is not typed by scripts.
constexpr int kGraveAccent = 50;
} // namespace

std::optional<QString> keyName(int code)
{
    for (const auto& [key, c] : kNames)
        if (key == code) return QString(QChar(c));
    return std::nullopt;
}

std::optional<int> characterKeyCode(QChar c)
{
    if (c == u' ') return KeyCodes::space;
    const std::optional<int> code = KeyCodes::characterCode(c);
    // Left out here and in character(), so that both directions agree on the typed characters.
    if (!code || *code == kGraveAccent) return std::nullopt;
    return code;
}

std::optional<QString> character(int code)
{
    if (code == KeyCodes::space) return QStringLiteral(" ");
    if (code == kGraveAccent) return std::nullopt;
    const std::optional<QChar> c = KeyCodes::character(code);
    return c ? std::optional<QString>(QString(*c)) : std::nullopt;
}

QString baseCharacters(int code)
{
    // The table comes first because it holds the control characters: code 36 gives "\r".
    if (const std::optional<QString> name = keyName(code)) return *name;
    return character(code).value_or(QString());
}

int qtKey(int code)
{
    // Special keys go first, so that they are not named by a character. Function keys count up
    // from Qt::Key_F1, so number 3 becomes Qt::Key_F3.
    if (const int special = KeyCodes::qtKey(code); special != Qt::Key_unknown) return special;
    if (const std::optional<int> n = KeyCodes::functionKeyNumber(code)) return Qt::Key_F1 + (*n - 1);
    if (const std::optional<QString> c = character(code)) {
        // Qt names the keys of letters by their capitals.
        return c->toUpper().at(0).unicode();
    }
    return Qt::Key_unknown;
}

Qt::KeyboardModifiers modifiers(const QStringList& words, int from)
{
    Qt::KeyboardModifiers flags;
    for (qsizetype i = from; i < words.size(); ++i) {
        const QString& word = words[i];
        // Follows Qt's macOS convention, where ControlModifier stands for Command and MetaModifier
        // for Control.
        if (word == u"cmd") flags |= Qt::ControlModifier;
        else if (word == u"shift") flags |= Qt::ShiftModifier;
        else if (word == u"alt") flags |= Qt::AltModifier;
        else if (word == u"ctrl") flags |= Qt::MetaModifier;
    }
    return flags;
}

} // namespace corbelia::DriverKeys
