/*
 * Marks a text as at rest by giving it a child object that filters its events; the rest lasts
 * while that child exists with m_over false. begin() adds the child, rests() looks for it, and
 * eventFilter() only observes, letting each event continue to the text.
 */
#include "pages/screen/RestingText.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextEdit>

namespace corbelia {

RestingText::RestingText(QTextEdit* text)
    : QObject(text)
    , m_text(text)
{
    text->installEventFilter(this);
    text->viewport()->installEventFilter(this);
}

void RestingText::begin(QTextEdit* text)
{
    if (text && !rests(text)) new RestingText(text);
}

bool RestingText::rests(const QWidget* widget)
{
    // The one the text has now: an ended rest may still be on its way out.
    const QObjectList& children = widget ? widget->children() : QObjectList();
    // Children are listed in the order they were added, so the backward walk meets the newest rest
    // before an ended one awaiting deletion.
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if (auto* rest = qobject_cast<RestingText*>(*it)) return !rest->m_over;
    return false;
}

bool RestingText::eventFilter(QObject* watched, QEvent* event)
{
    if (m_over) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) end();
        break;
    case QEvent::InputMethod:
        // Preedit text alone keeps the rest; only committed text ends it.
        if (!static_cast<QInputMethodEvent*>(event)->commitString().isEmpty()) end();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (watched == m_text->viewport()) end();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        if (watched != m_text) break;
        // The person chose the text, or left it; the window losing its
        // focus for a while changes neither.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus set by code arrives with another reason, such as OtherFocusReason, and keeps the
        // rest.
        if (event->type() == QEvent::FocusOut ? reason != Qt::ActiveWindowFocusReason
                                              : reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                                    reason == Qt::MouseFocusReason)
            end();
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void RestingText::end()
{
    // Deletion is deferred because end() runs inside this object's own eventFilter(); until then
    // the flag makes it inert.
    m_over = true;
    m_text->removeEventFilter(this);
    m_text->viewport()->removeEventFilter(this);
    deleteLater();
}

} // namespace corbelia
