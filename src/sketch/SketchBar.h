#pragma once

#include "sketch/FileSketch.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;

namespace corbelia {

// The floating toolbar of drawing mode: Undo, Redo and Clear drawing on the
// left, then the panel the sketch names (the pen tray with the size and
// colour buttons, the colour swatches, a hex colour entry, or the size and
// opacity sliders), then the text tool and Done. It keeps no drawing state:
// every control acts on the sketch and its ink settings, and it is drawn
// afresh whenever they change. Wide enough (`width` ÷ 1.1 at least 820) it
// offers all seven pens, else Pencil, Pen, Marker and Highlighter. Main
// thread only.
class SketchBar : public QWidget {
    Q_OBJECT
public:
    SketchBar(FileSketch* sketch, double width, QWidget* parent = nullptr);

    static constexpr double barHeight = 92.4;
    bool wide() const { return m_width / 1.1 >= 820; }
    QList<Ink::PenID> pens() const;
    void setOfferedWidth(double width);

    // The named control's place, for tests and the driver: "undo", "redo",
    // "clear", "text", "size", "colour", "back", "any", a pen's raw name,
    // "eraser", "swatch:#rrggbb", "slider:size", "slider:opacity".
    std::optional<QRectF> placeOf(const QString& control) const;

    // The 18 swatches, in order.
    static const QStringList& palette();

    // Its own size at the scale that fits the width offered, never above 1.
    QSize sizeHint() const override;
    double scale() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;

private:
    struct Item {
        QString id;
        QRectF box;
        bool enabled = true;
        bool active = false;
        QString tip;
    };
    void relayout();
    QList<Item> items() const;
    const Item* itemAt(const QPointF& at) const;
    void press(const Item& item, const QPointF& at);
    void slide(const QString& slider, double x);
    void applyColour(const QString& hex);
    void changeKit(const std::function<void(SketchKit&)>& change);
    void paintItem(QPainter& painter, const Item& item) const;

    QPointer<FileSketch> m_sketch;
    double m_width;
    QString m_hover;
    QString m_sliding;
    double m_natural = 0; // unscaled width
    QLineEdit* m_hex = nullptr;
};

} // namespace corbelia
