/*
 * Decides when a tooltip appears, switches and closes, and connects widgets to that decision. Each
 * TooltipAttachment filters its widget's events, tracks its frame in the window and sends both to
 * the one TooltipCenter as a Tip, whose owner id tells the controls apart. A tip waits on
 * `m_delay`, is shown, and then runs through grace and closing on `m_leave`. The shown state
 * changes through setState(), which emits changed() only on a real difference.
 */
#include "interface/TooltipCenter.h"

#include "interface/AncestorWatch.h"
#include "interface/MenuCenter.h"
#include "interface/Motion.h"
#include "interface/WindowServices.h"
#include "platform/PlatformWords.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <cmath>

namespace corbelia {

TooltipCenter::TooltipCenter()
{
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) dismiss();
    });
}

TooltipCenter& TooltipCenter::shared()
{
    static TooltipCenter* instance = new TooltipCenter;
    return *instance;
}

int TooltipCenter::closingMs()
{
    const double ms = 150.0 * slowMotion();
    // The factor comes unchecked from the environment.
    if (!std::isfinite(ms) || ms < 0 || ms > 3.6e6) return 150;
    return int(std::trunc(ms));
}

void TooltipCenter::cancel(QTimer*& timer)
{
    if (!timer) return;
    timer->stop();
    timer->deleteLater();
    // Clearing the caller's member also makes the `mine` checks in the timer callbacks fail for a
    // dropped timer.
    timer = nullptr;
}

void TooltipCenter::setState(bool isOpen, std::optional<Tip> shown, bool closing)
{
    // Compared before the fields are overwritten; the signal follows once the three are set, so
    // listeners read a consistent state. `shown` is taken by value because leave() passes
    // `m_shown` itself.
    const bool differs = isOpen != m_isOpen || shown != m_shown || closing != m_closing;
    m_isOpen = isOpen;
    m_closing = closing;
    m_shown = std::move(shown);
    if (differs) Q_EMIT changed();
}

void TooltipCenter::hover(const Tip& tip)
{
    MenuCenter& menus = MenuCenter::shared();
    if (menus.current()) {
        const QPointF mid = tip.anchor.center();
        // While a menu is open, only controls whose centre lies in its panel or submenu may show a
        // tip. Any other control just drops its own pending tip and leaves another owner's alone.
        const bool inMenu = menus.panelFrame().contains(mid) || (menus.sub() && menus.subFrame().contains(mid));
        if (!inMenu) {
            if (pendingOwner() == tip.owner) {
                cancel(m_delay);
                m_pending.reset();
            }
            return;
        }
    }
    cancel(m_delay);
    // Reaching another control within the grace or closing phase keeps the tooltip open.
    cancel(m_leave);
    // Still true while closing, so a tip in that phase is replaced at once, without the 700 ms
    // delay.
    if (m_isOpen) {
        m_pending.reset();
        show(tip);
        return;
    }
    m_pending = tip;
    m_delay = new QTimer(this);
    m_delay->setSingleShot(true);
    m_delay->setTimerType(Qt::PreciseTimer);
    QTimer* mine = m_delay;
    connect(m_delay, &QTimer::timeout, this, [this, tip, mine] {
        if (m_delay != mine) return;
        m_delay = nullptr;
        mine->deleteLater();
        // Where the pointer entered the control, though it may have moved
        // during the wait: the tip shows beside what was pointed at.
        show(tip);
    });
    m_delay->start(showDelayMs);
}

void TooltipCenter::moved(const Tip& tip)
{
    // hover() takes its already-open path here, so the tip gets its new anchor with no delay.
    // Pending and closing tips are left as they are.
    if (isShowing(tip.owner)) hover(tip);
}

void TooltipCenter::leave(const QUuid& owner, bool immediately)
{
    if (pendingOwner() == owner) {
        cancel(m_delay);
        m_pending.reset();
    }
    // A leave from a control whose tip has already been replaced must not close the new one, and a
    // second leave must not restart a closing phase.
    if (!m_shown || m_shown->owner != owner || m_closing) return;
    cancel(m_leave);
    m_leave = new QTimer(this);
    m_leave->setSingleShot(true);
    m_leave->setTimerType(Qt::PreciseTimer);
    QTimer* mine = m_leave;
    // Two steps on one timer: the grace, then the closing phase.
    connect(m_leave, &QTimer::timeout, this, [this, mine] {
        if (m_leave != mine) return;
        // The first timeout ends the grace and restarts the same timer, the second removes the
        // tip: at normal speed 130 + 150 = 280 ms after the pointer left.
        if (!m_closing) {
            setState(m_isOpen, m_shown, true);
            mine->start(closingMs());
            return;
        }
        m_leave = nullptr;
        mine->deleteLater();
        setState(false, std::nullopt, false);
    });
    if (immediately) {
        // Marked as closing before the timer starts, so its first timeout already takes the final
        // branch.
        setState(m_isOpen, m_shown, true);
        m_leave->start(closingMs());
    } else {
        m_leave->start(graceMs);
    }
}

void TooltipCenter::show(const Tip& tip)
{
    const bool nothing = !m_shown;
    // Read before setState() clears it. The mount count rises when a tip appears from nothing or
    // from its closing phase, not when an open one moves or switches owner.
    const bool wasClosing = m_closing;
    setState(true, tip, false);
    if (nothing || wasClosing) {
        ++m_mount;
        Q_EMIT mountChanged();
    }
}

// Skips both grace and closing phase, and drops a tip still waiting out its delay.
void TooltipCenter::dismiss()
{
    cancel(m_delay);
    cancel(m_leave);
    m_pending.reset();
    setState(false, std::nullopt, false);
}

bool TooltipCenter::isShowing(const QUuid& owner) const
{
    return m_shown && m_shown->owner == owner && !m_closing;
}

TooltipAttachment::TooltipAttachment(QWidget* widget, const QString& label, const std::optional<QString>& shortcut,
                                     TooltipSide side)
    : QObject(widget)
    , m_widget(widget)
    , m_label(label)
    , m_shortcut(shortcut ? std::optional(keyWords(*shortcut)) : std::nullopt)
    , m_side(side)
{
    widget->setAttribute(Qt::WA_Hover);
    // The attachment is the widget's child, so it lives as long as the widget it filters.
    widget->installEventFilter(this);
    // A scrolling container moves the control without telling it.
    new AncestorWatch(widget, [this] { frameChanged(); });
}

void TooltipAttachment::setLabel(const QString& label)
{
    // Only stored: a tip already on show keeps its old text until the next hover or frame change
    // builds a new Tip.
    m_label = label;
}

void TooltipAttachment::setShortcut(const std::optional<QString>& shortcut)
{
    // Shortcuts written with key glyphs ("⌘D") read as this desktop's
    // labels ("Ctrl+D").
    m_shortcut = shortcut ? std::optional(keyWords(*shortcut)) : std::nullopt;
}

TooltipCenter::Tip TooltipAttachment::tip() const
{
    return {m_label, m_shortcut, m_side, m_frame, m_owner};
}

void TooltipAttachment::frameChanged()
{
    const QRectF frame = WindowServices::windowFrame(qobject_cast<QWidget*>(m_widget.data()));
    if (frame == m_frame) return;
    const bool first = m_frame.isNull();
    // Stored even when the pointer is elsewhere, so that the next hover starts from the current
    // anchor.
    m_frame = frame;
    if (!m_hovering) return;
    // The first known frame may come after the pointer entered, when no tip could be requested
    // yet; later changes only move a shown tip.
    if (first) TooltipCenter::shared().hover(tip());
    else TooltipCenter::shared().moved(tip());
}

bool TooltipAttachment::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_widget) return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show: frameChanged(); break;
    case QEvent::Enter:
        m_hovering = true;
        if (m_frame.isNull()) frameChanged();
        // Without a frame there is no anchor, so the request waits for frameChanged().
        if (!m_frame.isNull()) TooltipCenter::shared().hover(tip());
        break;
    case QEvent::Leave:
        m_hovering = false;
        TooltipCenter::shared().leave(m_owner, false);
        break;
    case QEvent::MouseButtonPress: TooltipCenter::shared().dismiss(); break;
    case QEvent::Hide:
        m_hovering = false;
        // A hidden control leaves nothing to point at, so its tip skips the grace.
        TooltipCenter::shared().leave(m_owner, true);
        break;
    default: break;
    }
    return false;
}

TooltipAttachment* tooltip(QWidget* widget, const QString& label, const std::optional<QString>& shortcut,
                           TooltipSide side)
{
    // Looks at direct children only, so the attachment of a nested widget is not mistaken for this
    // one's. Reusing it keeps the owner id, and with it any tip already shown or pending.
    auto* existing = widget->findChild<TooltipAttachment*>(QString(), Qt::FindDirectChildrenOnly);
    if (existing) {
        existing->setLabel(label);
        existing->setShortcut(shortcut);
        existing->setSide(side);
        return existing;
    }
    return new TooltipAttachment(widget, label, shortcut, side);
}

} // namespace corbelia
