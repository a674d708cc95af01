/*
 * Runs the spread of one fan from opening to folding away, and takes cards out of fans.
 * openSpread() fills the state and announces it once; closeSpread() ends it at once, or hides it
 * first and drops the fan after a delay. Delayed work checks that the same spread is still in the
 * expected state before touching it. Methods that take a card out record the remaining ids before
 * changing the fan, because spreadMembers() falls back on them during the fold.
 */
#include "canvas/CanvasModel.h"

#include "canvas/CanvasServices.h"
#include "library/CardGeometry.h"
#include "library/Library.h"
#include "library/UndoJournal.h"

#include <QApplication>

namespace corbelia {

// ---- Fan spreads: one fan's cards spread out over the canvas ----

void CanvasModel::openSpread(const QString& key)
{
    const std::optional<Fans::Fan> found = fan(key);
    if (!found) return;
    setSelection({});
    // A fan card without a screen rectangle leaves an empty origin.
    m_spreadOrigin = screenRect(key).value_or(QRectF());
    m_spreadFocus = 0;
    m_spreadByKeys = false;
    // isSpreadDoubleClick() measures from this moment.
    m_spreadAt = Date::now();
    m_spreadLeaving = false;
    m_spreadLeft.clear();
    m_spreadTitle = found->title.isEmpty() ? QStringLiteral("Fan") : found->title;
    m_spreadFan = found->id;
    m_spreadShown = true;
    Q_EMIT spreadChanged();
}

void CanvasModel::closeSpread(bool animated)
{
    if (!m_spreadFan) return;
    m_spreadFrames.clear();
    m_spreadLeaving = false;
    if (!animated) {
        m_spreadShown = false;
        m_spreadFan.reset();
        m_spreadLeft.clear();
        Q_EMIT spreadChanged();
        return;
    }
    // The view folds the cards back into the fan card before the spread goes.
    m_spreadShown = false;
    Q_EMIT spreadChanged();
    // The id is copied because m_spreadFan may name another fan when the delay ends.
    const QString id = *m_spreadFan;
    later(0.21 * slowMotion(), [this, id] {
        if (m_spreadFan != id || m_spreadShown) return; // opened again meanwhile
        m_spreadFan.reset();
        m_spreadLeft.clear();
        Q_EMIT spreadChanged();
    });
}

void CanvasModel::setSpreadFocus(int index, bool byKeys)
{
    if (m_spreadFocus == index && m_spreadByKeys == byKeys) return;
    m_spreadFocus = index;
    m_spreadByKeys = byKeys;
    Q_EMIT spreadChanged();
}

// Stores the frame without a signal, unlike setSpreadFocus().
void CanvasModel::setSpreadFrame(const QString& memberID, const QRectF& frame)
{
    m_spreadFrames.insert(memberID, frame);
}

// The fan's current members come first. If the fan is gone, the kept ids serve only while the
// spread is hidden; a shown spread then has no members. Ids without a node are skipped.
QList<Node> CanvasModel::spreadMembers()
{
    QList<Node> members;
    if (!m_spreadFan) return members;
    QStringList ids;
    if (const std::optional<Fans::Fan> found = Fans::shared().fan(*m_spreadFan))
        ids = found->memberIDs;
    else if (!m_spreadShown)
        ids = m_spreadLeft; // folding away after its fan went
    for (const QString& id : std::as_const(ids))
        if (const Node* node = m_library.nodePtr(id)) members.append(*node);
    return members;
}

bool CanvasModel::isSpreadDoubleClick() const
{
    const auto& clickCount = CanvasServices::shared().clickCount;
    if (!clickCount) return false;
    // Qt gives milliseconds, the dates count seconds: 400 becomes 0.4.
    const double interval = QApplication::doubleClickInterval() / 1000.0;
    // Both must hold: a multiple click, and a spread opened less than one interval ago. This
    // catches the second click of the double click that opened it.
    return Date::now().seconds - m_spreadAt.seconds < interval && clickCount() > 1;
}

void CanvasModel::openFromSpread(const Node& member, const QRectF& cardRect)
{
    const QPointF from = cardRect.center();
    if (m_spreadFan && !reduceMotion() && member.kind != NodeKind::folder) {
        // The spread stays while the item grows out of its card.
        m_spreadLeaving = true;
        Q_EMIT spreadChanged();
        open(member, from);
        const QString id = *m_spreadFan;
        later(0.45 * slowMotion(), [this, id] {
            // Reopening or closing the spread clears m_spreadLeaving, so this late call cannot
            // close a spread opened again meanwhile.
            if (m_spreadFan == id && m_spreadLeaving) closeSpread(false);
        });
        return;
    }
    // Folders, reduced motion and a missing spread skip the growing, so the spread goes before the
    // item opens.
    closeSpread(false);
    open(member, from);
}

namespace {

QStringList idsWithout(const QList<Node>& nodes, const QString& id)
{
    QStringList ids;
    for (const Node& node : nodes)
        if (node.id != id) ids.append(node.id);
    return ids;
}

} // namespace

void CanvasModel::takeOutOfSpread(const QString& memberID, QPointF viewPoint)
{
    // Kept before the fan changes, so that a folding spread can still show
    // the others when the fan goes away.
    m_spreadLeft = idsWithout(spreadMembers(), memberID);
    Fans::shared().takeOut(memberID);
    // The drop point is in view coordinates, but positions are saved in canvas coordinates.
    m_library.savePositions({{memberID, canvasPoint(viewPoint)}}, true);
    UndoJournal::shared().setActionName(QStringLiteral("Take Out of Fan"));
    closeSpread(true);
    refreshCards();
    select({memberID}, false);
}

void CanvasModel::takeOutOfFan(const QString& memberID)
{
    Fans& fans = Fans::shared();
    fans.load();
    const std::optional<Fans::Fan> holder = fans.fanContaining(memberID);
    if (!holder) return;
    const Node* node = m_library.nodePtr(memberID);
    const QSizeF size = node ? CardGeometry::cardSize(*node) : QSizeF(176, 224);
    // With the fallback size and a fan at (100, 50), the search starts at (308, 50) for a space of
    // 200 by 248; the extra 24 leaves a margin.
    const QPointF spot = freeSpot(QPointF(holder->x + size.width() + 32, holder->y),
                                  QSizeF(size.width() + 24, size.height() + 24));
    // Without an open spread this list is empty and closeSpread() below returns at once.
    m_spreadLeft = idsWithout(spreadMembers(), memberID);
    fans.takeOut(memberID);
    m_library.savePositions({{memberID, spot}}, true);
    UndoJournal::shared().setActionName(QStringLiteral("Take Out of Fan"));
    closeSpread(true);
    refreshCards();
}

void CanvasModel::unstack(const QString& key)
{
    const std::optional<QString> id = fanID(key);
    if (!id) return;
    Fans::shared().unstack(*id);
    // The selection may hold the key of the fan just dissolved, so it is emptied before the
    // refresh.
    setSelection({});
    refreshCards();
}

} // namespace corbelia
