#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QTextItem>
#include <QWidget>

#include <functional>

namespace corbelia::test {

// A text as drawn: its words and the box of its line on the device, from
// its start to its advance and from its ascent to its descent.
struct DrawnText {
    QString text;
    QRectF box;
    double opacity = 1; // the painter's, as the words were drawn
};

// The texts drawn on a device of `size` by `draw`, with their boxes, in the
// order the painters hand them over; pictures (a blurred text among them)
// are left out.
inline QList<DrawnText> drawnTextBoxesOn(QSize size, const std::function<void(QPaintDevice&)>& draw)
{
    class Engine : public QPaintEngine {
    public:
        QList<DrawnText> texts;
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        // Shapes carry no words; the engine's own fallbacks for them only
        // hand each other the same polygon.
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override
        {
            const QRectF line(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            texts.append({item.text(), state->transform().mapRect(line), state->opacity()});
        }
        Type type() const override { return User; }
    };
    class Device : public QPaintDevice {
    public:
        explicit Device(QSize size) : m_size(size) {}
        Engine engine;
        QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&engine); }

    protected:
        int metric(PaintDeviceMetric metric) const override
        {
            switch (metric) {
            case PdmWidth: return m_size.width();
            case PdmHeight: return m_size.height();
            case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
            case PdmDepth: return 32;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
            default: return QPaintDevice::metric(metric);
            }
        }

    private:
        QSize m_size;
    };
    Device device(size);
    draw(device);
    return device.engine.texts;
}

// The texts drawn on a device of `size` by `draw`, in the order the painters
// hand them over.
inline QStringList drawnTextsOn(QSize size, const std::function<void(QPaintDevice&)>& draw)
{
    QStringList texts;
    for (const DrawnText& drawn : drawnTextBoxesOn(size, draw)) texts.append(drawn.text);
    return texts;
}

// The texts `paint` draws with a painter on a device of `size`.
inline QStringList drawnTexts(QSize size, const std::function<void(QPainter&)>& paint)
{
    return drawnTextsOn(size, [&paint](QPaintDevice& device) {
        QPainter painter(&device);
        paint(painter);
    });
}

// The texts a widget and its children draw, in the order their painters hand
// them over: what a person reads on it, where no label carries the words.
inline QStringList drawnTexts(QWidget& widget)
{
    return drawnTextsOn(widget.size(), [&widget](QPaintDevice& device) { widget.render(&device); });
}

// The same with where each is drawn, in the widget's coordinates.
inline QList<DrawnText> drawnTextBoxes(QWidget& widget)
{
    return drawnTextBoxesOn(widget.size(), [&widget](QPaintDevice& device) { widget.render(&device); });
}

} // namespace corbelia::test
