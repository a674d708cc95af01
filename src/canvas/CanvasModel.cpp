/*
 * Keeps what the canvas shows and announces changes by signals. Setters compare first, store the
 * value and then emit, so a listener reads the new state and a repeated request stays silent.
 * open() sends a node to the right place by its kind: a folder through show(), a page or link into
 * its own field, a file to FileOpening.
 */
#include "canvas/CanvasModel.h"

#include "library/Library.h"
#include "canvas/FileOpening.h"

#include <algorithm>

namespace corbelia {

// The library is held by reference and must outlive the model.
CanvasModel::CanvasModel(Library& library, QObject* parent)
    : QObject(parent)
    , m_library(library)
{
}

QList<Node> CanvasModel::screens() const
{
    QList<Node> list;
    // The leaving screen is looked up in the library and drops out once its node is gone; the link
    // and page come from the stored copies.
    if (m_leavingScreen)
        if (const auto leaving = m_library.node(*m_leavingScreen)) list.append(*leaving);
    if (m_openLink) list.append(*m_openLink);
    if (m_openPage) list.append(*m_openPage);
    return list;
}

void CanvasModel::setOpenPage(const std::optional<Node>& page)
{
    if (m_openPage == page) return;
    m_openPage = page;
    Q_EMIT screensChanged();
}

void CanvasModel::setOpenLink(const std::optional<Node>& link)
{
    if (m_openLink == link) return;
    m_openLink = link;
    Q_EMIT screensChanged();
}

void CanvasModel::setShowTrash(bool on)
{
    if (m_showTrash == on) return;
    m_showTrash = on;
    Q_EMIT showTrashChanged();
}

void CanvasModel::setChromeFrames(const QHash<QString, QRectF>& frames)
{
    if (m_chromeFrames == frames) return;
    m_chromeFrames = frames;
    Q_EMIT chromeFramesChanged();
}

void CanvasModel::setSpreadFan(const std::optional<QString>& fan)
{
    if (m_spreadFan == fan) return;
    m_spreadFan = fan;
    Q_EMIT spreadChanged();
}

void CanvasModel::show(const std::optional<QString>& folder)
{
    // These run before the folder comparison, so showing the current folder again still uncovers
    // the canvas.
    setShowTrash(false);
    setOpenPage(std::nullopt);
    setOpenLink(std::nullopt);
    if (m_folderID == folder) return;
    m_folderID = folder;
    Q_EMIT folderChanged();
}

namespace {

// Does nothing while there is no current FileOpening.
void closeFile()
{
    if (FileOpening* opening = FileOpening::current()) opening->closeFile();
}

} // namespace

void CanvasModel::open(const Node& node, std::optional<int> page, const std::optional<QString>& find, bool routed,
                       bool ringsPage)
{
    switch (node.kind) {
    case NodeKind::folder:
        closeFile();
        // show() clears the trash, page and link itself, so this case need not.
        show(node.id);
        break;
    case NodeKind::page:
        closeFile();
        setShowTrash(false);
        // Cleared before the page is set, so listeners never see a link and a page open together
        // here; the link case mirrors this order.
        setOpenLink(std::nullopt);
        setOpenPage(node);
        break;
    case NodeKind::link:
        closeFile();
        setShowTrash(false);
        setOpenPage(std::nullopt);
        setOpenLink(node);
        break;
    // Only files use the page, search and routing arguments; the trash, page and link fields stay
    // as they are.
    case NodeKind::file:
        openFile(node, page, find, routed, ringsPage);
        break;
    }
}

void CanvasModel::openFile(const Node& node, std::optional<int> page, const std::optional<QString>& find,
                           bool routed, bool ringsPage)
{
    if (FileOpening* opening = FileOpening::current()) opening->openFile(node, page, find, routed, ringsPage);
}

void CanvasModel::closeSpread(bool animated)
{
    (void)animated;
    setSpreadFan(std::nullopt);
}

// Emits on every call, as there is no stored value to compare.
void CanvasModel::refreshCards()
{
    Q_EMIT cardsRefreshed();
}

void CanvasModel::zoom(double to, const std::optional<QPointF>& around)
{
    (void)around;
    // Clamping comes before the comparison: asking for 4 gives 2.5, and asking again emits
    // nothing.
    const double clamped = std::clamp(to, minZoom, maxZoom);
    if (m_targetZoom == clamped) return;
    m_targetZoom = clamped;
    Q_EMIT zoomChanged();
}

void CanvasModel::zoomToFit()
{
    zoom(1.0, std::nullopt);
}

QList<Node> CanvasModel::folderNodes() const
{
    QList<Node> live;
    for (const Node& node : m_library.children(m_folderID))
        if (!node.deletedAt) live.append(node);
    return live;
}

void CanvasModel::select(const QStringList& keys, bool deliberate)
{
    // Either difference counts: the same keys with another deliberate flag still emit, once for
    // both fields.
    if (m_selection == keys && m_deliberate == deliberate) return;
    m_selection = keys;
    m_deliberate = deliberate;
    Q_EMIT selectionChanged();
}

// Keeps no state, so revealing the same id twice emits twice.
void CanvasModel::reveal(const QString& id)
{
    Q_EMIT revealRequested(id);
}

} // namespace corbelia
