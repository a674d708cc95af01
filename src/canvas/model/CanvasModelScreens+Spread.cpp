/*
 * Runs a fan spread from opening to folding away, and takes cards out of fans. The state lives in
 * m_spread: fan says that a spread exists, shown that it is open and not folding, and leaving that
 * it only stays until an opened item has grown. An animated close clears shown at once and fan
 * later, and the delayed steps compare the fan's id so that they do not end a different spread.
 * Taking a card out records the remaining members, changes the fan, saves the card's position and
 * then closes the spread.
 */
#include "canvas/model/CanvasModel.h"

#include "chrome/CanvasInput.h"
#include "canvas/cards/Changed.h"
#include "library/CardGeometry.h"
#include "library/Library.h"
#include "library/UndoJournal.h"

#include <QApplication>

namespace corbelia {

// ---- Fan spreads: one fan's cards spread out over the canvas ----

void CanvasModelScreens::openSpread(const QString& key)
{
    const std::optional<Fans::Fan> found = fan(key);
    if (!found) return;
    setSelection({});
    m_spread.origin = screenRect(key).value_or(QRectF());
    m_spread.focus = 0;
    m_spread.byKeys = false;
    m_spread.at = Date::now();
    m_spread.leaving = false;
    m_spread.left.clear();
    m_spread.title = found->title.isEmpty() ? QStringLiteral("Fan") : found->title;
    m_spread.fan = found->id;
    m_spread.shown = true;
    Q_EMIT spreadChanged();
}

void CanvasModelScreens::closeSpread(bool animated)
{
    if (!m_spread.fan) return;
    // Both ways of closing clear these. With leaving off, the timer that openFromSpread may have
    // started finds nothing to do.
    m_spread.frames.clear();
    m_spread.leaving = false;
    if (!animated) {
        m_spread.shown = false;
        m_spread.fan.reset();
        m_spread.left.clear();
        Q_EMIT spreadChanged();
        return;
    }
    // The view folds the cards back into the fan card before the spread goes.
    m_spread.shown = false;
    Q_EMIT spreadChanged();
    // The fan's id stays set during the wait, so spreadMembers can still list the cards while they
    // fold.
    const QString id = *m_spread.fan;
    later(0.21 * slowMotion(), [this, id] {
        if (m_spread.fan != id || m_spread.shown) return; // opened again meanwhile
        m_spread.fan.reset();
        m_spread.left.clear();
        Q_EMIT spreadChanged();
    });
}

void CanvasModelScreens::setSpreadFocus(int index, bool byKeys)
{
    if (m_spread.focus == index && m_spread.byKeys == byKeys) return;
    m_spread.focus = index;
    m_spread.byKeys = byKeys;
    Q_EMIT spreadChanged();
}

void CanvasModelScreens::setSpreadFrame(const QString& memberID, const QRectF& frame)
{
    // No signal is sent, unlike in setSpreadFocus: the frames come from the spread view itself,
    // and a report must not call the view back.
    m_spread.frames.insert(memberID, frame);
}

QList<Node> CanvasModelScreens::spreadMembers()
{
    QList<Node> members;
    if (!m_spread.fan) return members;
    QStringList ids;
    // The living fan is the first source. The recorded ids count only once the fan is gone and the
    // spread is folding; if the fan goes while the spread is still shown, the list is empty.
    if (const std::optional<Fans::Fan> found = Fans::shared().fan(*m_spread.fan))
        ids = found->memberIDs;
    else if (!m_spread.shown)
        ids = m_spread.left; // folding away after its fan went
    for (const QString& id : std::as_const(ids))
        if (const Node* node = m_library.nodePtr(id)) members.append(*node);
    return members;
}

bool CanvasModelScreens::isSpreadDoubleClick() const
{
    PointerState* pointer = PointerState::current();
    if (!pointer) return false;
    // Qt gives the interval in milliseconds and the clock here runs in seconds, so 400 becomes
    // 0.4. The result is true only shortly after the spread opened, which tells the second click
    // of the double click that opened it from a later double click on a card.
    const double interval = QApplication::doubleClickInterval() / 1000.0;
    return Date::now().seconds - m_spread.at.seconds < interval && pointer->clickCount() > 1;
}

void CanvasModelScreens::openFromSpread(const Node& member, const QRectF& cardRect)
{
    const QPointF from = cardRect.center();
    // Only an item that grows needs the spread to stay behind it. Folders, and everything under
    // reduced motion, close the spread first and open afterwards.
    if (m_spread.fan && !reduceMotion() && member.kind != NodeKind::folder) {
        // The spread stays while the item grows out of its card.
        m_spread.leaving = true;
        Q_EMIT spreadChanged();
        open(member, from);
        const QString id = *m_spread.fan;
        later(0.45 * slowMotion(), [this, id] {
            // The id alone is not enough: closing or reopening the same fan's spread clears
            // leaving, and this timer must then leave it alone.
            if (m_spread.fan == id && m_spread.leaving) closeSpread(false);
        });
        return;
    }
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

void CanvasModelScreens::takeOutOfSpread(const QString& memberID, QPointF viewPoint)
{
    // Kept before the fan changes, so that a folding spread can still show
    // the others when the fan goes away.
    m_spread.left = idsWithout(spreadMembers(), memberID);
    Fans::shared().takeOut(memberID);
    // The parameter hides the inherited viewPoint function in this method; canvasPoint converts
    // the point back to canvas coordinates for saving.
    m_library.savePositions({{memberID, canvasPoint(viewPoint)}}, true);
    UndoJournal::shared().setActionName(QStringLiteral("Take Out of Fan"));
    closeSpread(true);
    refreshCards();
    // This works only after takeOut, since selecting a card that is still a member would be turned
    // into selecting its fan's card.
    select({memberID}, false);
}

void CanvasModelScreens::takeOutOfFan(const QString& memberID)
{
    Fans& fans = Fans::shared();
    fans.load();
    const std::optional<Fans::Fan> holder = fans.fanContaining(memberID);
    if (!holder) return;
    const Node* node = m_library.nodePtr(memberID);
    // The search starts to the right of the fan. With the fallback size it begins 176 + 32 = 208
    // from the fan's x and asks for a free area of 200 by 248, which leaves a margin around the
    // card.
    const QSizeF size = node ? CardGeometry::cardSize(*node) : QSizeF(176, 224);
    const QPointF spot = freeSpot(QPointF(holder->x + size.width() + 32, holder->y),
                                  QSizeF(size.width() + 24, size.height() + 24));
    // With no spread open, spreadMembers is empty, so nothing is recorded and closeSpread returns
    // at once.
    m_spread.left = idsWithout(spreadMembers(), memberID);
    fans.takeOut(memberID);
    m_library.savePositions({{memberID, spot}}, true);
    UndoJournal::shared().setActionName(QStringLiteral("Take Out of Fan"));
    closeSpread(true);
    refreshCards();
}

void CanvasModelScreens::unstack(const QString& key)
{
    const std::optional<QString> id = fanID(key);
    if (!id) return;
    Fans::shared().unstack(*id);
    setSelection({});
    refreshCards();
}

} // namespace corbelia
