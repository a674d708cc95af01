/*
 * Looks up the provider anew on each read; the modifier fallback asks for the keys held at this
 * moment, not those of the last event handled.
 */
#include "chrome/CanvasInput.h"

#include <QCursor>
#include <QGuiApplication>

namespace corbelia {

Qt::KeyboardModifiers PointerState::modifiersNow()
{
    if (PointerState* state = current()) return state->modifiers();
    return QGuiApplication::queryKeyboardModifiers();
}

QPointF PointerState::mouseNow()
{
    if (PointerState* state = current()) return state->mouseOnScreen();
    return QCursor::pos();
}

int PointerState::clicksNow()
{
    PointerState* state = current();
    return state ? state->clickCount() : 0;
}

} // namespace corbelia
