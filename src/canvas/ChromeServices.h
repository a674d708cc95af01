#pragma once

#include <QRectF>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace corbelia {

// What the canvas chrome asks of the application above it: the palette,
// sheets, onboarding, updates, feedback, the viewer, the trash screen and
// the navigation history. The application registers each at start-up; an
// unset one does nothing (or answers "no"), which a chrome in a test needs.
struct ChromeServices {
    std::function<void()> openPalette;
    std::function<std::optional<QString>(const QString& command)> shortcutLabel;
    std::function<void()> showShortcuts;
    std::function<void()> startOnboarding; // closes the transient layers first
    std::function<bool()> updatesOn;
    std::function<bool()> updateReady;
    std::function<bool()> updateInstalling;
    std::function<QString()> updateMenuTitle;
    std::function<void()> checkForUpdates;
    // The update chip: the ready version, whether the update panel is up,
    // raising the ready panel, and hearing of every change of the updater
    // (for as long as `receiver` lives).
    std::function<QString()> updateVersion;
    std::function<bool()> updatePanelShown;
    std::function<void()> showReadyPanel;
    std::function<void(QObject* receiver, std::function<void()> changed)> watchUpdates;
    std::function<void()> sendFeedback;
    std::function<bool()> viewerOpen;
    std::function<void()> closeViewer;
    std::function<void()> showTrashScreen;
    std::function<bool()> navigateBack; // true: the history went back
    // The references button of the panes beside the canvas, opening its menu
    // under the rectangle `anchor` gives; none leaves it out.
    std::function<QWidget*(std::function<QRectF()> anchor)> browseReferences;
    // Where, in window coordinates, the top row may begin: right of a menu
    // bar drawn in the window's top strip (0: anywhere).
    std::function<double()> topRowStart;
    // How far a row that starts at `x` (window coordinates) must move right
    // to clear that menu bar.
    double topRowReserve(double x) const { return topRowStart ? std::max(0.0, topRowStart() - x) : 0.0; }

    static ChromeServices& shared()
    {
        static ChromeServices services;
        return services;
    }
};

} // namespace corbelia
