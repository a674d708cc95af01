#include "interface/FindBar.h"
#include "interface/Motion.h"
#include "interface/Presence.h"
#include "viewers/documents/DocFind.h"
#include "viewers/documents/DocSearch.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/FindBarTop.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <cmath>
#include <utility>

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
        reply(self ? int(self->findRows(phrase).size()) : 0);
    };
    engine.show = [self](const QString& phrase, int index, int) {
        if (!self) return;
        const std::vector<qint64> found = self->findRows(phrase);
        if (index < 1 || index > int(found.size())) return;
        self->reveal(found[size_t(index - 1)], phrase, true);
        self->m_litByFind = true;
    };
    engine.clear = [self] {
        if (self && self->m_litByFind) self->clearLit();
    };
    m_findToken = finder->attach(std::move(engine));
    connect(finder, &FindBarModel::changed, this, &DocumentView::syncFindBar);
}

Transition DocumentView::findBarTransition()
{
    const Animation motion = Animation::timed(0.09 * slowMotion(), curveA());
    Transition transition;
    transition.insertion = {0.97, 0, motion, motion};
    transition.removal = {0.98, 0, motion, motion};
    return motionAware(transition);
}

void DocumentView::arriveFindBar(QWidget* bar)
{
    (new Presence(bar, findBarTransition(), QPointF(1, 0)))->arrive();
}

void DocumentView::leaveFindBar(QWidget* bar)
{
    bar->setEnabled(false);
    if (auto* presence = bar->findChild<Presence*>(QString(), Qt::FindDirectChildrenOnly))
        presence->leave([bar] { bar->deleteLater(); });
    else
        bar->deleteLater();
}

void DocumentView::syncFindBar()
{
    DocFind* finder = m_inputs.finder;
    const bool open = finder && m_findToken && finder->isOpen();
    if (open && !m_findBar) {
        m_findBar = new FindBar(*finder, this);
        arriveFindBar(m_findBar);
    } else if (!open && m_findBar) {
        // Focus goes back to the document the find was over.
        // It takes it before the bar is disabled, which would pass it on to
        // whatever comes next in the Tab order.
        const bool hadFocus = m_findBar->isAncestorOf(QApplication::focusWidget());
        if (hadFocus) setFocus(Qt::OtherFocusReason);
        leaveFindBar(std::exchange(m_findBar, nullptr));
    }
    if (!m_findBar) return;
    // Like the foot, the bar keeps clear of the scroll bar.
    const QRect area = viewport()->geometry();
    const QSize hint = m_findBar->sizeHint();
    const int barWidth = std::min(hint.width(), area.width() - 26);
    m_findBar->setGeometry(area.right() + 1 - barWidth - 13,
                           int(std::lround(findBarTop(m_inputs.viewerTop))), barWidth, hint.height());
    m_findBar->raise();
}

} // namespace corbelia
