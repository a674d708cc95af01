/*
 * Keeps the link screen in the main view in step with the model's open link. It runs at every
 * screensChanged, so it keeps a screen that already shows the link and builds one only when none
 * does.
 */
#include "app/RootView.h"

#include "canvas/model/CanvasModel.h"
#include "viewers/Viewer.h"
#include "viewers/screen/ViewerScreen.h"
#include "websites/LinkScreen.h"

namespace corbelia {

void RootView::mountLink()
{
    const std::optional<Node>& link = m_model->openLink();
    const bool wanted = link && link->kind == NodeKind::link;
    LinkScreen* current = nullptr;
    for (LinkScreen* screen : m_surface->findChildren<LinkScreen*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (wanted && !current && screen->node().id == link->id) {
            current = screen;
        } else {
            // Deletion waits for the event loop; hiding takes the screen out of view now.
            screen->hide();
            screen->deleteLater();
        }
    }
    m_linkScreen = current;
    if (!wanted || current) return;
    auto* screen = new LinkScreen(m_library, *link, m_model, m_model->openOrigin(), false, m_surface);
    m_linkScreen = screen;
    screen->setGeometry(m_surface->rect());
    screen->show();
    screen->raise();
    if (m_viewerScreen) m_viewerScreen->raise();
    screen->setHeaderShown(!m_viewer.node());
    // With the screen as context, Qt drops the connection when the screen is deleted, so the
    // captured pointer is not used after that.
    connect(&m_viewer, &Viewer::nodeChanged, screen, [this, screen] { screen->setHeaderShown(!m_viewer.node()); });
}

} // namespace corbelia
