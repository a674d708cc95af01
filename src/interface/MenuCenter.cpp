/*
 * Keeps two records of a menu: m_current is what counts as open, m_shown is what is drawn. open()
 * fills both, while close() empties m_current at once and, unless the menu is light, leaves
 * m_shown until finishClose() ends the fade. A menu on its way out therefore no longer answers to
 * its id. Listeners are told that something changed and read the new state back from the shared
 * instance.
 */
#include "interface/MenuCenter.h"

#include "interface/TooltipCenter.h"
#include "interface/WindowServices.h"
#include "platform/MainThread.h"
#include "platform/PlatformWords.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <cmath>

namespace corbelia {

// A custom entry's widget may need the keys for itself, so one such entry is enough to answer
// false. An empty list answers true.
bool MenuCenter::Open::takesAllKeys() const
{
    if (light) return false;
    for (const MenuEntry& e : entries)
        if (e.kind == MenuEntry::Kind::custom) return false;
    return true;
}

MenuCenter::MenuCenter()
{
    watchInput();
}

QWidget* MenuCenter::returnFocus() const
{
    return qobject_cast<QWidget*>(m_returnFocus.data());
}

MenuCenter& MenuCenter::shared()
{
    // Never deleted, so no destructor runs during static teardown at exit.
    static MenuCenter* instance = new MenuCenter;
    return *instance;
}

namespace {

// A text view (a multi-line editor), as opposed to a one-line field.
bool isTextView(const QWidget* w)
{
    return qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

// Hints written with key glyphs ("⌘D") read as this desktop's shortcut
// labels, as the hints from the shortcut table do.
void hintsInKeyWords(std::vector<MenuEntry>& entries)
{
    for (MenuEntry& e : entries) {
        if (e.item.hint) e.item.hint = keyWords(*e.item.hint);
        if (e.item.submenu) hintsInKeyWords(*e.item.submenu);
    }
}

} // namespace

void MenuCenter::open(const QString& id, const QRectF& anchor, MenuPlacement placement, double width,
                      std::vector<MenuEntry> entries, std::optional<double> maxHeight, bool light, bool solid,
                      std::optional<QRectF> trigger, std::function<void()> onDismiss, QWidget* owner)
{
    CORBELIA_ASSERT_MAIN();
    watchInput();
    TooltipCenter::shared().dismiss();
    // The new callback is stored before the old one runs, and m_current still describes the
    // previous menu during that call.
    std::function<void()> old = std::exchange(m_onDismiss, std::move(onDismiss));
    if (old) old();

    hintsInKeyWords(entries);
    Open menu{id, anchor, placement, width, std::move(entries), maxHeight, light, solid, trigger, owner,
              !light && lastInputWasKey()};
    // Replacing an open menu keeps the count; opening while another fades raises it, as close()
    // has already emptied m_current.
    if (!m_current) ++m_mount;
    m_current = menu;

    bool hasCustom = false;
    for (const MenuEntry& e : menu.entries) hasCustom |= e.kind == MenuEntry::Kind::custom;
    if (!light && hasCustom) {
        QWidget* focus = QApplication::focusWidget();
        // Remembered for close() to give the keyboard back. It is not cleared when one menu
        // replaces another, so the view survives a focus that has since moved into the first
        // menu's field.
        if (isTextView(focus)) m_returnFocus = focus;
    }

    // Makes a pending finishClose() stale. If close() took turn 4 and this open() makes it 5
    // before the timer fires, finishClose(4) returns early and the new menu stays shown.
    ++m_closeTurn;
    const bool wasClosing = m_closing;
    m_closing = false;
    m_shown = std::move(menu);
    const bool hadSub = m_sub.has_value();
    m_sub.reset();
    m_subKeys = false;
    m_highlighted.reset();
    m_highlightByKey = false;
    m_panelFrame = QRectF();
    // The resting position is the baseline for hover(), so a panel that appears under a still
    // pointer does not light a row.
    if (QWidget* main = WindowServices::mainWindow()) m_pointer = WindowServices::pointerInWindow(main);
    installMonitors();

    // Emitted after the fields above are set, so slots see one consistent menu. A slot may itself
    // close it, which is why m_current is tested again before the first row is lit.
    Q_EMIT currentChanged();
    Q_EMIT shownChanged();
    if (hadSub) Q_EMIT subChanged();
    if (wasClosing) Q_EMIT closingChanged(Animation::none());
    Q_EMIT highlightedChanged();
    // Heard once the menu is: the menu, then its first row.
    if (m_current && m_current->byKeys) highlightFirst();
}

void MenuCenter::toggle(const QString& id, const QRectF& anchor, MenuPlacement placement, double width,
                        std::vector<MenuEntry> entries, bool solid, QWidget* owner)
{
    // False during the fade, so a toggle then opens the menu again.
    if (isOpen(id)) {
        close();
        return;
    }
    open(id, anchor, placement, width, std::move(entries), std::nullopt, false, solid, std::nullopt, nullptr, owner);
}

void MenuCenter::close()
{
    CORBELIA_ASSERT_MAIN();
    std::optional<Open> was = std::exchange(m_current, std::nullopt);
    const bool hadSub = m_sub.has_value();
    m_sub.reset();
    m_subKeys = false;
    const bool hadHighlight = m_highlighted.has_value();
    m_highlighted.reset();

    if (was) {
        if (was->light) {
            m_shown.reset();
            m_closing = false;
            Q_EMIT shownChanged();
        } else {
            const int turn = ++m_closeTurn;
            m_closing = true;
            const Animation animation = Animation::timed(0.09 * slowMotion(), curveA());
            Q_EMIT closingChanged(animation);
            QPointer<MenuCenter> self(this);
            QTimer::singleShot(int(std::max(0.0, animation.seconds) * 1000), this, [self, turn] {
                if (self) self->finishClose(turn);
            });
        }
        Q_EMIT currentChanged();
    }
    if (hadSub) Q_EMIT subChanged();
    if (hadHighlight) Q_EMIT highlightedChanged();
    removeMonitors();

    // Focus goes back if the window has no focus widget, holds it itself, has it in a one-line
    // field, or is not active. Another kind of widget that took the keyboard in an active window
    // keeps it.
    if (QWidget* view = returnFocus()) {
        QWidget* window = view->window();
        QWidget* focus = window->focusWidget();
        if (window->isVisible() && (!focus || focus == window || qobject_cast<QLineEdit*>(focus) ||
                                    !window->isActiveWindow()))
            view->setFocus(Qt::OtherFocusReason);
    }
    m_returnFocus.clear();

    // Emptied before the call, so the callback runs once even if it calls close() again. Being
    // last, it may open another menu without this function undoing that.
    if (std::function<void()> dismissed = std::exchange(m_onDismiss, nullptr)) dismissed();
}

void MenuCenter::finishClose(int turn)
{
    if (m_closeTurn != turn) return;
    m_shown.reset();
    m_closing = false;
    Q_EMIT closingChanged(Animation::none());
    Q_EMIT shownChanged();
}

void MenuCenter::refresh(const QString& id, std::vector<MenuEntry> entries)
{
    if (!isOpen(id)) return;
    ++m_updateTurn;
    hintsInKeyWords(entries);
    m_current->entries = entries;
    // Both records must change together, or the drawn rows and the open menu would differ. An open
    // submenu holds its own copy of entries and is not touched.
    if (m_shown) m_shown->entries = std::move(entries);
    Q_EMIT shownChanged();
}

void MenuCenter::setHighlighted(const std::optional<QString>& id)
{
    if (m_highlighted == id) return;
    m_highlighted = id;
    Q_EMIT highlightedChanged();
}

void MenuCenter::setHighlight(const std::optional<QString>& id, bool byKey)
{
    // Set before the signal, so that listeners asking highlightByKey() get the cause of this move.
    // It changes even when the row stays the same and no signal follows.
    m_highlightByKey = byKey;
    setHighlighted(id);
}

// With a position, the pointer is over row `id`, or over none if it is empty; without one, it has
// left that row. A move from (100, 50) to (100.3, 50.2) is about 0.36 and lights nothing, so rows
// shifting under a still pointer do not take the highlight from the keys.
void MenuCenter::hover(const QString& id, std::optional<QPointF> at)
{
    if (at) {
        if (m_pointer) {
            const QPointF d = *at - *m_pointer;
            const double distance = std::hypot(d.x(), d.y());
            m_pointer = *at;
            if (distance < 0.5 || id.isEmpty()) return;
        } else {
            m_pointer = *at;
            if (id.isEmpty()) return;
        }
        setHighlight(id, false);
        return;
    }
    // A row lit by key stays lit when the pointer leaves it.
    if (m_highlighted == id && !m_highlightByKey) setHighlighted(std::nullopt);
}

void MenuCenter::openSub(const MenuItem& item, bool byKey)
{
    // The submenu is anchored to its row's frame, so that must have been reported first.
    if (!item.submenu || m_rowFrames.isEmpty() || !m_rowFrames.contains(item.id)) return;
    if (!m_sub || m_sub->parent != item.id) {
        m_sub = Sub{item.id, m_rowFrames.value(item.id), *item.submenu};
        m_subFrame = QRectF();
        Q_EMIT subChanged();
    }
    m_subKeys = byKey;
    if (byKey) {
        // With no enabled item this stays empty and the highlight is cleared. Opening by pointer
        // leaves the highlight alone.
        std::optional<QString> first;
        for (const MenuEntry& e : *item.submenu)
            if (e.isEnabledItem()) {
                first = e.item.id;
                break;
            }
        setHighlight(first, true);
    }
}

void MenuCenter::closeSub(const QString& except)
{
    if (!m_sub || m_sub->parent == except) return;
    m_sub.reset();
    m_subKeys = false;
    m_subFrame = QRectF();
    Q_EMIT subChanged();
}

void MenuCenter::activate(const MenuItem& item)
{
    if (item.disabled) return;
    if (item.submenu) {
        openSub(item, false);
        return;
    }
    // Copied because `item` may live in the submenu entries that close() destroys.
    const std::function<void()> action = item.action;
    if (!item.keepsOpen) {
        // Choosing a row is not a dismissal, so close() must find no callback to run.
        m_onDismiss = nullptr;
        close();
    }
    if (action) action();
}

} // namespace corbelia
