/*
 * Presents a paragraph of an answer to assistive technology as one element with a child for each
 * part of the flow's reading order. No list of children is kept: each query asks the flow afresh
 * through parts(), and element() turns a part into an interface, either the control's own or a
 * cached static text. The factory makes the paragraph element for an InlineFlow, and that element
 * owns the elements of its words.
 */
#include "coworker/panel/InlineFlowAccessible.h"

#include "coworker/panel/InlineFlow.h"
#include "interface/Accessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace corbelia {

namespace {

// A stretch of plain words of a paragraph: read, not pressed or focused.
class WordsAccessible : public PaintedElementAccessible {
public:
    WordsAccessible(QWidget* flow, const QString& words)
        : PaintedElementAccessible(flow)
        , m_flow(flow)
        , m_words(words)
    {
    }
    bool isValid() const override { return !m_flow.isNull(); }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? m_words : QString(); }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        if (!m_flow || !m_flow->isVisible()) s.invisible = true;
        return s;
    }
    QRect rect() const override
    {
        // The paragraph's box: its words are laid out inside the one text.
        if (!m_flow) return {};
        return QRect(m_flow->mapToGlobal(QPoint(0, 0)), m_flow->size());
    }

private:
    // Turns null when the widget is destroyed; from then on isValid() is false and rect() is
    // empty.
    QPointer<QWidget> m_flow;
    QString m_words;
};

class InlineFlowAccessible : public QAccessibleWidget {
public:
    explicit InlineFlowAccessible(InlineFlow* flow)
        : QAccessibleWidget(flow, QAccessible::Paragraph)
    {
    }
    ~InlineFlowAccessible() override
    {
        // Registering put these elements in Qt's cache, so they are released by id rather than
        // with delete.
        for (QAccessible::Id id : std::as_const(m_words)) QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return int(parts().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<InlineFlow::ReadPart> all = parts();
        return index >= 0 && index < all.size() ? element(all[index], index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const QList<InlineFlow::ReadPart> all = parts();
        // Comparing pointers works because element() gives the same interface for unchanged words
        // at the same index; a fresh one per call would never match.
        for (int i = 0; i < all.size(); ++i)
            if (element(all[i], i) == child) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The controls lie over the words.
        const QList<InlineFlow::ReadPart> all = parts();
        for (const InlineFlow::ReadPart& part : all)
            if (part.control && part.control->isVisible() &&
                QRect(part.control->mapToGlobal(QPoint(0, 0)), part.control->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(part.control);
        // Each words element answers with the paragraph's whole box, so a point inside it but off
        // the controls gives the first stretch of words.
        for (int i = 0; i < all.size(); ++i)
            if (!all[i].control && rect().contains(x, y)) return element(all[i], i);
        return nullptr;
    }

private:
    QList<InlineFlow::ReadPart> parts() const { return static_cast<InlineFlow*>(widget())->readingOrder(); }
    // A control's own element, or the one kept for the words at `index`.
    QAccessibleInterface* element(const InlineFlow::ReadPart& part, int index) const
    {
        if (part.control) return QAccessible::queryAccessibleInterface(part.control);
        // The index is in the key so that equal words at two places get separate elements. Words
        // that change at an index get a new element, and the earlier one stays registered until
        // the destructor runs.
        const QString key = QString::number(index) + u'|' + part.words;
        // An id that no longer resolves falls through: a new element is made and its id replaces
        // the old one under the same key.
        if (const auto found = m_words.constFind(key); found != m_words.constEnd())
            if (QAccessibleInterface* made = QAccessible::accessibleInterface(*found)) return made;
        QAccessibleInterface* made = new WordsAccessible(widget(), part.words);
        m_words.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    mutable QHash<QString, QAccessible::Id> m_words;
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!Accessibility::isWidget(object)) return nullptr;
    if (auto* flow = qobject_cast<InlineFlow*>(object)) return new InlineFlowAccessible(flow);
    // Null leaves the object to Qt's other factories.
    return nullptr;
}

} // namespace

void installInlineFlowAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace corbelia
