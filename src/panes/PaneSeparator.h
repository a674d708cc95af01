#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace corbelia {

// The divider between two neighbouring columns: dragged, it moves the
// boundary (live widths go to PaneDrag, the weights are stored at the end);
// clicked, it is picked for keyboard resizing; double-clicked, it splits the
// pair evenly. Its widget is the grab area, which reaches 2.2 to the left of
// the line's strip and 15.4 into the column on its right.
class PaneSeparator : public QWidget {
    Q_OBJECT
public:
    static constexpr double stripWidth = 8.8;
    static constexpr double grabLeft = 2.2;
    static constexpr double grabRight = 15.4;

    PaneSeparator(QString before, QString after, QWidget* parent = nullptr);
    void setPass(const QHash<QString, double>& widths, const QStringList& visible);
    const QString& before() const { return m_before; }
    const QString& after() const { return m_after; }
    // The line's colour now: dragged, keyboard-picked, hovered or clear.
    QColor lineColor() const;

    // The drag as the pointer moves it (dx from the press).
    void pressAt();
    void dragBy(double dx);
    void finish(bool ended, int clickCount);
    // The press ended without its release (the window lost the pointer, a
    // popup took it, the divider went away): on the next turn a real drag
    // is committed as at its end and a click is dropped, so no gesture
    // leaves resizing on or live widths behind.
    void cancelPress();
    bool pressing() const { return m_pressing; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void hideEvent(QHideEvent*) override;
    void changeEvent(QEvent*) override;

private:
    struct Start {
        double left = 0;
        double total = 0;
        bool moved = false;
    };
    QString m_before;
    QString m_after;
    QHash<QString, double> m_widths;
    QStringList m_visible;
    bool m_hover = false;
    std::optional<Start> m_start;
    double m_pressX = 0;
    int m_clicks = 1;
    bool m_pressing = false;
};

} // namespace corbelia
