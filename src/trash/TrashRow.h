#pragma once

#include "library/Node.h"
#include "platform/SlimOptional.h"

#include <QWidget>
#include <functional>

class QAbstractButton;

namespace corbelia {

// One deleted item in the trash list: its kind icon and title, its kind and
// the day it was deleted, and in their place a Restore button while the
// pointer is over the row or the button has the focus. It only draws and
// reports: its owner decides what a pick or a restore does.
class TrashRow : public QWidget {
    Q_OBJECT
public:
    TrashRow(const Node& node, bool selected, QWidget* parent = nullptr);

    const Node& node() const { return m_node; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    // The row the arrow keys move from: the list's focused item to readers.
    bool current() const { return m_current; }
    void setCurrent(bool current) { m_current = current; }
    bool hovered() const { return m_hover; }
    QAbstractButton* restoreButton() const { return m_restore; }
    // The kind word, " · " and the day: "Folder · Mar 4".
    QString label() const;
    QSize sizeHint() const override;

    // "MMM d" within the current year, else "MMM d, yyyy", in English;
    // empty without a date.
    static QString shortDate(const SlimOptional<Date>& deletedAt);
    static QString shortDate(const std::optional<Date>& deletedAt);

    // A left click with the keys held during it; the accessible press holds none.
    std::function<void(const Node&, Qt::KeyboardModifiers)> pick;
    std::function<void(const Node&)> restore;
    std::function<void(const Node&, QPoint)> menu;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshButton();

    Node m_node;
    bool m_selected;
    bool m_current = false;
    bool m_hover = false;
    QAbstractButton* m_restore;
};

} // namespace corbelia
