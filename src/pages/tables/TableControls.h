#pragma once

#include "pages/document/TableEdits.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>
#include <vector>
#include <functional>
#include <memory>
#include <optional>

namespace corbelia {

class LiveTableView;
class PageBlockAttachment;
class PageTable;
class PageTextView;
class UndoManager;

// A pill with a grid of dots on a table's left or top edge: opens the row or
// column menu.
class TableGrip : public QWidget {
    Q_OBJECT
public:
    TableGrip(int columns, int rows, const QString& name, QWidget* parent);
    ~TableGrip() override;
    std::function<void()> action = [] {};
    // Drawn blue while its menu is open.
    bool open() const { return m_open; }
    void setOpen(bool open);
    bool hovered() const { return m_hovered; }
    bool pressed() const { return m_pressed; }
    // The press effect's scale now: 0.96 held down, 1 at rest.
    double pressScale() const { return m_scale; }

    // The grip's body in its own coordinates, before the press effect.
    QRectF body() const;
    // The widget under the grip that draws its soft shadows past its bounds.
    QWidget* shadows() const { return m_shadows.data(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setPressed(bool pressed);

    int m_columns;
    int m_rows;
    bool m_open = false;
    QPointer<QWidget> m_shadows;
    bool m_hovered = false;
    bool m_pressed = false;
    double m_scale = 1.0;
    QPointer<QVariantAnimation> m_press;
};

// A softly tinted strip with a plus under or beside a table: appends a row
// or a column.
class TableAddStrip : public QWidget {
    Q_OBJECT
public:
    TableAddStrip(const QString& name, QWidget* parent);
    std::function<void()> action = [] {};

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_hovered = false;
    bool m_pressed = false;
};

// Runs one table edit: the preparation, a whole-table undo step of the name
// when one is given, the edit, then the focus into a cell of the grid.
void performTableEdit(std::weak_ptr<PageTable> table, const std::function<void()>& prepare,
                      const std::optional<QString>& undoName, UndoManager* undo, const std::function<void()>& edit,
                      std::optional<std::pair<int, int>> focus);

// The hover controls of the tables of one page text view: a row grip and a
// column grip beside the hovered row and column, and the add-row and
// add-column strips under and beside the table. Made for a page the first
// time it shows a table; follows the pointer over the page's viewport.
class TableControls : public QObject {
    Q_OBJECT
public:
    static TableControls& of(PageTextView& page);
    // The page's controls when it has shown a table.
    static TableControls* find(PageTextView& page);

    // The pointer moved to a point of the page's viewport.
    void pointerMoved(const QPointF& at);
    // Forgets the hover and hides the controls, unless a menu is open.
    void refresh();
    void openMenu(bool row);
    void add(bool row);
    bool menuOpen() const { return m_menu.has_value(); }
    // The menu's entries for the hovered line (what openMenu shows).
    std::vector<TableEdit> menuEdits(bool row) const;
    // Runs one of the hovered table's menu edits as a choice would.
    void choose(const TableEdit& edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TableControls(PageTextView& page);
    struct Line {
        int index;
        double start;
        double size;
    };
    struct Hover {
        std::weak_ptr<PageBlockAttachment> attachment;
        QPointer<LiveTableView> grid;
        QRectF frame;
        std::optional<Line> row;
        std::optional<Line> col;
    };
    void setHover(std::optional<Hover> hover);
    void closeMenu();
    void menuDismissed();
    std::shared_ptr<PageTable> hoveredTable() const;

    PageTextView& m_page;
    TableAddStrip* m_addRow;
    TableAddStrip* m_addColumn;
    TableGrip* m_rowGrip;
    TableGrip* m_colGrip;
    QPointer<QWidget> m_viewport;
    std::optional<Hover> m_hover;
    struct Menu {
        bool row;
        int line;
        std::weak_ptr<PageBlockAttachment> attachment;
    };
    std::optional<Menu> m_menu;
    const std::vector<std::weak_ptr<PageBlockAttachment>>& tables();
    std::optional<std::pair<qint64, std::vector<std::weak_ptr<PageBlockAttachment>>>> m_tables;
};

} // namespace corbelia
