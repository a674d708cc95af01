#include "chrome/ActionsPillShell.h"

#include "chrome/ChromeFrames.h"
#include "chrome/ChromeMenuItems.h"
#include "chrome/ChromeServices.h"

namespace corbelia {

ActionsPillShell::ActionsPillShell(QString menuLabel, Menu menu, QWidget* parent)
    : GlassPill(false, false, parent)
{
    addItem(new GlassIconButton(QStringLiteral("magnifyingglass"), QStringLiteral("Search"), 36, 32, 13.6, false,
                                chromeShortcut(QStringLiteral("search")), TooltipSide::bottom,
                                [] { ChromeCommands::run(&ChromeCommands::openPalette); }));
    if (ReferencesButton* references = ReferencesButton::current())
        if (QWidget* button = references->make([this] { return frameInWindow(); })) addItem(button);
    if (!menu) return;
    m_menu = new GlassIconButton(QStringLiteral("ellipsis"), menuLabel, 36, 32, 13.6, false, std::nullopt,
                                 TooltipSide::bottom, [this, menu = std::move(menu)] { menu(frameInWindow()); });
    addItem(m_menu);
}

QRectF ActionsPillShell::frameInWindow() const
{
    return windowRect(this);
}

} // namespace corbelia
