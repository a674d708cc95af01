#pragma once

#include "pages/tools/PageSuggest.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace corbelia {

// The lists inside the slash and mention popover, drawn on a dark floating
// panel: block commands under a "Blocks" header, or library items with
// their folder, with the highlighted row marked, the empty and searching
// messages, scrolling that keeps the highlighted row in view, and pointer
// hover and clicks handed back to the controller. Rebuilt from the
// controller's state at every refresh; the only state of its own is the
// last pointer position and the scroll offset.
class SuggestView : public QWidget {
public:
    struct State {
        PageSuggest::Kind kind = PageSuggest::Kind::mention;
        QList<Node> nodes;
        QList<PageSuggest::Row> rows;
        bool searching = false;
        int highlight = 0;
        QString query;
        double maxHeight = 360.8;
        // The title of an item's folder, when the library knows it.
        std::function<std::optional<QString>(const Node&)> parentTitle;
    };

    explicit SuggestView(QWidget* parent = nullptr);
    void setState(const State& state);
    const State& state() const { return m_state; }
    QSize sizeHint() const override;
    // The rectangle of row i in the view, scrolled; none for no such row.
    std::optional<QRectF> rowRect(int index) const;
    // What the list says when it has no rows.
    QString emptyText() const;

    std::function<void(int)> hover;
    std::function<void(int)> pick;

    static constexpr double mentionWidth = 396;
    static constexpr double slashWidth = 286;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double contentHeight() const;
    double firstRowTop() const;
    double rowHeight() const;
    int rowAt(QPointF point) const;
    void keepHighlightInView();

    State m_state;
    double m_scroll = 0;
    std::optional<QPointF> m_pointer;
};

// The popover's host: a frameless child of the owner's window that never
// takes the keyboard focus, holding the list view.
class SuggestHost : public QWidget {
public:
    SuggestHost();
    SuggestView* view() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SuggestView* m_view;
};

} // namespace corbelia
