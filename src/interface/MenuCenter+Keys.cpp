#include "interface/KeyCodes.h"
#include "interface/MenuCenter.h"
#include "interface/WindowServices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

namespace corbelia {

namespace {

// Swallows the one key press that follows a shortcut override the menu
// answered by closing: the menu's own monitor is gone by the time the press
// comes, and the press must reach nothing else (Ctrl+[ and Ctrl+] only
// close the menu, they do not also go back or forward). Installed last, it
// hears the press before every other monitor of the application, at the
// window or, for a press sent straight to a widget, there; whatever the
// next press is, the swallower then goes.
class NextPressSwallower : public QObject {
public:
    NextPressSwallower(int key, Qt::KeyboardModifiers modifiers)
        : QObject(qApp)
        , m_key(key)
        , m_modifiers(modifiers)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || m_done) return false;
        m_done = true;
        qApp->removeEventFilter(this);
        deleteLater();
        const auto* key = static_cast<QKeyEvent*>(event);
        return key->key() == m_key && key->modifiers() == m_modifiers;
    }

private:
    int m_key;
    Qt::KeyboardModifiers m_modifiers;
    bool m_done = false;
};

} // namespace

// The application's local monitors for keys and mouse-downs while a menu is
// open: an event filter on the application. Keys are decided when they
// reach a widget. An event that Qt passes on to parent widgets reaches the
// filter again; only its first delivery counts. A press that comes through
// a window is a new one whatever it looks like: the accessibility bridge
// hands every press back as a copy without its time, so two presses of the
// same key are only told apart that way.
class MenuCenter::Monitor : public QObject {
public:
    explicit Monitor(MenuCenter* center)
        : QObject(center)
        , m_center(center)
    {
        qApp->installEventFilter(this);
    }
    ~Monitor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!m_center) return false;
        if (event->type() == QEvent::KeyPress && receiver->isWindowType()) {
            m_fromWindow = event;
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!widget) return false;
        switch (event->type()) {
        case QEvent::ShortcutOverride: return shortcutOverride(widget, static_cast<QKeyEvent*>(event));
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (repeated(widget, key)) return m_lastAnswer;
            if (m_decided == std::make_pair(key->key(), int(key->modifiers()))) {
                m_decided = {};
                return m_lastAnswer = false;
            }
            return m_lastAnswer = m_center->handleKey(key);
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (m_lastMouseReceiver && widget->isAncestorOf(m_lastMouseReceiver) && mouse->timestamp() == m_lastMouse)
                return false;
            m_lastMouse = mouse->timestamp();
            m_lastMouseReceiver = widget;
            m_center->handleMouse(mouse);
            return false;
        }
        default: return false;
        }
    }

private:
    bool repeated(QWidget* widget, const QKeyEvent* key)
    {
        const bool fresh = m_fromWindow == key;
        m_fromWindow = nullptr;
        const bool same = !fresh && m_lastKeyReceiver && widget->isAncestorOf(m_lastKeyReceiver) &&
                          key->key() == m_lastKey && int(key->modifiers()) == m_lastModifiers &&
                          key->timestamp() == m_lastStamp;
        m_lastKeyReceiver = widget;
        if (same) return true;
        m_lastKey = key->key();
        m_lastModifiers = int(key->modifiers());
        m_lastStamp = key->timestamp();
        return false;
    }

    // Ctrl chords are decided here, before Qt's shortcuts run, so that the
    // menu closes first and Ctrl+[ and Ctrl+] reach nothing else.
    // Keys the menu uses keep shortcuts from firing.
    bool shortcutOverride(QWidget*, QKeyEvent* key)
    {
        if (!m_center->current()) return false;
        if (key->modifiers() & Qt::ControlModifier) {
            if (!WindowServices::isMainWindowKey(key)) return false;
            const bool swallow = m_center->handleKey(key);
            if (swallow) {
                // The menu has closed and this monitor with it.
                new NextPressSwallower(key->key(), key->modifiers());
                key->accept();
                return true;
            }
            m_decided = {key->key(), int(key->modifiers())};
            return false;
        }
        if (!WindowServices::isMainWindowKey(key)) return false;
        const bool menuKey = KeyCodes::macCode(key->key()).has_value();
        if (menuKey || m_center->current()->takesAllKeys()) {
            key->accept();
            return true;
        }
        return false;
    }

    QPointer<MenuCenter> m_center;
    // The press the window was last handed, which it passes to its widgets.
    const QEvent* m_fromWindow = nullptr;
    QPointer<QWidget> m_lastKeyReceiver;
    int m_lastKey = 0;
    int m_lastModifiers = 0;
    quint64 m_lastStamp = 0;
    bool m_lastAnswer = false;
    std::pair<int, int> m_decided{};
    QPointer<QWidget> m_lastMouseReceiver;
    quint64 m_lastMouse = 0;
};

// Which the person last used, keys or the pointer: a menu that opens on a
// key starts on its first row, as the arrows would light it, so that Return
// chooses what is heard; one the pointer opened waits for the pointer or
// the arrows.
class MenuCenter::InputWatch : public QObject {
public:
    explicit InputWatch(QObject* parent)
        : QObject(parent)
    {
        qApp->installEventFilter(this);
    }
    ~InputWatch() override { qApp->removeEventFilter(this); }
    bool lastWasKey() const { return m_key; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A key is told to the widget with the keyboard as a shortcut
        // override before any filter of the window's presses can swallow
        // it; a press a reader's bridge hands back comes as a press alone.
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: m_key = true; break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress: m_key = false; break;
        default: break;
        }
        return false;
    }

private:
    bool m_key = false;
};

void MenuCenter::watchInput()
{
    if (!m_inputWatch && qApp) m_inputWatch = new InputWatch(this);
}

bool MenuCenter::lastInputWasKey() const
{
    return m_inputWatch && m_inputWatch->lastWasKey();
}

void MenuCenter::installMonitors()
{
    if (!m_monitor) m_monitor = new Monitor(this);
}

void MenuCenter::removeMonitors()
{
    if (!m_monitor) return;
    // The key or press that closes the menu usually arrives through this very
    // filter, which still has its answer to record: it stops hearing events
    // now and goes once that delivery is over.
    qApp->removeEventFilter(m_monitor);
    m_monitor->deleteLater();
    m_monitor = nullptr;
}

const std::vector<MenuEntry>& MenuCenter::activeList() const
{
    if (m_subKeys && m_sub) return m_sub->entries;
    return m_current->entries;
}

bool MenuCenter::navigate(int code)
{
    std::vector<const MenuItem*> items;
    for (const MenuEntry& e : activeList())
        if (e.isEnabledItem()) items.push_back(&e.item);
    // A menu of custom views alone leaves the arrows to the view that has
    // the keyboard (the cover picker's swatches).
    if (items.empty())
        return std::none_of(activeList().begin(), activeList().end(),
                            [](const MenuEntry& e) { return e.kind == MenuEntry::Kind::custom; });
    const int n = int(items.size());
    std::optional<int> p;
    for (int i = 0; i < n; ++i)
        if (m_highlighted && items[i]->id == *m_highlighted) p = i;
    if (!p && !m_current->light)
        for (int i = 0; i < n && !p; ++i)
            if (items[i]->checked.value_or(false)) p = i;
    int chosen = 0;
    switch (code) {
    case KeyCodes::home: chosen = 0; break;
    case KeyCodes::end: chosen = n - 1; break;
    case KeyCodes::down: chosen = p ? (*p + 1) % n : 0; break;
    case KeyCodes::up: chosen = p ? (*p - 1 + n) % n : n - 1; break;
    default: return true;
    }
    setHighlight(items[chosen]->id, true);
    return true;
}

void MenuCenter::highlightFirst()
{
    if (m_current) navigate(KeyCodes::home);
}

namespace {

// Modifier keys pressed alone are no key presses of their own to a menu:
// holding Ctrl on the way to Ctrl+C must not close it.
bool modifierOnly(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return true;
    default: return false;
    }
}

} // namespace

bool MenuCenter::handleKey(const QKeyEvent* event)
{
    if (!m_current || modifierOnly(event->key())) return false;
    if (!WindowServices::isMainWindowKey(event)) return false;
    const bool takesAll = m_current->takesAllKeys();
    const std::optional<int> code = KeyCodes::macCode(event->key());
    auto highlightedItem = [&]() -> const MenuItem* {
        if (!m_highlighted) return nullptr;
        for (const MenuEntry& e : activeList())
            if (e.isEnabledItem() && e.item.id == *m_highlighted) return &e.item;
        return nullptr;
    };
    auto closeSubToParent = [&] {
        const QString parent = m_sub->parent;
        m_sub.reset();
        m_subKeys = false;
        Q_EMIT subChanged();
        setHighlight(parent, true);
    };
    const bool command = event->modifiers() & Qt::ControlModifier;
    if (code && !command) {
        switch (*code) {
        case KeyCodes::down:
        case KeyCodes::up:
        case KeyCodes::home:
        case KeyCodes::end: return navigate(*code);
        case KeyCodes::left:
            if (m_subKeys && m_sub) {
                closeSubToParent();
                return true;
            }
            return takesAll;
        case KeyCodes::right:
            if (!(m_subKeys && m_sub)) {
                const MenuItem* item = highlightedItem();
                if (item && item->submenu) {
                    openSub(*item, true);
                    return true;
                }
            }
            return takesAll;
        case KeyCodes::returnKey:
        case KeyCodes::keypadEnter:
            if (const MenuItem* item = highlightedItem()) {
                const MenuItem chosen = *item;
                if (chosen.submenu) openSub(chosen, true);
                else activate(chosen);
                return true;
            }
            return takesAll;
        case KeyCodes::escape:
            if (m_sub) closeSubToParent();
            else close();
            return true;
        default: break;
        }
    }
    if (!takesAll) return false;
    if (!command) return true;
    close();
    return event->key() == Qt::Key_BracketLeft || event->key() == Qt::Key_BracketRight;
}

void MenuCenter::handleMouse(const QMouseEvent* event)
{
    if (!m_current) return;
    QWidget* main = WindowServices::mainWindow();
    const QPointF p = main ? QPointF(main->mapFromGlobal(event->globalPosition().toPoint())) : event->scenePosition();
    const bool left = event->button() == Qt::LeftButton;
    const bool onPanel = m_panelFrame.contains(p) || (m_sub && m_subFrame.contains(p));
    // The control that toggles the menu closes it on its own release; where a
    // panel lies over it, the press would choose a row instead, so it closes
    // the menu here and the panel, closing, chooses nothing on the release.
    if (left && m_current->trigger && m_current->trigger->contains(p)) {
        if (onPanel) close();
        return;
    }
    if (onPanel) return;
    if (left && m_current->anchor.contains(p)) return;
    close();
}

} // namespace corbelia
