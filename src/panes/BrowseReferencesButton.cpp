/*
 * Builds the references menu and keeps the button's lit state in step with it. A click asks the
 * anchor for a rectangle, builds a fresh list of entries from the shared panes and the library,
 * and hands both to the shared menu center. Choosing an entry runs a closure that acts on the
 * panes directly. Signals from the menu center and the panes lead back to one refresh, which reads
 * both again instead of tracking changes.
 */
#include "panes/BrowseReferencesButton.h"

#include "interface/MenuCenter.h"
#include "library/Library.h"
#include "panes/PaneRow.h"
#include "panes/Panes.h"

#include <algorithm>

namespace corbelia {

namespace {

MenuEntry item(const QString& icon, const QString& title, std::function<void()> action,
               std::optional<QString> hint = std::nullopt)
{
    MenuItem made;
    made.id = freshMenuID();
    made.icon = icon;
    made.title = title;
    made.hint = std::move(hint);
    made.action = std::move(action);
    return MenuEntry::makeItem(made);
}

} // namespace

BrowseReferencesButton::BrowseReferencesButton(const Library& library, std::function<QRectF()> anchor, QWidget* parent)
    : GlassIconButton(QStringLiteral("sidebar.right"), QStringLiteral("Browse references"), 36, 32, 13.6, false,
                      QStringLiteral("⌥B"), TooltipSide::bottom, nullptr, parent)
    , m_library(library)
    , m_anchor(std::move(anchor))
{
    setObjectName(QStringLiteral("browseReferences"));
    connect(this, &GlassButton::clicked, this, [this] {
        // An empty anchor function is allowed and gives a null rectangle; calling it unchecked
        // would throw.
        const QRectF at = m_anchor ? m_anchor() : QRectF();
        MenuCenter::shared().toggle(QStringLiteral("panes"), at, MenuPlacement::bottomEnd, 260,
                                    entries(Panes::shared(), m_library));
        refreshActive();
    });
    connect(&MenuCenter::shared(), &MenuCenter::currentChanged, this, [this] { refreshActive(); });
    connect(&Panes::shared(), &Panes::panesChanged, this, [this] { refreshActive(); });
    // Panes may be open before the button exists, and no signal tells of them, so the state is
    // read once here.
    refreshActive();
}

void BrowseReferencesButton::refreshActive()
{
    setActive(MenuCenter::shared().isOpen(QStringLiteral("panes")) || !Panes::shared().panes().empty());
}

std::vector<MenuEntry> BrowseReferencesButton::entries(Panes& panes, const Library& library)
{
    // The closures run after this function has returned, so they hold a pointer to the panes,
    // which must outlive the menu, and copies of ids instead of references into the local list.
    Panes* strip = &panes;
    std::vector<MenuEntry> out;
    out.push_back(item(QStringLiteral("folder"), QStringLiteral("Browse workspace"),
                       [strip] { strip->open(std::nullopt, NodeKind::folder, std::nullopt); }, QStringLiteral("⌥B")));
    QList<Node> recent = library.children(std::nullopt);
    // Newest first; items with equal times keep the library's order.
    std::stable_sort(recent.begin(), recent.end(),
                     [](const Node& a, const Node& b) { return a.updatedAt.seconds > b.updatedAt.seconds; });
    if (!recent.isEmpty()) {
        out.push_back(MenuEntry::separator(freshMenuID()));
        out.push_back(MenuEntry::label(QStringLiteral("Recent")));
        // The slice ends with the list, so three items give three entries.
        for (const Node& node : recent.mid(0, 5)) {
            const QString id = node.id;
            const NodeKind kind = node.kind;
            out.push_back(item(kindSymbol(kind), node.title.isEmpty() ? QStringLiteral("Corbelia") : node.title,
                               [strip, id, kind] { strip->open(id, kind, std::nullopt); }));
        }
    }
    const QStringList shown = panes.visible(panes.layoutWidth());
    // Collected apart so that the separator and label appear only when a pane is hidden: with A, B
    // and C open and A and B visible, the section holds C alone.
    std::vector<MenuEntry> hidden;
    for (const Panes::Pane& pane : panes.panes()) {
        if (shown.contains(pane.id)) continue;
        const QString id = pane.id;
        hidden.push_back(item(kindSymbol(pane.kind), panes.title(pane), [strip, id] { strip->activate(id); }));
    }
    if (!hidden.empty()) {
        out.push_back(MenuEntry::separator(freshMenuID()));
        out.push_back(MenuEntry::label(QStringLiteral("Open beside")));
        for (MenuEntry& e : hidden) out.push_back(std::move(e));
    }
    if (const size_t open = panes.panes().size(); open > 0) {
        out.push_back(MenuEntry::separator(freshMenuID()));
        const QString title = open == 1 ? QStringLiteral("Close the reference")
                                        : QStringLiteral("Close ") + QString::number(open) + QStringLiteral(" references");
        out.push_back(item(QStringLiteral("xmark"), title, [strip] { strip->closeAll(); }));
    }
    return out;
}

} // namespace corbelia
