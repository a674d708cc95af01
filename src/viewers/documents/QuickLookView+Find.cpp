/*
 * Connects the view to a borrowed DocFind through an engine of three callbacks, held under a token
 * that is 0 while detached. A count searches the converted PDF on a pool thread and keeps the
 * matches in m_found; showMatch picks from that store, so a phrase has to be counted before one of
 * its matches can show. The find bar follows from the finder's open state and the token, and
 * syncFindBar brings it into line after either changes.
 */
#include "interface/FindBar.h"
#include "interface/Presence.h"
#include "viewers/documents/DocFind.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/pdf/PDFFind.h"
#include "viewers/pdf/PDFKitView.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/pdf/PDFState.h"
#include "viewers/documents/QuickLookView.h"
#include "viewers/FindBarTop.h"

#include <QApplication>
#include <QThreadPool>
#include <cmath>

namespace corbelia {

// The old finder is detached before m_finder is overwritten, since the token belongs to it. If no
// page has loaded yet, attaching is left to the loadedChanged handler set up in showMade.
void QuickLookView::lendFind(DocFind* finder, double viewerTop)
{
    detachFind();
    m_finder = finder;
    m_viewerTop = viewerTop;
    if (finder) connect(finder, &FindBarModel::changed, this, &QuickLookView::syncFindBar);
    if (m_state && m_state->loaded()) attachFind();
}

void QuickLookView::attachFind()
{
    if (!m_finder || m_made.isEmpty()) return;
    // A new version replaces the engine of the old: the find searches again.
    if (m_findToken) m_finder->detach(m_findToken);
    // The finder keeps these callbacks, so they hold a guarded pointer and do nothing once the
    // view is gone, except that a count still gets its reply, of 0.
    const QPointer<QuickLookView> self(this);
    DocFind::Engine engine;
    engine.count = [self](const QString& phrase, std::function<void(int)> reply) {
        if (self)
            self->countMatches(phrase, std::move(reply));
        else
            reply(0);
    };
    engine.show = [self](const QString& phrase, int index, int) {
        if (self) self->showMatch(phrase, index);
    };
    engine.clear = [self] {
        if (self) self->clearMatch();
    };
    m_findToken = m_finder->attach(std::move(engine));
    syncFindBar();
}

void QuickLookView::detachFind()
{
    if (m_finder && m_findToken) m_finder->detach(m_findToken);
    m_findToken = 0;
    m_litByFind = false;
    syncFindBar();
}

void QuickLookView::countMatches(const QString& phrase, std::function<void(int)> reply)
{
    // A phrase that was searched and had no matches is stored too, as an empty list, and answers 0
    // here without another search.
    if (const auto known = m_found.constFind(phrase); known != m_found.constEnd()) {
        reply(int(known->size()));
        return;
    }
    // The pages are searched off the main thread; the answer comes back to
    // it, for the document that was searched only.
    const QPointer<QuickLookView> self(this);
    // The worker gets copies of the path and phrase and never dereferences self; the view is
    // touched again only in the queued call.
    const QString path = m_made;
    QThreadPool::globalInstance()->start([self, path, phrase, reply = std::move(reply)] {
        std::vector<PDFSelection> found;
        PDFFind::searchFile(path, phrase, [&](const PDFSelection& match) {
            found.push_back(match);
            return int(found.size()) < PDFFind::cap;
        });
        // Queued to the application object rather than the view, so the reply is still made if the
        // view was destroyed meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path, phrase, reply, found = std::move(found)] {
                const int n = int(found.size());
                // Stored before the reply, so a showMatch made from within it finds the list.
                // After convert() the path no longer matches and the old document's matches are
                // dropped.
                if (self && self->m_made == path) self->m_found.insert(phrase, found);
                reply(n);
            },
            Qt::QueuedConnection);
    });
}

// The index counts from 1: index 3 takes element 2. An uncounted phrase or an index out of range
// leaves the highlight as it is.
void QuickLookView::showMatch(const QString& phrase, int index)
{
    PDFPagesView* view = m_state ? m_state->view() : nullptr;
    const auto found = m_found.constFind(phrase);
    if (!view || found == m_found.constEnd() || index < 1 || index > int(found->size())) return;
    PDFSelection match = (*found)[size_t(index - 1)];
    match.color = PDFFind::currentColor();
    view->setHighlightedSelections({match});
    PDFFind::reveal(*view, match);
    m_litByFind = true;
}

void QuickLookView::clearMatch()
{
    if (!m_litByFind) return;
    m_litByFind = false;
    if (PDFPagesView* view = m_state ? m_state->view() : nullptr) view->setHighlightedSelections({});
}

void QuickLookView::syncFindBar()
{
    const bool open = m_finder && m_findToken && m_finder->isOpen();
    if (open && !m_findBar) {
        m_findBar = new FindBar(*m_finder, this);
        (new Presence(m_findBar, DocumentView::findBarTransition(), QPointF(1, 0)))->arrive();
    } else if (!open && m_findBar) {
        // The keyboard goes back to the pages the find was over, before the
        // bar is disabled, which would pass it on to whatever comes next in
        // the Tab order.
        const bool hadFocus = m_findBar->isAncestorOf(QApplication::focusWidget());
        if (hadFocus && m_pdf) m_pdf->pagesView()->setFocus(Qt::OtherFocusReason);
        FindBar* leaving = m_findBar;
        m_findBar = nullptr;
        leaving->setEnabled(false);
        if (auto* presence = leaving->findChild<Presence*>(QString(), Qt::FindDirectChildrenOnly))
            presence->leave([leaving] { leaving->deleteLater(); });
        else
            leaving->deleteLater();
    }
    if (!m_findBar) return;
    const QSize hint = m_findBar->sizeHint();
    // Leaves 13 at each side when space is short: in a view 400 wide, a bar that wants 500 gets
    // 374 and starts at x = 13.
    const int barWidth = std::min(hint.width(), width() - 26);
    m_findBar->setGeometry(width() - barWidth - 13, int(std::lround(findBarTop(m_viewerTop))), barWidth,
                           hint.height());
    m_findBar->raise();
}

} // namespace corbelia
