#include "interface/LateFocus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <vector>

namespace corbelia {

namespace {
const QString name = QStringLiteral("LateFocus");
const QString heldName = QStringLiteral("LateFocusKeys");
// How long keys wait for a field that does not come: longer than any pop
// of a panel on a busy machine, short enough that the window does not seem
// to swallow keys.
constexpr int heldFor = 2000;
constexpr int retryEvery = 16;
} // namespace

// The keys held for one field until it has the keyboard. Lives as the
// field's child while it holds.
class LateFocus::HeldKeys : public QObject {
public:
    HeldKeys(QWidget* field, std::function<void(QWidget*)> give, std::function<bool()> wanted)
        : QObject(field)
        , m_field(field)
        , m_give(std::move(give))
        , m_wanted(std::move(wanted))
        , m_seen(field->isVisible())
    {
        setObjectName(heldName);
        m_since.start();
        m_retry.setInterval(retryEvery);
        connect(&m_retry, &QTimer::timeout, this, &HeldKeys::tryGive);
        qApp->installEventFilter(this);
    }
    ~HeldKeys() override { qApp->removeEventFilter(this); }

    void renew(std::function<void(QWidget*)> give, std::function<bool()> wanted)
    {
        m_give = std::move(give);
        m_wanted = std::move(wanted);
        m_since.restart();
    }

    void tryGive()
    {
        if (m_ended) return;
        if (!m_field || (m_wanted && !m_wanted()) || m_since.elapsed() > heldFor) return end(false);
        if (!keyed() && m_field->isVisible() && m_field->isEnabled()) m_give(m_field);
        if (!keyed()) {
            if (!m_retry.isActive()) m_retry.start();
            return;
        }
        m_retry.stop();
        // One turn later, once what showed the field has done all it does
        // as it shows: the keys go to the field only if it kept the keyboard.
        if (m_settling) return;
        m_settling = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_settling = false;
                if (m_ended) return;
                if (m_field && !keyed()) return tryGive();
                end(true);
            },
            Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_ended || !m_field) return false;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            if (!watched->isWidgetType()) return false;
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->window() != m_field->window()) return false;
            // Once the field has the keyboard with nothing waiting, the keys
            // are the person's own again: the holding is over.
            if (m_held.empty() && widget == m_field && keyed()) {
                end(false);
                return false;
            }
            if (event->type() == QEvent::ShortcutOverride) {
                // Held for the field: no shortcut of the window acts on it.
                event->accept();
                return true;
            }
            const auto* key = static_cast<QKeyEvent*>(event);
            m_held.push_back(std::make_unique<QKeyEvent>(key->type(), key->key(), key->modifiers(),
                                                         key->nativeScanCode(), key->nativeVirtualKey(),
                                                         key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                                                         key->count()));
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            // The person went elsewhere: what they typed before was not for there.
            end(false);
            return false;
        case QEvent::Show:
            if (watched == m_field) {
                m_seen = true;
                QMetaObject::invokeMethod(this, &HeldKeys::tryGive, Qt::QueuedConnection);
            }
            return false;
        case QEvent::Hide:
            if (watched == m_field && m_seen) end(false);
            return false;
        default: return false;
        }
    }

private:
    // The field is where its window's keys go: the window's focus, which a
    // window in the background keeps for when it comes forward.
    bool keyed() const { return m_field && m_field->window()->focusWidget() == m_field; }

    void end(bool deliver)
    {
        if (m_ended) return;
        m_ended = true;
        m_retry.stop();
        qApp->removeEventFilter(this);
        setParent(nullptr);
        deleteLater();
        if (!deliver || !m_field) return;
        const QPointer<QWidget> field = m_field;
        for (const std::unique_ptr<QKeyEvent>& key : m_held) {
            if (!field || field->window()->focusWidget() != field) break;
            // Through the application as typed keys go, so the window's own
            // handling of the field's keys (Return, Escape) sees them too.
            QCoreApplication::sendEvent(field, key.get());
        }
        m_held.clear();
    }

    QPointer<QWidget> m_field;
    std::function<void(QWidget*)> m_give;
    std::function<bool()> m_wanted;
    std::vector<std::unique_ptr<QKeyEvent>> m_held;
    QElapsedTimer m_since;
    QTimer m_retry;
    bool m_seen = false;
    bool m_settling = false;
    bool m_ended = false;
};

void LateFocus::take(QWidget* field, std::function<void(QWidget*)> give, std::function<bool()> wanted)
{
    if (!field) return;
    // The later ask wins, with the keys held so far.
    auto* held = field->findChild<HeldKeys*>(heldName, Qt::FindDirectChildrenOnly);
    if (held)
        held->renew(std::move(give), std::move(wanted));
    else
        held = new HeldKeys(field, std::move(give), std::move(wanted));
    held->tryGive();
}

bool LateFocus::holding(const QWidget* field)
{
    return field && field->findChild<HeldKeys*>(heldName, Qt::FindDirectChildrenOnly);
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
    if (m_to && !m_to->isVisible() && m_retries-- > 0) return;
    end();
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
    case QEvent::Hide: stands = watched == m_to && m_seen; break;
    default: break;
    }
    if (stands) end();
    return false;
}

} // namespace corbelia
