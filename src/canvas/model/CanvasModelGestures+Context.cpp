/*
 * Turns right presses and Control-left presses over the canvas into menus, and runs the test
 * driver's fan verbs. A press goes through mouseDownMonitor to rightClick, which picks the menu
 * from what lies under the pointer: a card of an open spread, a card, or the bare canvas. A press
 * that was taken sets ownership flags, and mouseUpMonitor uses them to take the drags and the
 * release of the same button too. Keyboard focus moves to the canvas before a menu opens.
 */
#include "canvas/model/CanvasModel.h"

#include "canvas/model/CanvasMenus.h"
#include "chrome/CanvasInput.h"
#include "chrome/CanvasPanes.h"
#include "chrome/CanvasSurfaces.h"
#include "library/Library.h"
#include "platform/Log.h"

#include <QWidget>

namespace corbelia {

// ---- Context clicks ----

void CanvasModelGestures::focusCanvas()
{
    if (CanvasPanes* panes = CanvasPanes::current()) panes->focusMain();
    if (ViewerKeyFocus* viewers = ViewerKeyFocus::current()) viewers->releaseKeys();
    // A text view gives up the keyboard; a one-line field being edited keeps it.
    if (CanvasKeyboard* keyboard = CanvasKeyboard::current()) keyboard->takeTextFocus(true);
}

bool CanvasModelGestures::mouseDownMonitor(const PointerEvent& event)
{
    if (event.type == PointerEvent::Type::rightDown) return rightClick(event);
    // On macOS Qt reports the Control key as MetaModifier, while ControlModifier stands for
    // Command.
    if (event.type == PointerEvent::Type::leftDown && (event.modifiers & Qt::MetaModifier)) {
        if (!rightClick(event)) return false;
        // Both flags are set because this press ends with a left release, which clears the two
        // together.
        m_rightClickOwned = true;
        m_controlClickOwned = true;
        return true;
    }
    return false;
}

bool CanvasModelGestures::mouseUpMonitor(const PointerEvent& event)
{
    switch (event.type) {
    case PointerEvent::Type::rightUp:
    case PointerEvent::Type::rightDragged:
        // Without an owned press the event passes on, so a right drag begun elsewhere is left
        // alone.
        if (!m_rightClickOwned) return false;
        if (event.type == PointerEvent::Type::rightUp) m_rightClickOwned = false;
        return true;
    case PointerEvent::Type::leftUp:
    case PointerEvent::Type::leftDragged:
        if (!m_controlClickOwned) return false;
        if (event.type == PointerEvent::Type::leftUp) {
            m_controlClickOwned = false;
            m_rightClickOwned = false;
        }
        return true;
    default:
        return false;
    }
}

bool CanvasModelGestures::rightClick(const PointerEvent& event)
{
    constexpr double below = 6.6000000000000005; // menus open 6 x 1.1 below the pointer
    // Until m_window is set, an event from any window counts as ours; an event without a window
    // never does.
    const bool ours = event.window && (!m_window || event.window == m_window);
    if (!ours) return false;
    if (m_spread.fan && !m_spread.leaving && m_frameInWindow.contains(event.windowPos) &&
        askProvider(&CanvasPanes::mainShown, true)) {
        m_rightClickOwned = true;
        focusCanvas();
        const QPointF p = event.windowPos;
        QList<Node> members = spreadMembers();
        // The focused card is tested first, so it wins where it overlaps others. It then stands in
        // the list twice, which does no harm because the loop stops at the first hit.
        if (m_spread.focus >= 0 && m_spread.focus < members.size()) members.prepend(members[m_spread.focus]);
        for (const Node& member : std::as_const(members))
            if (m_spread.frames.value(member.id).contains(p)) {
                CanvasMenus::showSpreadCardMenu(model(), member.id, QRectF(p.x(), p.y() + below, 0, 0));
                break;
            }
        // With a spread open the press is taken even when it hits no card, so the canvas menu does
        // not open behind it.
        return true;
    }
    const std::optional<QPointF> p = canvasPoint(event);
    if (!p) return false;
    m_rightClickOwned = true;
    focusCanvas();
    // The point is relative to the canvas view; adding the frame's corner gives the window
    // position the menu is anchored to.
    const QPointF anchor = m_frameInWindow.topLeft() + *p + QPointF(0, below);
    const std::optional<QString> key = card(*p, {});
    if (!key) {
        CanvasMenus::showCanvasMenu(model(), QRectF(anchor, QSizeF(0, 0)), canvasPoint(*p));
        return true;
    }
    // A press on a selected card keeps the whole selection; on another card it selects that one
    // alone.
    if (!m_selection.contains(*key)) select({*key}, false);
    CanvasMenus::showCardMenu(model(), *key, QRectF(anchor, QSizeF(0, 0)));
    return true;
}

// ---- The test driver's fan verbs ----

void CanvasModelGestures::runFanVerb(const QStringList& words)
{
    if (words.size() < 2 || words[0] != u"fan") return;
    Fans& fans = Fans::shared();
    const QString& verb = words[1];
    const QStringList ids = words.mid(2);
    if (verb == u"make" && ids.size() >= 2) {
        if (const Node* first = m_library.nodePtr(ids.front()))
            fans.make(ids, QString(), QPointF(first->x, first->y));
        refreshCards();
    } else if (verb == u"create" && ids.size() >= 2) {
        fans.make(ids, std::nullopt);
    } else if (verb == u"spread") {
        if (!ids.isEmpty()) {
            openSpread(ids.front());
        } else {
            // Without an id, the first placed node that is a fan is opened.
            for (const Node& node : placedNodes())
                if (fanID(node.id)) {
                    openSpread(node.id);
                    break;
                }
        }
    } else if (verb == u"close") {
        if (m_spread.fan) closeSpread(true);
    } else if (verb == u"log") {
        fans.load();
        for (const Fans::Fan& fan : fans.fans(m_folderID))
            log(QStringLiteral("fan %@ at %.0f,%.0f \"%@\": %@"), fan.id, fan.x, fan.y, fan.title,
                fan.memberIDs.join(u','));
    }
}

} // namespace corbelia
