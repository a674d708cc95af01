/*
 * Remembers the object whose latest input method event carried preedit text, and reports it as
 * held only while it is also the focus object.
 */
#include "interface/MarkedText.h"

#include <QGuiApplication>
#include <QInputMethodEvent>

namespace corbelia {

void MarkedText::see(QObject* watched, const QEvent* event)
{
    if (event->type() == QEvent::InputMethod) {
        // An empty preedit string ends the composition, but only for the object that held it.
        const bool marked = !static_cast<const QInputMethodEvent*>(event)->preeditString().isEmpty();
        if (marked) m_composing = watched;
        else if (m_composing == watched) m_composing = nullptr;
        return;
    }
    // A field that loses the focus loses its composition with it.
    if (event->type() == QEvent::FocusOut && watched == m_composing) m_composing = nullptr;
}

bool MarkedText::held() const
{
    return m_composing && m_composing == QGuiApplication::focusObject();
}

} // namespace corbelia
