/*
 * Keeps an update button's visibility, light and tooltip in step with the updater. The constructor
 * hides the chip, has the updater call refresh on changes and then calls it once itself. After
 * that, refresh alone moves the state.
 */
#include "chrome/UpdateChip.h"

#include "chrome/CanvasSurfaces.h"
#include "chrome/ChromeServices.h"
#include "interface/TooltipCenter.h"

namespace corbelia {

UpdateChip::UpdateChip(QWidget* parent)
    : GlassPill(false, false, parent)
    , m_button(new GlassTextButton(QStringLiteral("Update"), QStringLiteral("arrow.down.circle"), false, false, [] {
        if (ChromeUpdates* updates = ChromeUpdates::current()) updates->showReadyPanel();
    }))
{
    setObjectName(QStringLiteral("UpdateChip"));
    m_button->setObjectName(QStringLiteral("updateChipButton"));
    addItem(m_button);
    // Absent until an update is ready, even when the chrome is shown.
    setVisible(false);
    if (ChromeUpdates* updates = ChromeUpdates::current()) updates->watch(this, [this] { refresh(); });
    // Both m_ready and the visibility start as false, so this first call shows the chip only if a
    // version is already waiting.
    refresh();
}

QString UpdateChip::tip(const QString& version)
{
    return version.isEmpty() ? QStringLiteral("A new version is ready")
                             : QStringLiteral("Corbelia ") + version + QStringLiteral(" is ready");
}

void UpdateChip::refresh()
{
    ChromeUpdates* updates = ChromeUpdates::current();
    const bool ready = updates && updates->ready();
    m_button->setActive(askProvider(&CanvasSurfaces::updatePanelShown));
    const QString text = tip(updates ? updates->version() : QString());
    if (text != m_tip) {
        m_tip = text;
        tooltip(m_button, m_tip, std::nullopt, TooltipSide::bottom);
    }
    // The light and tooltip are set before this return because they can change while readiness
    // stays the same.
    if (ready == m_ready) return;
    m_ready = ready;
    setVisible(ready);
    Q_EMIT shownChanged();
}

} // namespace corbelia
