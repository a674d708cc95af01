/*
 * Translates keys and modifiers between Qt's terms and those of the shortcuts. KeyCodes supplies
 * the tables; the code here adds the special cases and the order of fallbacks.
 */
#include "app/KeyEvents.h"

#include "interface/KeyCodes.h"

#include <QKeyEvent>

namespace corbelia::KeyEvents {

std::optional<int> functionKeyNumber(quint16 macCode)
{
    return KeyCodes::functionKeyNumber(macCode);
}

std::optional<quint16> macKeyCode(const QKeyEvent* event)
{
    if (const std::optional<int> code = KeyCodes::keyCode(event->key())) return static_cast<quint16>(*code);
    return std::nullopt;
}

// Shift-Tab arrives from Qt as Backtab, so both give a tab. A key without an entry gives an empty
// string.
QString keyIgnoringModifiers(const QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return QStringLiteral("\r");
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return QStringLiteral("\t");
    if (key == Qt::Key_Space) return QStringLiteral(" ");
    if (const auto base = KeyCodes::unshifted(key)) return QString(*base);
    return {};
}

std::optional<int> qtKey(quint16 macCode, const QString& key)
{
    // The table's special keys win, then function keys, then characters; the typed key counts only
    // when the code is unknown to all three. Qt numbers F1 onwards consecutively, so 5 gives
    // Key_F1 + 4, Key_F5. Letters are upper-cased because Qt::Key_A has the value of "A".
    const int special = KeyCodes::qtKey(macCode);
    if (special != Qt::Key_unknown) return special;
    if (const auto n = KeyCodes::functionKeyNumber(macCode)) return Qt::Key_F1 + (*n - 1);
    if (const auto c = KeyCodes::character(macCode)) return c->toUpper().unicode();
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
    // Filled by position, so the order must follow the fields of Modifiers; all are bool, and a
    // swap would still compile.
    return {flags.testFlag(Qt::ControlModifier), flags.testFlag(Qt::ShiftModifier), flags.testFlag(Qt::AltModifier),
            flags.testFlag(Qt::MetaModifier)};
}

} // namespace corbelia::KeyEvents
