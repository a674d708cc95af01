/*
 * Keeps the page screen in the main view in step with the model's open page, and tells the
 * coworker's context which item is in front. A page goes through placePageScreen, which reuses,
 * holds back or removes the existing screens before it builds a new one. Links are left to
 * mountLink.
 */
#include "app/RootView.h"

#include "canvas/model/CanvasModel.h"
#include "coworker/ScreenContext.h"
#include "pages/screen/PageScreen.h"
#include "panes/Panes.h"
#include "viewers/Viewer.h"
#include "viewers/screen/ViewerScreen.h"

namespace corbelia {

void RootView::noteScreenItem()
{
    // The item shown full-window is the one the coworker is asked about.
    ScreenContext& screen = ScreenContext::shared();
    // The viewer is asked first because it lies over the page: with a file open above a page, the
    // file is the item noted.
    if (const std::optional<Node>& shown = m_viewer.node()) {
        screen.itemID = shown->id;
        screen.surface = shown->kind == NodeKind::link ? ScreenContext::Surface::website : ScreenContext::Surface::file;
    } else if (const std::optional<Node>& page = m_model->openPage(); page && m_pageScreen) {
        screen.itemID = page->id;
        screen.surface = page->kind == NodeKind::link ? ScreenContext::Surface::website : ScreenContext::Surface::page;
    } else {
        screen.itemID.reset();
        screen.surface = ScreenContext::Surface::canvas;
    }
}

void RootView::mountPage()
{
    // The screen is placed first, because noteScreenItem counts a page only once m_pageScreen is
    // set.
    placePageScreen();
    noteScreenItem();
}

void RootView::placePageScreen()
{
    const std::optional<Node>& page = m_model->openPage();
    const std::optional<Node>& leaving = m_model->leavingScreen();
    const bool wanted = page && page->kind != NodeKind::link;
    PageScreen* current = nullptr;
    for (PageScreen* screen : m_surface->findChildren<PageScreen*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (wanted && !current && screen->node().id == page->id) {
            current = screen;
            // A screen that was marked as leaving may be the wanted one again, so the mark is
            // taken off.
            screen->setLeaving(false);
        } else if (leaving && screen->node().id == leaving->id) {
            // The screen another item is opening over stays until that one has grown.
            screen->setLeaving(true);
        } else {
            screen->hide();
            screen->deleteLater();
        }
    }
    // A screen that is only leaving is not recorded here, so the member is null while no page
    // screen is wanted.
    m_pageScreen = current;
    if (!wanted || current) return;
    auto* screen = new PageScreen(*page, *m_model, m_model->openOrigin(), m_surface);
    m_pageScreen = screen;
    screen->setGeometry(m_surface->rect());
    screen->show();
    screen->raise();
    // The new screen was just raised to the top, so an open viewer has to be put back above it.
    if (m_viewerScreen) m_viewerScreen->raise();
    screen->setHeaderShown(!m_viewer.node());
    connect(&m_viewer, &Viewer::nodeChanged, screen, [this, screen] { screen->setHeaderShown(!m_viewer.node()); });
    // A page is never full-window and in a pane at once.
    QStringList duplicates;
    // Ids are collected before closing, so the list of panes is not changed while it is walked.
    for (const Panes::Pane& pane : Panes::shared().panes())
        if (pane.nodeID == page->id) duplicates << pane.id;
    for (const QString& id : duplicates) Panes::shared().close(id);
}

} // namespace corbelia
