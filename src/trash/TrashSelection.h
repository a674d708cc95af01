#pragma once

#include "library/Node.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace corbelia {

// The trash list's selection and its anchor, the row Shift-clicks and
// arrow keys extend from, with the rules of clicks, keys and page changes.
// Every rule works on the rows of the page shown.
struct TrashSelection {
    enum class Click { plain, command, shift };

    QSet<QString> selected;
    std::optional<QString> anchor;

    // Command wins over Shift; a Shift-click whose anchor is off the page
    // is a plain click.
    void pick(const QString& id, Click click, const QList<Node>& rows);
    // A right-click on an unselected row selects it alone.
    void menuPick(const QString& id);
    // The selected rows in page order.
    QList<Node> picked(const QList<Node>& rows) const;
    // The anchor when it is selected and on the page, else the first picked row.
    std::optional<qsizetype> current(const QList<Node>& rows) const;
    // Selects row `index` (clamped) alone and anchors there; the id moved to.
    QString moveTo(qsizetype index, const QList<Node>& rows);
    void selectAll(const QList<Node>& rows);
    // A new page keeps only its own rows.
    void trim(const QList<Node>& rows);
    // Ids put back or deleted leave the selection and the anchor.
    void remove(const QStringList& ids);
    // The row alone, or nothing.
    void only(const std::optional<QString>& id);
    bool operator==(const TrashSelection&) const = default;
};

} // namespace corbelia
