/*
 * Mounts the Trash screen while the model shows it or is still leaving it, and removes it
 * afterwards. Two model signals lead here, so repeated calls must leave a mounted screen alone.
 */
#include "app/RootView.h"

#include "app/NavHistory.h"
#include "app/Sheets.h"
#include "canvas/model/CanvasModel.h"
#include "coworker/Coworker.h"
#include "palette/Palette.h"
#include "trash/TrashScreen.h"
#include "viewers/screen/ViewerScreen.h"

namespace corbelia {

// Also asked by the delete-forever layer, through the hook set in buildLayers.
bool RootView::keysHeldInFront() const
{
    return m_palette.isOpen() || m_coworker.isOpen() || m_sheets.anyShown();
}

void RootView::mountTrash()
{
    // While it closes under the item opened from it, the trash stays
    // behind that item's screen, taking no clicks.
    const bool shown = m_model->showTrash();
    const bool wanted = shown || m_model->trashLeaving();
    if (m_trashScreen) m_trashScreen->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (!wanted) {
        if (m_trashScreen) {
            m_trashScreen->hide();
            m_trashScreen->deleteLater();
        }
        // Cleared now because the deletion comes later; otherwise a reopening in between would
        // find the hidden screen and build none.
        m_trashScreen = nullptr;
        return;
    }
    if (m_trashScreen) return;
    auto* screen = new TrashScreen(m_library, *m_model, m_surface);
    screen->setHooks({[this] { return keysHeldInFront(); }, [] { return NavHistory::shared().back(); }});
    m_trashScreen = screen;
    screen->setGeometry(m_surface->rect());
    screen->show();
    screen->raise();
    // The trash was just raised, so the screens that belong above it follow in order, with the
    // viewer ending on top.
    if (m_pageScreen) m_pageScreen->raise();
    if (m_linkScreen) m_linkScreen->raise();
    if (m_viewerScreen) m_viewerScreen->raise();
}

} // namespace corbelia
