#include "app/RootView.h"

#include "canvas/CanvasModel.h"
#include "pages/PageScreen.h"
#include "panes/Panes.h"
#include "viewers/Viewer.h"

namespace corbelia {

void RootView::mountPage()
{
    const std::optional<Node>& page = m_model->openPage();
    auto* current = qobject_cast<PageScreen*>(m_pageScreen.data());
    if (current && page && current->node().id == page->id) return;
    if (current) current->deleteLater();
    m_pageScreen = nullptr;
    if (!page || page->kind == NodeKind::link) return;
    auto* screen = new PageScreen(*page, *m_model, m_model->openOrigin(), m_surface);
    m_pageScreen = screen;
    screen->setGeometry(m_surface->rect());
    screen->show();
    screen->raise();
    if (m_viewerScreen) m_viewerScreen->raise();
    screen->setHeaderShown(!m_viewer.node());
    connect(&m_viewer, &Viewer::nodeChanged, screen, [this, screen] { screen->setHeaderShown(!m_viewer.node()); });
    // A page is never full-window and in a pane at once.
    QStringList duplicates;
    for (const Panes::Pane& pane : Panes::shared().panes())
        if (pane.nodeID == page->id) duplicates << pane.id;
    for (const QString& id : duplicates) Panes::shared().close(id);
}

} // namespace corbelia
