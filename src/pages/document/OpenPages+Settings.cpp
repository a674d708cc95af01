/*
 * Reads, records and changes the settings of open pages. The setters all go through
 * changeSettings(), which takes the present values from the page's first editor, applies the
 * changed ones to every editor and registers one undo step. The recorded map is separate: record()
 * fills it and settings() reads it.
 */
#include "pages/document/OpenPages.h"

#include "platform/MainThread.h"
#include "platform/UndoManager.h"

namespace corbelia {

std::optional<PageSettings> OpenPages::settings(const QString& pageID) const
{
    const auto found = m_settings.find(pageID);
    if (found == m_settings.end()) return std::nullopt;
    return found->second;
}

// The map is updated before the signal, so a receiver that calls settings() sees the new values.
// Equal settings send no signal unless `force` is set.
void OpenPages::record(const PageSettings& settings, const QString& pageID, bool force)
{
    const auto found = m_settings.find(pageID);
    if (found != m_settings.end() && found->second == settings && !force) return;
    m_settings[pageID] = settings;
    Q_EMIT settingsChanged(pageID);
}

// The cover is compared first, so a change of cover and lock together is named after the cover.
QString OpenPages::settingsActionName(const PageSettings& from, const PageSettings& to)
{
    if (from.cover != to.cover) return QStringLiteral("Change Cover");
    if (from.locked != to.locked) return QStringLiteral("Lock Page");
    return QStringLiteral("Change Page Settings");
}

// Does nothing for a page without an open editor.
void OpenPages::changeSettings(const QString& pageID, const std::function<void(PageSettings&)>& change)
{
    CORBELIA_ASSERT_MAIN();
    const std::vector<Editor*> list = editors(pageID);
    if (list.empty()) return;
    const PageSettings old(list.front()->documentAttrs());
    PageSettings next = old;
    change(next);
    // Applied again even when equal: a view that fell out of step follows.
    for (Editor* e : list) e->applySettings(next);
    if (next == old) return;
    // Ends the running typing step, so that text typed before and after this change is not joined
    // across it.
    for (Editor* e : editors(pageID)) e->breakUndoCoalescing();
    UndoManager& undo = history(pageID);
    // Undoing comes back through changeSettings(), which registers the opposite step and so
    // provides the redo.
    undo.registerUndo(this, [this, old, pageID] { setSettings(old, pageID); });
    undo.setActionName(settingsActionName(old, next));
}

void OpenPages::setSettings(const PageSettings& settings, const QString& pageID)
{
    changeSettings(pageID, [settings](PageSettings& s) { s = settings; });
}

void OpenPages::updateSettings(const QString& pageID, const std::function<void(PageSettings&)>& change)
{
    changeSettings(pageID, change);
}

void OpenPages::setCover(const std::optional<QString>& cover, const QString& pageID)
{
    changeSettings(pageID, [cover](PageSettings& s) { s.cover = cover; });
}

void OpenPages::setFont(PageSettings::Font font, const QString& pageID)
{
    changeSettings(pageID, [font](PageSettings& s) { s.font = font; });
}

void OpenPages::toggleSmallText(const QString& pageID)
{
    changeSettings(pageID, [](PageSettings& s) { s.smallText = !s.smallText; });
}

void OpenPages::toggleFullWidth(const QString& pageID)
{
    changeSettings(pageID, [](PageSettings& s) { s.fullWidth = !s.fullWidth; });
}

void OpenPages::toggleLocked(const QString& pageID)
{
    changeSettings(pageID, [](PageSettings& s) { s.locked = !s.locked; });
}

void OpenPages::unlock(const QString& pageID)
{
    changeSettings(pageID, [](PageSettings& s) { s.locked = false; });
}

} // namespace corbelia
