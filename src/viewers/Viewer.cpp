/*
 * Holds the state of the full-window viewer and tells observers when it changes. The first call of
 * shared also registers two adapters, through which the canvas and the card menu reach the viewer
 * without naming it. Opening a file ends the edit session, loads the sketch and sets page, phrase
 * and origin before the node, so a listener to nodeChanged finds them ready. Closing clears the
 * node but keeps those other values, so they mean nothing by themselves.
 */
#include "viewers/Viewer.h"

#include "chrome/CanvasPanes.h"
#include "chrome/FileOpening.h"
#include "interface/TooltipCenter.h"
#include "library/Library.h"
#include "pages/document/PhraseMatch.h"
#include "sketch/FileSketch.h"
#include "viewers/FileEdit.h"
#include "viewers/ViewerServices.h"

#include <QFileInfo>
#include <QTimer>

namespace corbelia {

namespace {

// The viewer as the canvas model's way of opening files.
class ViewerOpening final : public FileOpening {
public:
    explicit ViewerOpening(Viewer& viewer) : m_viewer(viewer) {}
    void openFile(const Node& node, std::optional<int> page, const std::optional<QString>& find,
                  const std::optional<QPointF>& origin, bool routed, bool ringsPage) override
    {
        m_viewer.open(node, page, find, origin, routed, ringsPage);
    }
    void closeFile() override { m_viewer.close(); }
    std::optional<Node> shownFile() const override { return m_viewer.node(); }
    bool justClosed() const override { return m_viewer.justClosed(); }

private:
    Viewer& m_viewer;
};

} // namespace


namespace {

// The card menu's row for a file edited through a kept copy: the viewer's own.
class ViewerVersionRows final : public FileVersionRows {
public:
    std::optional<MenuEntry> versionRow(Library& library, const Node& node) override
    {
        return FileEdit::finderVersionItem(library, node);
    }
};

} // namespace

Viewer& Viewer::shared()
{
    // Made once and never deleted, so the reference kept by the static adapter stays valid.
    static Viewer* viewer = [] {
        auto* made = new Viewer;
        static ViewerOpening opening(*made);
        Provided<FileOpening>::set(&opening);
        static ViewerVersionRows versions;
        Provided<FileVersionRows>::set(&versions);
        return made;
    }();
    return *viewer;
}

std::optional<QString> Viewer::normalisedFind(const std::optional<QString>& phrase)
{
    return cappedRevealPhrase(phrase);
}

void Viewer::setPage(std::optional<int> page)
{
    if (m_page != page) {
        m_page = page;
        Q_EMIT pageChanged();
    }
    // Every assignment of a page counts as a request for the open item, so a
    // viewer jumps again even when the page did not change.
    if (m_node && page) bumpAsks(m_node->id);
}

void Viewer::bumpAsks(const QString& id)
{
    // Counts outlive closing, so opening the same spot later still gives a number not seen before.
    m_asks[id] = m_asks.value(id, 0) + 1;
    Q_EMIT asksChanged();
}

void Viewer::setNode(const std::optional<Node>& node)
{
    if (m_node == node) {
        // Stored even when equal, without a signal: a field that Node's comparison might pass over
        // is still brought up to date.
        m_node = node;
        return;
    }
    m_node = node;
    Q_EMIT nodeChanged();
}

void Viewer::open(const Node& node, std::optional<int> page, const std::optional<QString>& find,
                  const std::optional<QPointF>& origin, bool routed, bool ringsPage)
{
    TooltipCenter::shared().dismiss();
    // With no page asked for, a file already showing in a pane opens where its reading record
    // stands, and the page is not ringed.
    if (!page) {
        CanvasPanes* panes = CanvasPanes::current();
        if (panes && panes->shows(node.id)) {
            ReadingRecord* record = ReadingRecord::current();
            if (const std::optional<int> recorded = record ? record->recordedPage(node.id) : std::nullopt) {
                // A recorded 7 becomes 6; 0 and 1 both become 0.
                page = std::max(*recorded - 1, 0);
                ringsPage = false;
            }
        }
    }
    if (m_ringsPage != ringsPage) {
        m_ringsPage = ringsPage;
        Q_EMIT ringsPageChanged();
    }
    // Worked out while m_node is still the old item; true only when one file takes the place of
    // another, not on a first open or a reopening.
    m_replacing = m_node && m_node->id != node.id;
    if (m_routed != routed) {
        m_routed = routed;
        Q_EMIT routedChanged();
    }
    const bool otherItem = !m_node || m_node->id != node.id;
    FileEdit::shared().end();
    // Reopening the item already shown keeps its settings.
    if (otherItem) FileEdit::shared().settingsFor.reset();
    FileSketch::shared().load(node);
    // m_node is still the previous item here, so setPage counts its request for that one; the
    // count for the new item follows setNode.
    setPage(page);
    const std::optional<QString> phrase = normalisedFind(find);
    if (m_find != phrase) {
        m_find = phrase;
        Q_EMIT findChanged();
    }
    if (m_origin != origin) {
        m_origin = origin;
        Q_EMIT originChanged();
    }
    setNode(node);
    if (page || phrase) bumpAsks(node.id);
    if (CanvasPanes* panes = CanvasPanes::current()) {
        // Closed only now, because the page lookup above asks whether a pane shows this file.
        panes->closeShowing(node.id);
        panes->returnToMain();
    }
}

void Viewer::close()
{
    FileEdit::shared().end();
    FileEdit::shared().settingsFor.reset();
    FileSketch::shared().close();
    if (m_node) {
        m_justClosed = true;
        // A zero timer clears the flag once control is back in the event loop, so code still
        // handling the closing event can see it.
        QTimer::singleShot(0, this, [this] { m_justClosed = false; });
    }
    setNode(std::nullopt);
    if (CanvasKeysBack* keys = CanvasKeysBack::current()) keys->returnKeys();
    if (ViewerWindow* window = ViewerWindow::current()) window->scheduleMemoryRelief();
}

void Viewer::dismiss()
{
    const std::optional<QString> before = m_node ? std::optional<QString>(m_node->id) : std::nullopt;
    if (!askProvider(&ViewerWindow::navigateBack)) {
        close();
        return;
    }
    const std::optional<QString> after = m_node ? std::optional<QString>(m_node->id) : std::nullopt;
    // Going back may have opened another file or closed this one, and then nothing is left to do.
    // If the same item is still open, or nothing was, close runs.
    if (before == after) close();
}

void Viewer::putBackIfFound(Library& library, const QString& id)
{
    const std::optional<Node> node = library.node(id);
    if (!node) return;
    const std::optional<QString> url = library.url(*node);
    // A library entry alone is not enough: the file must exist on disk before the item leaves the
    // trash.
    if (!url || !QFileInfo::exists(*url)) return;
    if (!library.isTrashed(id)) return;
    library.putBack({id});
}

} // namespace corbelia
