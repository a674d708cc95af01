#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

namespace corbelia {

// Picks one colour from anywhere on the screen. It asks the desktop portal's
// colour picker first; where no portal answers, it lays a still of the
// screens over them (of the application's own windows where the screens
// cannot be read) and takes the colour under the next click (Escape or
// another button gives up). Either way `picked` gets "#rrggbb" in lower
// case, or nothing happens when the person cancels or the screen cannot be
// read. Main thread only.
class ColourSampler : public QObject {
    Q_OBJECT
public:
    explicit ColourSampler(QObject* parent = nullptr);
    ~ColourSampler() override;

    // Starts a pick; nothing while one is under way.
    void pick();
    bool picking() const { return m_picking; }
    // The still laid over the screens while picking without a portal.
    QWidget* still() const { return m_still; }

    // A portal colour (red, green and blue from 0 to 1) as "#rrggbb", each
    // channel times 255 and cut toward zero; none for values out of range.
    static std::optional<QString> hexOf(double red, double green, double blue);

Q_SIGNALS:
    void picked(const QString& hex);

private Q_SLOTS:
    void portalAnswered(uint response, const QVariantMap& results);

private:
    void pickOnStill();
    void done();

    bool m_picking = false;
    QString m_request; // the portal's request object, while it is open
    QPointer<QWidget> m_still;
};

// The still of the screens that a click picks a colour from.
class SamplerStill : public QWidget {
    Q_OBJECT
public:
    // `screens` is the picture of the area this widget covers, in its pixels.
    explicit SamplerStill(const QImage& screens, QWidget* parent = nullptr);

Q_SIGNALS:
    void chosen(const QString& hex);
    void cancelled();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QColor colourAt(const QPointF& at) const;
    QImage m_screens;
    QPointF m_pointer{-1, -1};
};

} // namespace corbelia
