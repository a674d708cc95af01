/*
 * Keeps the list of live viewer screens and the one that takes the keys. Searches run from the
 * back, so the newest match wins.
 */
#include "viewers/ViewerKeys.h"

#include "platform/MainThread.h"
#include "viewers/FileEdit.h"

namespace corbelia {

ViewerKeys& ViewerKeys::shared()
{
    static ViewerKeys keys;
    return keys;
}

void ViewerKeys::add(QWidget* screen, FileEdit* edit, const QString& itemID, bool embedded)
{
    CORBELIA_ASSERT_MAIN();
    // Adding a screen again makes it the newest, but also drops its focused mark until focus or
    // refocus sets one.
    remove(screen);
    m_entries.append({screen, edit, itemID, embedded});
}

void ViewerKeys::remove(QWidget* screen)
{
    CORBELIA_ASSERT_MAIN();
    // Entries whose screen has been destroyed go as well.
    m_entries.removeIf([screen](const Entry& e) { return !e.screen || e.screen == screen; });
    if (m_focused == screen) m_focused = nullptr;
}

FileEdit* ViewerKeys::edit(const QString& itemID) const
{
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        if (it->screen && it->embedded && it->itemID == itemID && it->edit && it->edit->editing()) return it->edit;
    return nullptr;
}

void ViewerKeys::focus(FileEdit* edit)
{
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        if (it->screen && it->edit == edit) return setFocused(it->screen);
}

void ViewerKeys::refocus()
{
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        if (it->screen && !it->embedded) return setFocused(it->screen);
    setFocused(nullptr);
}

void ViewerKeys::setFocused(QWidget* screen)
{
    // Remembered even while the screen is hidden; keyboard focus moves only to a visible one.
    m_focused = screen;
    if (screen && screen->isVisible()) screen->setFocus(Qt::OtherFocusReason);
}

} // namespace corbelia
