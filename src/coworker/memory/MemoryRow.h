#pragma once

#include "coworker/memory/ExactColumn.h"
#include "coworker/memory/MemoryEntry.h"

#include <QPointF>
#include <QWidget>
#include <memory>
#include <optional>

namespace corbelia {

// One entry of the memory panel: its title, its summary on one line and
// the day it was last updated. Real pointer movement over it takes the
// highlight (a pointer resting while the list scrolls does not); a click
// opens it in the editor, a right click offers Edit and Forget.
class MemoryRow : public QWidget, public ExactPlaced {
    Q_OBJECT
public:
    // `pointer` is the panel's last pointer position over any row.
    MemoryRow(const MemoryEntry& entry, std::shared_ptr<std::optional<QPointF>> pointer, QWidget* parent = nullptr);
    const MemoryEntry& entry() const { return m_entry; }
    void startEditing();
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }
    double exactHeight() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void openMenu(QPointF at);
    MemoryEntry m_entry;
    std::shared_ptr<std::optional<QPointF>> m_pointer;
};

} // namespace corbelia
