/*
 * Exposes the elements a document view shows to assistive technology. The installed factory makes
 * one accessible object per view, which names its parts by their position in the view's current
 * list and makes a small child interface for each. A child keeps only that position and asks the
 * view again for every answer, so the list's order is what ties keys, children and hit tests
 * together.
 */
#include "viewers/documents/DocumentAccessible.h"

#include "viewers/documents/DocumentView.h"

#include <QPointer>

namespace corbelia {

namespace {

// One element, known by its place among the view's elements.
class DocumentElement : public QAccessibleInterface {
public:
    DocumentElement(DocumentView* view, QAccessibleInterface* parent, int index)
        : m_view(view)
        , m_parent(parent)
        , m_index(index)
    {
    }

    // Turns false once the view is gone or shows too few elements to reach this position. The
    // other answers then fall back to an empty name, an empty rectangle or no role.
    bool isValid() const override { return m_view && found().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_parent ? m_parent->window() : nullptr; }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override
    {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_parent; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    // Elements are leaves: the child queries answer with nothing, and finding the one under a
    // point is left to the parent.
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const auto element = found();
        return element && t == QAccessible::Name ? element->element.name : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const auto element = found();
        return element && m_view ? m_view->screenRect(*element) : QRect();
    }
    QAccessible::Role role() const override
    {
        const auto element = found();
        return element ? DocumentAccessible::roleOf(element->element.kind) : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        // Only task boxes are checkable, and read-only holds for them too, so a reader hears the
        // state without being offered a change.
        if (const auto element = found(); element && element->element.kind == DocBlockView::Element::Kind::box) {
            state.checkable = true;
            state.checked = element->element.checked;
        }
        return state;
    }

private:
    std::optional<DocumentView::ShownElement> found() const
    {
        if (!m_view) return std::nullopt;
        // Builds the whole list on each call, so one query costs time in proportion to the
        // elements shown. The index is checked against this fresh list because the list may have
        // shrunk since the element was made; with three shown, index 3 gives none.
        const std::vector<DocumentView::ShownElement> all = m_view->shownElements();
        if (m_index < 0 || m_index >= int(all.size())) return std::nullopt;
        return all[size_t(m_index)];
    }

    // Clears itself when the view is destroyed, which lets an element that outlives it answer
    // emptily.
    QPointer<DocumentView> m_view;
    QAccessibleInterface* m_parent;
    int m_index;
};

} // namespace

DocumentAccessible::DocumentAccessible(DocumentView* view)
    : PaintedElementsAccessible(view, QAccessible::Document, QString(), false)
{
}

QAccessible::Role DocumentAccessible::roleOf(DocBlockView::Element::Kind kind)
{
    switch (kind) {
    case DocBlockView::Element::Kind::text: return QAccessible::StaticText;
    case DocBlockView::Element::Kind::picture: return QAccessible::Graphic;
    case DocBlockView::Element::Kind::link: return QAccessible::Link;
    case DocBlockView::Element::Kind::box: return QAccessible::CheckBox;
    }
    return QAccessible::NoRole;
}

void DocumentAccessible::install()
{
    // The static initializer runs once however often this is called, so the factory is not
    // registered twice.
    static const bool once = [] {
        // Qt asks with the class name and goes on to the superclass names while factories return
        // null. The key must therefore match the namespaced name of the class exactly.
        QAccessible::installFactory([](const QString& key, QObject* object) -> QAccessibleInterface* {
            if (key == QLatin1String("corbelia::DocumentView"))
                if (auto* view = qobject_cast<DocumentView*>(object)) return new DocumentAccessible(view);
            return nullptr;
        });
        return true;
    }();
    (void)once;
}

DocumentView* DocumentAccessible::view() const
{
    // The cast holds because the constructor accepts nothing but a DocumentView.
    return static_cast<DocumentView*>(widget());
}

// The elements are known by their place among those shown: each looks its
// part up afresh, so a row laid out anew answers with what it shows then.
QStringList DocumentAccessible::partKeys() const
{
    QStringList keys;
    const size_t count = view()->shownElements().size();
    // Keys are plain positions, "0", "1" and so on, which the element maker turns back into an
    // index; hit testing must return the same form.
    for (size_t i = 0; i < count; ++i) keys.append(QString::number(i));
    return keys;
}

QAccessibleInterface* DocumentAccessible::makeElement(const QString& key) const
{
    return new DocumentElement(view(), const_cast<DocumentAccessible*>(this), key.toInt());
}

std::optional<QString> DocumentAccessible::partAt(QPoint global) const
{
    const std::vector<DocumentView::ShownElement> all = view()->shownElements();
    // Where rectangles overlap, the element listed first is the one reported.
    for (size_t i = 0; i < all.size(); ++i)
        if (view()->screenRect(all[i]).contains(global)) return QString::number(i);
    return std::nullopt;
}

} // namespace corbelia
