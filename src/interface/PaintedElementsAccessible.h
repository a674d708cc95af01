#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QStringList>
#include <optional>

namespace corbelia {

// What assistive technologies see of a view that paints its parts itself
// (cards, words of a document, the cards of a spread): the view, its child
// widgets when they count, and one element per part it shows now, each
// known by a key. Elements are made as they are asked for, kept while
// their part is shown, and dropped once it is gone or with the view's
// element. Main thread only.
class PaintedElementsAccessible : public QAccessibleWidget {
public:
    // `widgetsFirst`: the view's child widgets come before the parts and lie
    // over them; without it the parts are all its children.
    PaintedElementsAccessible(QWidget* widget, QAccessible::Role role, const QString& name, bool widgetsFirst);
    ~PaintedElementsAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

protected:
    // The keys of the parts shown now, in reading order.
    virtual QStringList partKeys() const = 0;
    // A new element for the part of `key`.
    virtual QAccessibleInterface* makeElement(const QString& key) const = 0;
    // The part under a point on the screen.
    virtual std::optional<QString> partAt(QPoint global) const = 0;
    // The element of the part of `key`, made when it has none.
    QAccessibleInterface* element(const QString& key) const;

private:
    int widgetCount() const;
    void prune(const QStringList& shown) const;

    const bool m_widgetsFirst;
    mutable QHash<QString, QAccessible::Id> m_elements;
};

} // namespace corbelia
