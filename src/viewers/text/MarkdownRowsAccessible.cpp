/*
 * Answers screen readers about the painted Markdown rows by asking the rows for their shown
 * elements at the time of the question and picking one by its position. A child's key is that
 * position as a decimal string: partKeys, partAt and focusedKey write it, makeElement reads it
 * back, and a RowElement keeps only the number. The same element object therefore describes
 * whatever now stands at its place after the rows change. Focus is split between the document and
 * its links: focusChild names the link holding the keyboard, state takes the focus off the
 * document meanwhile, and tellFocus reports the move.
 */
#include "viewers/text/MarkdownRowsAccessible.h"

#include "interface/Accessibility.h"
#include "viewers/documents/DocumentAccessible.h"
#include "viewers/text/MarkdownRows.h"

#include <QPointer>

namespace corbelia {

namespace {

// One element, known by its place among the rows' elements.
class RowElement : public PaintedElementAccessible {
public:
    RowElement(MarkdownRows* rows, int index)
        : PaintedElementAccessible(rows)
        , m_rows(rows)
        , m_index(index)
    {
    }

    // Turns false when the rows are destroyed or their list gets too short for this index; the
    // answers below then fall back to empty values.
    bool isValid() const override { return m_rows && found().has_value(); }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override
    {
        return {};
    }
    QString text(QAccessible::Text t) const override
    {
        const auto shown = found();
        if (!shown) return {};
        if (t == QAccessible::Name) return shown->element.name;
        if (t == QAccessible::Value && shown->link) return m_rows->links()[*shown->link].place.target;
        return {};
    }
    QRect rect() const override
    {
        const auto shown = found();
        return shown ? m_rows->screenRect(shown->element.rect) : QRect();
    }
    QAccessible::Role role() const override
    {
        const auto shown = found();
        return shown ? DocumentAccessible::roleOf(shown->element.kind) : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        const auto shown = found();
        if (!shown) return state;
        if (shown->element.kind == DocBlockView::Element::Kind::box) {
            state.checkable = true;
            state.checked = shown->element.checked;
        }
        if (shown->link) {
            state.focusable = true;
            state.linked = true;
            // Both sides are optional, but this side holds a link here, so having no focused link
            // never compares equal.
            state.focused = m_rows->focusedLink() == shown->link;
        }
        return state;
    }

private:
    std::optional<MarkdownRows::Shown> found() const
    {
        if (!m_rows) return std::nullopt;
        std::vector<MarkdownRows::Shown> all = m_rows->shownElements();
        // With five elements, 0 to 4 pass. The negative test comes first because a negative index
        // would become a huge size_t below.
        if (m_index < 0 || m_index >= int(all.size())) return std::nullopt;
        return std::move(all[size_t(m_index)]);
    }

    // Cleared by Qt when the widget dies, since a reader may hold on to the element longer than
    // the rows live.
    QPointer<MarkdownRows> m_rows;
    int m_index;
};

} // namespace

MarkdownRowsAccessible::MarkdownRowsAccessible(MarkdownRows* rows)
    : PaintedElementsAccessible(rows, QAccessible::Document, QString(), false)
{
}

void MarkdownRowsAccessible::install()
{
    // The static's initialiser runs once, so repeated calls add no second factory.
    static const bool once = [] {
        QAccessible::installFactory([](const QString& key, QObject* object) -> QAccessibleInterface* {
            // Qt asks with a class name as the key; a null answer leaves the object to other
            // factories.
            if (key == QLatin1String("corbelia::MarkdownRows"))
                if (auto* rows = qobject_cast<MarkdownRows*>(object)) return new MarkdownRowsAccessible(rows);
            return nullptr;
        });
        return true;
    }();
    (void)once;
}

MarkdownRows* MarkdownRowsAccessible::rows() const
{
    return static_cast<MarkdownRows*>(widget());
}

QStringList MarkdownRowsAccessible::partKeys() const
{
    QStringList keys;
    const size_t count = rows()->shownElements().size();
    for (size_t i = 0; i < count; ++i) keys.append(QString::number(i));
    return keys;
}

QAccessibleInterface* MarkdownRowsAccessible::makeElement(const QString& key) const
{
    return new RowElement(rows(), key.toInt());
}

std::optional<QString> MarkdownRowsAccessible::partAt(QPoint global) const
{
    const std::vector<MarkdownRows::Shown> all = rows()->shownElements();
    // A link lies inside its text: the link is the one under the point.
    std::optional<QString> under;
    // A later hit replaces an earlier one only if it is a link: with text at 3 and its link at 4
    // under the point, 3 is taken and then 4, and plain text at 5 would not displace it.
    for (size_t i = 0; i < all.size(); ++i)
        if (rows()->screenRect(all[i].element.rect).contains(global) && (!under || all[i].link))
            under = QString::number(i);
    return under;
}

std::optional<QString> MarkdownRowsAccessible::focusedKey() const
{
    // This numbers the link among the links, not among the shown elements, so the matching element
    // has to be searched for.
    const std::optional<size_t> link = rows()->focusedLink();
    if (!link) return std::nullopt;
    const std::vector<MarkdownRows::Shown> all = rows()->shownElements();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].link == link) return QString::number(i);
    return std::nullopt;
}

QAccessibleInterface* MarkdownRowsAccessible::focusChild() const
{
    const std::optional<QString> key = focusedKey();
    return key ? element(*key) : nullptr;
}

QAccessible::State MarkdownRowsAccessible::state() const
{
    QAccessible::State state = PaintedElementsAccessible::state();
    // The base may call the widget focused, as it does hold the keyboard; a link's element reports
    // the focus instead.
    if (focusedKey()) state.focused = false;
    return state;
}

void MarkdownRowsAccessible::tellFocus(MarkdownRows* rows)
{
    if (!QAccessible::isActive() || !rows->hasFocus()) return;
    auto* seen = dynamic_cast<MarkdownRowsAccessible*>(QAccessible::queryAccessibleInterface(rows));
    if (!seen) return;
    QAccessibleInterface* focused = seen->focusChild();
    // With no link focused the document itself is named, so leaving the last link is reported too.
    QAccessibleEvent event(focused ? focused : seen, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace corbelia
