/*
 * Opens items and manages the screens that lie over the canvas. The open with a starting point
 * serves a card on the canvas and lets the item grow from there; the open with a page and search
 * text replaces what is open and then brings the canvas behind it to the item's folder. A replaced
 * screen is kept as the leaving one for a moment, so that it can be drawn below its successor,
 * until finishLeaving or a timer lets it go.
 */
#include "canvas/model/CanvasModel.h"

#include "chrome/CanvasInput.h"
#include "chrome/CanvasWindow.h"
#include "canvas/cards/Changed.h"
#include "chrome/FileOpening.h"
#include "library/Library.h"

namespace corbelia {

// ---- Screens over the canvas ----

void CanvasModelScreens::leaveScreens(const QString& opening)
{
    if (m_showTrash) {
        setTrashLeaving(true);
        later(0.6, [this] { setTrashLeaving(false); });
    }
    // The open items are read here to learn which screen leaves, so this has to run before
    // setOpenPage or setOpenLink clears them. An item opened again over itself does not leave.
    const std::optional<Node> open = m_openPage ? m_openPage : m_openLink;
    if (!open || open->id == opening) return;
    setLeavingScreen(open);
    // No text editor of the leaving page keeps the keyboard.
    if (CanvasKeyboard* keyboard = CanvasKeyboard::current()) keyboard->takeTextFocus(false);
    const QString id = open->id;
    later(0.6, [this, id] {
        // If another screen has started to leave meanwhile, its id differs and its own timer
        // clears it.
        if (m_leavingScreen && m_leavingScreen->id == id) setLeavingScreen(std::nullopt);
    });
}

void CanvasModelScreens::finishLeaving(const QString& id)
{
    if (!m_leavingScreen && !m_trashLeaving) return;
    // The id is that of the screen now open, not of the leaving one. A call for a screen that has
    // been replaced since changes nothing.
    if ((m_openPage && m_openPage->id == id) || (m_openLink && m_openLink->id == id)) {
        setLeavingScreen(std::nullopt);
        setTrashLeaving(false);
    }
}

QList<Node> CanvasModelScreens::screens() const
{
    QList<Node> list;
    // When the leaving item is open again it is skipped, so that the list does not hold it twice.
    if (m_leavingScreen && !(m_openPage && m_openPage->id == m_leavingScreen->id) &&
        !(m_openLink && m_openLink->id == m_leavingScreen->id))
        list.append(*m_leavingScreen);
    if (m_openLink) list.append(*m_openLink);
    if (m_openPage) list.append(*m_openPage);
    return list;
}

// ---- Opening items ----

void CanvasModelScreens::open(const Node& node, const std::optional<QPointF>& from)
{
    setSelection({});
    std::optional<QPointF> origin = from;
    // Without a given point the centre of the item's card is used; an item that has no card on the
    // canvas leaves the origin unset.
    if (!origin)
        if (const std::optional<QRectF> rect = screenRect(node.id)) origin = rect->center();
    m_openOrigin = origin;
    // Fans are sorted out before the switch, because a node whose id is a fan's key must open as a
    // spread whatever its kind says.
    if (fan(node.id)) {
        openSpread(node.id);
        return;
    }
    switch (node.kind) {
    case NodeKind::folder:
        show(node.id);
        break;
    case NodeKind::page:
        setOpenPage(node);
        break;
    case NodeKind::link:
        setOpenLink(node);
        break;
    case NodeKind::file:
        FileOpening::open(node, std::nullopt, std::nullopt, m_openOrigin, false, true);
        break;
    }
}

void CanvasModelScreens::open(const Node& node, std::optional<int> page, const std::optional<QString>& find, bool routed,
                       bool ringsPage)
{
    switch (node.kind) {
    case NodeKind::folder:
        FileOpening::close();
        show(node.id);
        break;
    case NodeKind::page:
    case NodeKind::link:
        FileOpening::close();
        leaveScreens(node.id);
        if (node.kind == NodeKind::page) {
            setOpenLink(std::nullopt);
            setShowTrash(false);
            // Cleared before the page is set: setOpenPage signals screensChanged, and a listener
            // reading openOrigin would otherwise get the point of a card opened earlier.
            m_openOrigin.reset();
            setOpenPage(node);
        } else {
            setOpenPage(std::nullopt);
            setShowTrash(false);
            m_openOrigin.reset();
            setOpenLink(node);
        }
        showBehindScreen(node.parentID, std::nullopt);
        break;
    case NodeKind::file:
        leaveScreens(node.id);
        setOpenPage(std::nullopt);
        setOpenLink(std::nullopt);
        setShowTrash(false);
        m_openOrigin.reset();
        FileOpening::open(node, page, find, std::nullopt, routed, ringsPage);
        showBehindScreen(node.parentID, node.id);
        break;
    }
}

void CanvasModelScreens::showBehindScreen(const std::optional<QString>& folder, const std::optional<QString>& select)
{
    if (folder == m_folderID) {
        if (select) setSelection({*select});
        return;
    }
    // The folder changes only after a delay, when the new screen has had time to cover the canvas.
    // The lambda copies both arguments, as the references would no longer be valid when the timer
    // fires.
    later(0.4, [this, folder, select] {
        const bool cover = FileOpening::showing() || m_openPage || m_openLink;
        if (!cover) return; // the screen closed meanwhile: the canvas stays
        enter(folder, true);
        if (select) setSelection({*select});
    });
}

void CanvasModelScreens::openFile(const Node& node, std::optional<int> page, const std::optional<QString>& find,
                           bool routed, bool ringsPage)
{
    if (m_openPage && node.kind == NodeKind::file) {
        // The editor that gives up the keyboard is remembered, so that returnKeysAfterFile can
        // hand it back when the viewer closes. The page itself stays open under the file.
        if (CanvasKeyboard* keyboard = CanvasKeyboard::current()) m_keysUnderFile = keyboard->takeTextFocus(false);
        setSelection({});
        FileOpening::open(node, page, find, std::nullopt, routed, ringsPage);
        return;
    }
    if (CanvasWindow* window = CanvasWindow::current()) window->openElsewhere(node);
}

void CanvasModelScreens::returnKeysAfterFile()
{
    if (!m_keysUnderFile) return;
    // Clearing the member makes a second call do nothing. The local copy is a QPointer too, so it
    // turns null if the editor is destroyed before the delayed work runs.
    QPointer<QObject> editor = m_keysUnderFile;
    m_keysUnderFile.clear();
    // A delay of zero runs the work on a later pass of the event loop. The viewer and the page are
    // checked only then, so a file opened again in between keeps the keyboard.
    later(0, [this, editor] {
        CanvasKeyboard* keyboard = CanvasKeyboard::current();
        const bool viewerOpen = FileOpening::showing();
        if (editor && m_openPage && !viewerOpen && keyboard) keyboard->giveTextFocus(editor);
    });
}

void CanvasModelScreens::setLeavingScreen(const std::optional<Node>& node)
{
    if (assignChanged(m_leavingScreen, node)) Q_EMIT screensChanged();
}

void CanvasModelScreens::setTrashLeaving(bool on)
{
    if (assignChanged(m_trashLeaving, on)) Q_EMIT screensChanged();
}

} // namespace corbelia
