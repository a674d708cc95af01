/*
 * Shows a pill with one button while an update is ready and hides it otherwise. The state is asked
 * of the ChromeServices callbacks, which may be unset; refresh() pulls it at construction and on
 * each watcher call, and announces only a flip of readiness.
 */
#include "canvas/UpdateChip.h"

#include "canvas/ChromeServices.h"
#include "interface/TooltipCenter.h"

namespace corbelia {

namespace {

// An unset std::function throws when called, so here it counts as a no.
bool asked(const std::function<bool()>& question)
{
    return question && question();
}

} // namespace

UpdateChip::UpdateChip(QWidget* parent)
    : GlassPill(false, false, parent)
    , m_button(new GlassTextButton(QStringLiteral("Update"), QStringLiteral("arrow.down.circle"), false, false, [] {
        // Looked up at each press, so a callback set after construction still works.
        if (const auto& show = ChromeServices::shared().showReadyPanel) show();
    }))
{
    setObjectName(QStringLiteral("UpdateChip"));
    m_button->setObjectName(QStringLiteral("updateChipButton"));
    addItem(m_button);
    // Absent until an update is ready, even when the chrome is shown.
    setVisible(false);
    if (const auto& watch = ChromeServices::shared().watchUpdates) watch(this, [this] { refresh(); });
    refresh();
}

QString UpdateChip::tip(const QString& version)
{
    return version.isEmpty() ? QStringLiteral("A new version is ready")
                             : QStringLiteral("Corbelia ") + version + QStringLiteral(" is ready");
}

void UpdateChip::refresh()
{
    const ChromeServices& services = ChromeServices::shared();
    const bool ready = asked(services.updateReady);
    m_button->setActive(asked(services.updatePanelShown));
    const QString text = tip(services.updateVersion ? services.updateVersion() : QString());
    if (text != m_tip) {
        m_tip = text;
        tooltip(m_button, m_tip, std::nullopt, TooltipSide::bottom);
    }
    // Button state and tip are updated above this return because they can change while readiness
    // does not.
    if (ready == m_ready) return;
    m_ready = ready;
    setVisible(ready);
    Q_EMIT shownChanged();
}

} // namespace corbelia
