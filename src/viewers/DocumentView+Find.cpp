/*
 * Connects the document view to the find model and keeps the find bar in place. lendFindEngine()
 * attaches three callbacks that count, show and clear matches; they share the rows cached by
 * findRows() and use reveal() to scroll and highlight. A reload empties the cache but keeps the
 * attachment, and syncFindBar() makes or removes the bar whenever the model changes or the view
 * lays out its parts.
 */
#include "interface/FindBar.h"
#include "viewers/DocFind.h"
#include "viewers/DocSearch.h"
#include "viewers/DocumentView.h"
#include "viewers/ViewerScreen.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <cmath>

namespace corbelia {

std::vector<qint64> DocumentView::findRows(const QString& phrase)
{
    // Stepping asks for the same phrase again and again: the rows are found
    // once per phrase and document.
    if (phrase != m_foundPhrase) {
        m_foundPhrase = phrase;
        m_found = DocSearch::rowsWith(phrase, rows());
    }
    return m_found;
}

void DocumentView::lendFindEngine()
{
    // The cached rows belong to the previous rows of the document and must go before anything
    // searches again.
    m_foundPhrase.clear();
    m_found.clear();
    DocFind* finder = m_inputs.finder;
    if (!finder) return;
    if (m_findToken) {
        // A new version of the file: what is shown now is searched again.
        if (finder->isOpen()) finder->scheduleSearch();
        return;
    }
    const QPointer<DocumentView> self(this);
    DocFind::Engine engine;
    engine.count = [self](const QString& phrase, std::function<void(int)> reply) {
        // The finder may call after the view is gone; the answer is then 0.
        reply(self ? int(self->findRows(phrase).size()) : 0);
    };
    engine.show = [self](const QString& phrase, int index, int) {
        if (!self) return;
        const std::vector<qint64> found = self->findRows(phrase);
        // Matches are counted from 1, so index 1 is found[0].
        if (index < 1 || index > int(found.size())) return;
        self->reveal(found[size_t(index - 1)], phrase, true);
        // Set after reveal(), which resets it. The mark lets clear remove only a highlight that
        // the find put there.
        self->m_litByFind = true;
    };
    engine.clear = [self] {
        if (self && self->m_litByFind) self->clearLit();
    };
    m_findToken = finder->attach(std::move(engine));
    connect(finder, &FindBarModel::changed, this, &DocumentView::syncFindBar);
}

void DocumentView::syncFindBar()
{
    DocFind* finder = m_inputs.finder;
    const bool open = finder && m_findToken && finder->isOpen();
    if (open && !m_findBar) {
        m_findBar = new FindBar(*finder, this);
        m_findBar->show();
    } else if (!open && m_findBar) {
        // Focus goes back to the document the find was over.
        const bool hadFocus = m_findBar->isAncestorOf(QApplication::focusWidget());
        // Deleted later, because the change that closes the bar may come from the bar itself.
        m_findBar->deleteLater();
        m_findBar = nullptr;
        if (hadFocus) setFocus(Qt::OtherFocusReason);
    }
    if (!m_findBar) return;
    const QSize hint = m_findBar->sizeHint();
    // Leaves 13 pixels on each side: in a view 400 wide, a bar that wants 500 gets 374 and starts
    // at x = 13.
    const int barWidth = std::min(hint.width(), width() - 26);
    m_findBar->setGeometry(width() - barWidth - 13, int(std::lround(ViewerScreen::findBarTop(m_inputs.viewerTop))),
                           barWidth, hint.height());
    m_findBar->raise();
}

} // namespace corbelia
