#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPainterPath>
#include <functional>

namespace corbelia {

// The coworker panel's quiet buttons: a faint white fill of their shape
// that strengthens on hover and press, and a press that shrinks them to
// 0.96. The label is drawn by the caller in the colour it is handed.
class FillButton : public QAbstractButton {
    Q_OBJECT
public:
    using Shape = std::function<QPainterPath(const QRectF&)>;
    using Label = std::function<void(QPainter&, const QRectF&, const QColor& ink)>;
    FillButton(Shape shape, Label label, QWidget* parent = nullptr);
    void setDesignSize(QSizeF size);
    QSize sizeHint() const override;
    bool hovered() const { return m_hover; }

    static QPainterPath circle(const QRectF& rect);
    static QPainterPath capsule(const QRectF& rect);

protected:
    // The fill's opacity and the label's colour now.
    virtual double fillOpacity() const = 0;
    virtual QColor ink() const = 0;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    Shape m_shape;
    Label m_label;
    QSizeF m_size;
    bool m_hover = false;
};

// Clear at rest, white 0.08 under the pointer and 0.14 pressed; with
// `brightens` the label goes from secondary to primary white on hover.
class HoverFill : public FillButton {
    Q_OBJECT
public:
    HoverFill(Shape shape, bool brightens, Label label, QWidget* parent = nullptr);

protected:
    double fillOpacity() const override;
    QColor ink() const override;

private:
    bool m_brightens;
};

// A white fill at `rest` and `hover` opacities (a little stronger pressed),
// the label in `ink`, or `hoverInk` under the pointer.
class SoftFill : public FillButton {
    Q_OBJECT
public:
    SoftFill(Shape shape, double rest, double hover, QColor ink, QColor hoverInk, Label label,
             QWidget* parent = nullptr);

protected:
    double fillOpacity() const override;
    QColor ink() const override;

private:
    double m_rest;
    double m_hoverOpacity;
    QColor m_ink;
    QColor m_hoverInk;
};

} // namespace corbelia
