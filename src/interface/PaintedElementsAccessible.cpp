/*
 * Child indexes run over the widget's own children first, when those count, and then over the keys
 * the subclass reports, which are asked for again at each call. The elements live in Qt's
 * accessibility cache and the hash here holds just their ids, so a pointer is looked up again
 * before each use. Asking for a child by index also drops elements whose key has gone.
 */
#include "interface/PaintedElementsAccessible.h"

#include <QSet>

namespace corbelia {

PaintedElementsAccessible::PaintedElementsAccessible(QWidget* widget, QAccessible::Role role, const QString& name,
                                                     bool widgetsFirst)
    : QAccessibleWidget(widget, role, name)
    , m_widgetsFirst(widgetsFirst)
{
}

PaintedElementsAccessible::~PaintedElementsAccessible()
{
    for (QAccessible::Id id : std::as_const(m_elements)) QAccessible::deleteAccessibleInterface(id);
}

int PaintedElementsAccessible::widgetCount() const
{
    return m_widgetsFirst ? QAccessibleWidget::childCount() : 0;
}

int PaintedElementsAccessible::childCount() const
{
    return widgetCount() + int(partKeys().size());
}

QAccessibleInterface* PaintedElementsAccessible::child(int index) const
{
    const int widgets = widgetCount();
    if (index < 0) return nullptr;
    if (index < widgets) return QAccessibleWidget::child(index);
    const QStringList shown = partKeys();
    // With 2 widgets and 3 keys, index 3 gives 1, the second key, and index 5 gives 3, which is
    // past the end.
    const int at = index - widgets;
    if (at >= shown.size()) return nullptr;
    // Pruned against the same list the key comes from, so the element about to be returned is
    // never dropped.
    prune(shown);
    return element(shown.at(at));
}

int PaintedElementsAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    for (auto it = m_elements.cbegin(); it != m_elements.cend(); ++it)
        if (QAccessible::accessibleInterface(it.value()) == child) {
            // An element not yet pruned may belong to a part no longer shown; it then has no
            // index.
            const qsizetype at = partKeys().indexOf(it.key());
            return at < 0 ? -1 : widgetCount() + int(at);
        }
    return m_widgetsFirst ? QAccessibleWidget::indexOfChild(child) : -1;
}

QAccessibleInterface* PaintedElementsAccessible::childAt(int x, int y) const
{
    if (m_widgetsFirst)
        if (QAccessibleInterface* over = QAccessibleWidget::childAt(x, y)) return over;
    const std::optional<QString> key = partAt(QPoint(x, y));
    return key ? element(*key) : nullptr;
}

QAccessibleInterface* PaintedElementsAccessible::element(const QString& key) const
{
    // Qt may have dropped the interface behind a stored id; a new one is then made and its id
    // replaces the old.
    if (const auto found = m_elements.constFind(key); found != m_elements.constEnd())
        if (QAccessibleInterface* made = QAccessible::accessibleInterface(*found)) return made;
    QAccessibleInterface* made = makeElement(key);
    m_elements.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

void PaintedElementsAccessible::prune(const QStringList& shown) const
{
    const QSet<QString> kept(shown.cbegin(), shown.cend());
    for (auto it = m_elements.begin(); it != m_elements.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it.value());
        it = m_elements.erase(it);
    }
}

} // namespace corbelia
