/*
 * Keeps the toasts in a list, oldest first, and their countdowns in three hashes keyed by toast
 * id: the running timer, the seconds left and the time of the last start. show() adds or replaces
 * an entry, arrive() completes a new one on a later turn of the event loop, and dismiss() removes
 * it, by call or by timeout. Expanding the stack banks the time left and collapsing it starts the
 * timers again. A toast's hash entries must go when it leaves the list, which is the work of
 * forget().
 */
#include "interface/Toasts.h"

#include "interface/Announcer.h"
#include "platform/MainThread.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <algorithm>

namespace corbelia {

namespace {

Animation toastMotion(double base)
{
    return motionCurve(base, curveA());
}

// A title ending in the single ellipsis character (not three dots) counts as progress and gets 30
// seconds, but an action or a warning icon brings it back to 5.
double lifetime(const Toasts::Toast& t)
{
    const bool progress = t.title.endsWith(QChar(0x2026));
    const bool warning = t.icon && t.icon->contains(QLatin1String("exclamationmark"));
    return (!t.action && !warning && progress) ? 30.0 : 5.0;
}

} // namespace

Toasts::Toasts()
{
    static QElapsedTimer clock;
    clock.start();
    m_clock = [] { return clock.nsecsElapsed() / 1e9; };
}

Toasts::~Toasts() = default;

Toasts& Toasts::shared()
{
    // Allocated and not deleted, so no destructor runs at exit after the application object is
    // gone.
    static Toasts* instance = new Toasts;
    return *instance;
}

double Toasts::now() const
{
    return m_clock();
}

QString Toasts::show(const QString& title, const std::optional<QString>& description,
                     const std::optional<QString>& icon, std::optional<Action> action,
                     const std::optional<QString>& id)
{
    CORBELIA_ASSERT_MAIN();
    const QString key = id.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
    Toast toast{key, title, description, icon, std::move(action), false};
    const Animation animation = toastMotion(0.2);
    // Read before `toast` is moved into the list.
    const double life = lifetime(toast);

    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Toast& t) { return t.id == key; });
    if (it != m_items.end()) {
        const bool progress = title.endsWith(QChar(0x2026));
        // Compared before the old entry is overwritten. "Saving…" to "Saved" is announced;
        // "Saving…" to "Copying…" is not.
        const bool changed = !progress && (title != it->title || description != it->description);
        // Keeps a refreshed toast from counting as a new arrival; it also keeps its place in the
        // stack.
        toast.arrived = it->arrived;
        *it = std::move(toast);
        Q_EMIT itemsChanged(animation);
        if (changed) announce(title, description);
    } else {
        m_items.push_back(std::move(toast));
        // The new toast is first published with `arrived` false and no animation, so views have a
        // starting state; arrive() then publishes the animated change. Until that runs, the list
        // may hold more than `cap` entries.
        Q_EMIT itemsChanged(Animation::none());
        QPointer<Toasts> self(this);
        QTimer::singleShot(0, this, [self, key, animation] {
            if (self) self->arrive(key, animation);
        });
        announce(title, description);
    }
    // A refresh grants the full lifetime again. While the stack is expanded only the time is
    // stored, and the collapse starts the timer.
    m_remaining[key] = life;
    if (!m_expanded) startTimer(key);
    return key;
}

void Toasts::arrive(const QString& id, const Animation& animation)
{
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Toast& t) { return t.id == id; });
    // The toast may have been dismissed before this deferred call ran.
    if (it == m_items.end()) return;
    it->arrived = true;
    while (m_items.size() > size_t(cap)) {
        // Copied because the erase destroys the entry, and forget() still needs its id.
        const QString oldest = m_items.front().id;
        m_items.erase(m_items.begin());
        forget(oldest);
    }
    Q_EMIT itemsChanged(animation);
}

void Toasts::startTimer(const QString& id)
{
    if (QTimer* old = m_timers.take(id)) {
        old->stop();
        old->deleteLater();
    }
    const double wait = m_remaining.value(id, 2.5);
    m_startedAt[id] = now();
    auto* timer = new QTimer(this);
    // Named by its toast, so that the timers can be told apart from outside.
    timer->setObjectName(id);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Rounds to the nearest millisecond: 4.9996 s becomes 5000, not 4999.
    timer->setInterval(int(std::max(0.0, wait) * 1000.0 + 0.5));
    connect(timer, &QTimer::timeout, this, [this, id, timer] {
        // A timer that was replaced or dropped meanwhile is no longer ours.
        if (m_timers.value(id) != timer) return;
        dismiss(id);
    });
    m_timers.insert(id, timer);
    timer->start();
}

void Toasts::setExpanded(bool expanded)
{
    CORBELIA_ASSERT_MAIN();
    if (expanded == m_expanded) return;
    // An empty stack cannot expand.
    const bool value = expanded && !m_items.empty();
    if (value != m_expanded) {
        m_expanded = value;
        Q_EMIT expandedChanged(toastMotion(0.2));
    }
    for (const Toast& t : m_items) {
        if (!expanded) {
            startTimer(t.id);
            continue;
        }
        if (QTimer* timer = m_timers.take(t.id)) {
            timer->stop();
            timer->deleteLater();
        }
        auto started = m_startedAt.constFind(t.id);
        if (started != m_startedAt.constEnd()) {
            // With 5 s left at a start time of 100, pausing at 103.2 leaves 1.8 s. Pausing at
            // 104.9 would leave 0.1, raised to 0.5 so the toast does not vanish the moment the
            // stack collapses.
            const double left = m_remaining.value(t.id, 0.0) - (now() - *started);
            m_remaining[t.id] = std::max(left, 0.5);
        }
    }
}

void Toasts::dismiss(const std::optional<QString>& id)
{
    CORBELIA_ASSERT_MAIN();
    QString key;
    if (id) key = *id;
    else if (!m_items.empty()) key = m_items.back().id;
    else return;
    // Stops the timer with deleteLater(), which matters when this call comes from that timer's own
    // timeout. An unknown id changes nothing and emits no itemsChanged().
    forget(key);
    const size_t before = m_items.size();
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(), [&](const Toast& t) { return t.id == key; }),
                  m_items.end());
    if (m_items.size() != before) Q_EMIT itemsChanged(toastMotion(0.15));
    // If the empty stack stayed expanded, show() would start no timer for the next toast.
    if (m_items.empty() && m_expanded) {
        m_expanded = false;
        Q_EMIT expandedChanged(Animation::none());
    }
}

void Toasts::forget(const QString& id)
{
    if (QTimer* timer = m_timers.take(id)) {
        timer->stop();
        timer->deleteLater();
    }
    m_remaining.remove(id);
    m_startedAt.remove(id);
}

void Toasts::announce(const QString& title, const std::optional<QString>& description)
{
    Announcer::announce(description ? title + QStringLiteral(". ") + *description : title);
}

std::optional<double> Toasts::remaining(const QString& id) const
{
    // The value stored at the last start or pause, not a live countdown: two seconds into a 5 s
    // timer it is still 5.
    auto it = m_remaining.constFind(id);
    if (it == m_remaining.constEnd()) return std::nullopt;
    return *it;
}

void Toasts::setClockForTesting(std::function<double()> clock)
{
    if (clock) {
        m_clock = std::move(clock);
    } else {
        static QElapsedTimer fallback;
        if (!fallback.isValid()) fallback.start();
        m_clock = [] { return fallback.nsecsElapsed() / 1e9; };
    }
}

void Toasts::resetForTesting()
{
    for (const Toast& t : m_items) forget(t.id);
    // Covers timers whose toast is no longer in the list.
    for (QTimer* t : std::as_const(m_timers)) t->deleteLater();
    m_timers.clear();
    m_remaining.clear();
    m_startedAt.clear();
    m_items.clear();
    m_expanded = false;
    Q_EMIT itemsChanged(Animation::none());
}

} // namespace corbelia
