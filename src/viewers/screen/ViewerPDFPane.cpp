/*
 * Stacks a PDF's pages, a loading layer, a failure layer and a find bar in one widget, and stands
 * the controls and their foot on the screen around it. The shared PDF state drives it: its loaded,
 * failed and find signals lead to syncLayers, which lays out and shows the layers afresh on each
 * call. Nothing here reacts to a resize, so new geometry takes effect when syncLayers and
 * placeFoot are next called.
 */
#include "viewers/screen/ViewerPDFPane.h"

#include "interface/FindBar.h"
#include "interface/Presence.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/pdf/PDFControls.h"
#include "viewers/pdf/PDFFind.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/pdf/PDFState.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/Viewer.h"
#include "viewers/ViewerFoot.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>

namespace corbelia {

ViewerPDFPane::ViewerPDFPane(const Inputs& inputs, QWidget* screen)
    : QWidget(screen)
    , m_inputs(inputs)
    , m_state(*inputs.view.state)
{
    const QString& path = m_inputs.view.url;
    m_view = new PDFKitView(m_inputs.view, this);
    m_loading = new PreviewLoading(QStringLiteral("Loading preview…"), this);
    auto* failure = new PreviewUnavailable(
        QStringLiteral("Couldn’t show this PDF"),
        QStringLiteral("The file may be damaged, or not a PDF. Open the original in its app."), path, {}, this);
    // The loading layer stays visible until the state is loaded, so both layers can show at once.
    // This one is made later and stands on top, and its opaque fill, painted in the palette's
    // Window colour, hides what is beneath.
    failure->setAutoFillBackground(true);
    QPalette grey = failure->palette();
    grey.setColor(QPalette::Window, QColor(244, 244, 247));
    failure->setPalette(grey);
    m_failure = failure;
    m_findBar = new FindBar(m_state.find(), this);
    m_findBar->hide();
    m_controls = new PDFControls(m_state, screen->width(), screen);
    m_foot = new ViewerFoot(m_controls, screen);
    connect(&m_state, &PDFState::loadedChanged, this, [this] {
        syncLayers();
        findOnLoad(m_state.loaded());
    });
    connect(&m_state, &PDFState::failedChanged, this, &ViewerPDFPane::syncLayers);
    connect(&m_state.find(), &PDFFind::changed, this, &ViewerPDFPane::syncLayers);
    // A state that had loaded before the pane was built may send no further signal, so the phrase
    // is looked for here as well.
    findOnLoad(m_state.loaded());
}

ViewerPDFPane::~ViewerPDFPane()
{
    // The pages go before the foot and the controls that stand over them.
    delete m_view;
    // Signals from the state can still reach syncLayers during the rest of the teardown; the null
    // pointer makes it return at once.
    m_view = nullptr;
    delete m_foot;
    delete m_controls;
}

void ViewerPDFPane::placeFoot(const QRect& area)
{
    m_controls->setWidth(area.width());
    m_foot->setWidth(area.width());
    m_foot->place(area);
}

void ViewerPDFPane::findOnLoad(bool loaded)
{
    if (!loaded || m_inputs.embedded) return;
    // The phrase belongs to the viewer's current item, so the ids must match before it is searched
    // for in this pane's file.
    const Viewer& viewer = Viewer::shared();
    if (!viewer.find() || viewer.find()->isEmpty() || !viewer.node() || viewer.node()->id != m_inputs.view.nodeID)
        return;
    m_state.find().setQuery(*viewer.find());
    m_state.find().open();
}

void ViewerPDFPane::syncLayers()
{
    if (!m_view) return;
    const QRect area = rect();
    m_view->setGeometry(area);
    m_loading->setGeometry(area);
    m_loading->setVisible(!m_state.loaded());
    m_failure->setGeometry(area);
    m_failure->setVisible(m_state.failed());
    if (m_failure->isVisible()) m_failure->raise();
    const bool findOpen = m_state.find().isOpen();
    // Keeps a margin of 13 on both sides. A bar with a hint of 300 starts at x 87 in a pane 400
    // wide; in a pane 200 wide it is cut to 174 and starts at 13.
    const QSize size(std::min(m_findBar->sizeHint().width(), area.width() - 26), m_findBar->sizeHint().height());
    m_findBar->setGeometry(area.width() - size.width() - 13, static_cast<int>(m_inputs.findBarTop), size.width(),
                           size.height());
    m_findBar->raise();
    // The bar grows in from its top right corner and shrinks away into it.
    if (findOpen != m_findBarShown) {
        // Remembers the last direction, so repeated layout calls don't start the same animation
        // again.
        m_findBarShown = findOpen;
        auto* presence = m_findBar->findChild<Presence*>(QString(), Qt::FindDirectChildrenOnly);
        if (!presence) presence = new Presence(m_findBar, DocumentView::findBarTransition(), QPointF(1, 0));
        if (findOpen) {
            m_findBar->setEnabled(true);
            presence->arrive();
        } else {
            // Nothing typed reaches a bar on its way out; the keys go back
            // to the pages.
            // The pages take the keyboard before the bar is disabled, which
            // would pass it on to whatever comes next in the Tab order.
            const bool hadFocus = m_findBar->isAncestorOf(QApplication::focusWidget());
            if (hadFocus && m_view) m_view->pagesView()->setFocus(Qt::OtherFocusReason);
            m_findBar->setEnabled(false);
            // The callback may run after the bar is gone, hence the guarded pointer.
            QPointer<FindBar> bar(m_findBar);
            presence->leave([bar] {
                if (bar) bar->hide();
            });
        }
    }
    m_controls->setVisible(!m_state.failed());
}

} // namespace corbelia
