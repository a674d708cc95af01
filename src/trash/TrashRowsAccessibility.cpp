/*
 * Presents a column of rows to assistive technologies as one list with a focused item. install()
 * marks the widget with a property that an accessibility factory looks for, and currentMoved()
 * finds the row through focusChild() and raises a focus event for it.
 */
#include "trash/TrashRowsAccessibility.h"

#include "interface/Accessibility.h"
#include "trash/TrashRow.h"

#include <QAccessibleWidget>

namespace corbelia {

namespace {

const char* const kRowsList = "corbelia.trashRowsList";

class TrashRowsAccessible : public QAccessibleWidget {
public:
    explicit TrashRowsAccessible(QWidget* rows)
        : QAccessibleWidget(rows, QAccessible::List, QStringLiteral("Items in the Trash"))
    {
    }
    // A row must be both selected and current; with nothing picked there is no focused item.
    QAccessibleInterface* focusChild() const override
    {
        for (TrashRow* row : widget()->findChildren<TrashRow*>(Qt::FindDirectChildrenOnly))
            // A row on its way out (a list made anew) is hidden until it goes.
            if (!row->isHidden() && row->selected() && row->current())
                return QAccessible::queryAccessibleInterface(row);
        return nullptr;
    }
};

} // namespace

void TrashRowsAccessibility::install(QWidget* rows)
{
    // The factory serves the whole application, so it is installed once, however many lists are
    // marked. Returning null for other objects lets Qt try its remaining factories.
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (!Accessibility::isWidget(object) || !object->property(kRowsList).toBool()) return nullptr;
            return new TrashRowsAccessible(static_cast<QWidget*>(object));
        });
        return true;
    }();
    (void)installed;
    rows->setProperty(kRowsList, true);
}

void TrashRowsAccessibility::currentMoved(QWidget* rows)
{
    if (!QAccessible::isActive() || !rows || !rows->isVisible()) return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rows);
    QAccessibleInterface* current = list ? list->focusChild() : nullptr;
    if (!current || !current->isValid()) return;
    QAccessibleEvent event(current, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace corbelia
