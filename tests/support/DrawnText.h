#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>
#include <QWidget>

namespace corbelia::test {

// The texts a widget and its children draw, in the order their painters hand
// them over: what a person reads on it, where no label carries the words.
inline QStringList drawnTexts(QWidget& widget)
{
    class Engine : public QPaintEngine {
    public:
        QStringList texts;
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        // The engine's own polygon drawing hands the points back and forth
        // between its two forms without end: shapes draw nothing here.
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts.append(item.text()); }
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
    Device device(widget.size());
    widget.render(&device);
    return device.engine.texts;
}

} // namespace corbelia::test
