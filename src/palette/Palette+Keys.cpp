#include "interface/Announcer.h"
#include "interface/KeyClaims.h"
#include "interface/MarkedText.h"
#include "interface/MenuCenter.h"
#include "interface/WindowServices.h"
#include "palette/Palette.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace corbelia {

namespace {

constexpr Qt::KeyboardModifiers fourModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isReturn(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Claims the toggle's key before the window's shortcuts see it, so that the
// menu's own Search item does not open the palette a second time; the key
// then reaches the window, where the toggle runs. A key the focused widget
// claims is left to it.
class ShortcutClaim : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride) return false;
        PaletteHost* host = PaletteHost::current();
        auto* key = static_cast<QKeyEvent*>(event);
        if (!host || host->recordingShortcut() || !WindowServices::isMainWindowKey(key)) return false;
        QKeyEvent press(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(),
                        key->nativeVirtualKey(), key->nativeModifiers(), key->text());
        if (!host->isSearchShortcut(&press) || KeyClaims::focusedClaims(press)) return false;
        key->accept();
        return true;
    }
};

} // namespace

// Sees every key press of the application once, before the focused widget:
// a key the window hands on to its widgets, or one sent to a text field
// directly, reaches the filter again and keeps the first answer. It follows
// input methods too: while one is composing in the focused field, its keys
// (Return to commit, Escape to cancel, arrows to pick a candidate) belong to
// the composition and pass on untouched.
class PaletteKeyWatch : public QObject {
public:
    PaletteKeyWatch(std::function<bool(QKeyEvent*)> handler, QObject* parent)
        : QObject(parent)
        , m_handler(std::move(handler))
    {
        qApp->installEventFilter(this);
    }
    ~PaletteKeyWatch() override
    {
        if (qApp) qApp->removeEventFilter(this);
    }
    // Stops watching at once and goes away later (safe inside the handler).
    void remove()
    {
        if (qApp) qApp->removeEventFilter(this);
        m_handler = [](QKeyEvent*) { return false; };
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        m_marked.see(watched, event);
        if (event->type() != QEvent::KeyPress) return false;
        if (m_marked.held()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const auto stamp = std::tuple(key->timestamp(), key->key(), int(key->modifiers()), key->isAutoRepeat());
        if (stamp == m_last && key->timestamp() != 0) return m_answer;
        m_last = stamp;
        m_answer = m_handler(key);
        return m_answer;
    }

private:
    std::function<bool(QKeyEvent*)> m_handler;
    std::tuple<quint64, int, int, bool> m_last{};
    bool m_answer = false;
    MarkedText m_marked;
};

void Palette::watchKeys()
{
    if (m_monitor) return;
    QPointer<Palette> self(this);
    m_monitor = new PaletteKeyWatch([self](QKeyEvent* event) { return self && self->handleKey(event); }, this);
}

void Palette::unwatchKeys()
{
    if (!m_monitor) return;
    m_monitor->remove();
    m_monitor = nullptr;
}

void Palette::installKeyMonitor()
{
    if (m_shortcutMonitor) return;
    QPointer<Palette> self(this);
    m_shortcutMonitor = new PaletteKeyWatch([self](QKeyEvent* event) {
        return self && self->handleShortcut(event);
    }, this);
    qApp->installEventFilter(new ShortcutClaim(m_shortcutMonitor));
}

bool Palette::handleShortcut(QKeyEvent* event)
{
    PaletteHost* host = PaletteHost::current();
    if (!host || host->recordingShortcut()) return false;
    // Keys typed into another window or under a modal one are not the palette's.
    if (!WindowServices::isMainWindowKey(event)) return false;
    if (event->type() != QEvent::KeyPress || !host->isSearchShortcut(event)) return false;
    // The widget with the keyboard answers its own use of the key first.
    if (!m_isOpen && KeyClaims::focusedClaims(*event)) return false;
    if (host->onboarding()) return true;
    if (m_isOpen) {
        close();
    } else {
        host->closeTransientLayers();
        open();
    }
    return true;
}

bool Palette::handleKey(QKeyEvent* event)
{
    if (!m_isOpen || !WindowServices::isMainWindowKey(event)) return false;
    if (MenuCenter::shared().current()) return false;
    const Qt::KeyboardModifiers mods = event->modifiers() & fourModifiers;
    PaletteHost* host = PaletteHost::current();
    const bool beside = host && host->isOpenBeside(event);
    if (isReturn(event)) {
        pick(mods == Qt::ControlModifier || beside);
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Tab:
        if (mods == Qt::NoModifier) {
            cycleKind(1);
            return true;
        }
        break;
    case Qt::Key_Backtab:
        if (mods == Qt::ShiftModifier) {
            cycleKind(-1);
            return true;
        }
        break;
    case Qt::Key_Backspace:
        if (mods == Qt::NoModifier && m_query.isEmpty() && hasFilters()) {
            if (m_kind) setKind(std::nullopt);
            else if (m_within) setWithin(std::nullopt);
            else setTitleOnly(false);
            return true;
        }
        break;
    case Qt::Key_Up: moveSelection(-1); return true;
    case Qt::Key_Down: moveSelection(1); return true;
    case Qt::Key_Escape: close(); return true;
    default: break;
    }
    if (beside) {
        if (!nothingFound()) pick(true);
        return true;
    }
    return false;
}

void Palette::moveSelection(int delta)
{
    const int n = static_cast<int>(m_rows.size());
    if (n == 0) return;
    m_movedByKey = true;
    setSelected(((m_selected + delta) % n + n) % n);
}

void Palette::cycleKind(int delta)
{
    static const std::array<std::optional<NodeKind>, 5> cycle = {std::nullopt, NodeKind::page, NodeKind::folder,
                                                                 NodeKind::file, NodeKind::link};
    int position = 0;
    for (int i = 0; i < 5; ++i)
        if (cycle[i] == m_kind) position = i;
    const std::optional<NodeKind> next = cycle[(position + delta + 5) % 5];
    setKind(next);
    // The keyboard stays in the field, so the pill that shows the kind is no
    // focus a reader follows: the new kind is said, in the words of its menu,
    // and then what it finds is heard as it comes.
    Announcer::announce(next ? kindGroupLabel(*next) : QStringLiteral("Any type"));
}

} // namespace corbelia
