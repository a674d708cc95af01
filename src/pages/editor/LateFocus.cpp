/*
 * Waits on a repeating timer for a control to become visible, then hands it to a callback. An
 * event filter on the whole application watches meanwhile, and a key, mouse or touch press, or the
 * control hiding, calls the wait off. Both paths meet in end(), which stops the timer and filter
 * before the object goes.
 */
#include "pages/editor/LateFocus.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace corbelia {

namespace {
const QString name = QStringLiteral("LateFocus");
}

void LateFocus::give(QWidget* to, int delay, int retries, std::function<void(QWidget*)> give)
{
    if (!to) return;
    // The later ask wins: one focus to come per control.
    delete to->findChild<LateFocus*>(name, Qt::FindDirectChildrenOnly);
    new LateFocus(to, delay, retries, std::move(give));
}

bool LateFocus::pending(const QWidget* to)
{
    return to && to->findChild<LateFocus*>(name, Qt::FindDirectChildrenOnly);
}

LateFocus::LateFocus(QWidget* to, int delay, int retries, std::function<void(QWidget*)> give)
    : QObject(to)
    , m_to(to)
    , m_give(std::move(give))
    , m_retries(retries)
    , m_seen(to->isVisible())
{
    setObjectName(name);
    m_timer.setInterval(delay);
    connect(&m_timer, &QTimer::timeout, this, &LateFocus::due);
    m_timer.start();
    qApp->installEventFilter(this);
}

void LateFocus::due()
{
    // With `retries` 2 a hidden control is checked three times: two timeouts return here, the
    // third ends the wait.
    if (m_to && !m_to->isVisible() && m_retries-- > 0) return;
    end();
    // end() only schedules the deletion, so m_give can still be called here.
    if (m_to && m_to->isVisible()) m_give(m_to);
}

void LateFocus::end()
{
    m_timer.stop();
    qApp->removeEventFilter(this);
    // Gone from its control now, so that it no longer counts as waiting.
    setParent(nullptr);
    deleteLater();
}

bool LateFocus::eventFilter(QObject* watched, QEvent* event)
{
    bool stands = false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin: stands = true; break;
    case QEvent::Show: m_seen = m_seen || watched == m_to; break;
    // A Hide counts once the control has been seen visible.
    case QEvent::Hide: stands = watched == m_to && m_seen; break;
    default: break;
    }
    if (stands) end();
    return false;
}

} // namespace corbelia
