/*
 * Works out where a pane's back step leads, names it for the button and carries it out. The label
 * and the upward step both take their destination from target(); a step through the back stack is
 * left to Panes.
 */
#include "panes/PaneBack.h"

#include "interface/Glass.h"
#include "library/Library.h"

#include <QApplication>
#include <QHBoxLayout>

namespace corbelia {

PaneBack::Target PaneBack::target(const Library& library, const Panes::Pane& pane)
{
    if (!pane.back.empty()) return {pane.back.back().nodeID, pane.back.back().kind};
    // A pane with no node, a node the library doesn't find and a node without a parent all end in
    // the empty target below.
    const Node* node = pane.nodeID ? library.nodePtr(*pane.nodeID) : nullptr;
    if (node && node->parentID) return {node->parentID, NodeKind::folder};
    return {std::nullopt, NodeKind::folder};
}

QString PaneBack::label(const Library& library, const Panes::Pane& pane)
{
    const Target to = target(library, pane);
    // A throwaway pane with an empty id and only the target's node and kind, built to ask Panes
    // for its title.
    return QStringLiteral("Back to ") + Panes::shared().title(Panes::Pane{QString(), to.nodeID, to.kind, {}, {}});
}

void PaneBack::run(const Library& library, const Panes::Pane& pane, int clickCount)
{
    Panes& panes = Panes::shared();
    if (!pane.back.empty()) {
        panes.back(pane.id);
        return;
    }
    // The second click of a double click would go up twice.
    if (clickCount > 1) return;
    // The back stack is empty here, so target() can only have answered with a folder.
    panes.replace(pane.id, target(library, pane).nodeID, NodeKind::folder);
}

PaneBack::PaneBack(const Library& library, const Panes::Pane& pane, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PaneBack"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    QPointer<PaneBack> self(this);
    m_button = new GlassCircle(
        QStringLiteral("arrow.left"), label(library, pane), 13.6, false, std::nullopt,
        [&library, pane] { PaneBack::run(library, pane, 1); }, this);
    row->addWidget(m_button);
}

QSize PaneBack::sizeHint() const
{
    return m_button->sizeHint();
}

} // namespace corbelia
