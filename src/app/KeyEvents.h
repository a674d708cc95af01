#pragma once

#include <QString>
#include <QtCore/qnamespace.h>
#include <optional>

class QKeyEvent;

namespace corbelia {

// Key events in the terms the shortcuts are written in: the virtual key
// codes (what the stored shortcuts keep) and the key
// typed without modifiers, read on a US layout. The codes come from the
// interface's key table.
namespace KeyEvents {
// The key code of an event, or none for a key with no code here.
std::optional<quint16> macKeyCode(const QKeyEvent* event);
// What the key types without modifiers, lower-cased ("1" for Shift-1).
QString keyIgnoringModifiers(const QKeyEvent* event);
// The Qt key of a key code, with the typed key as the fallback.
std::optional<int> qtKey(quint16 macCode, const QString& key);
// The function-key number (1 for F1) of a key code.
std::optional<int> functionKeyNumber(quint16 macCode);

struct Modifiers {
    bool command = false;  // Ctrl here
    bool shift = false;
    bool option = false;   // Alt
    bool control = false;  // Meta
    bool operator==(const Modifiers&) const = default;
    Qt::KeyboardModifiers qt() const;
};
// Shift, Ctrl, Alt and Meta of an event; the keypad and other flags ignored.
Modifiers modifiers(Qt::KeyboardModifiers flags);
} // namespace KeyEvents

} // namespace corbelia
