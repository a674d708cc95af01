#pragma once

#include "interface/Animated.h"
#include "interface/SmallViews.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

namespace corbelia {

class AnimationPump;

// One proposed folder on the review page: its tick, name and count of
// files, indented by its depth; a click toggles it while it is enabled.
class ReviewRow : public QAbstractButton {
    Q_OBJECT
public:
    ReviewRow(const QString& name, int count, int depth, bool on, bool enabled, std::function<void()> toggle,
              QWidget* parent = nullptr);
    void setState(bool on, bool enabled);
    bool on() const { return m_on; }
    // The tick shown, and whether it is still morphing into it.
    QString tick() const { return m_tick.symbol(); }
    bool ticking() const { return m_tick.running(); }
    // Where the row's content starts inside its highlight.
    static double contentInset(int depth) { return depth * 24 + 14; }
    // "1 file", "1,234 files"; nothing for 0.
    static QString countText(int count);
    static QString tickSymbol(bool on);
    QSize sizeHint() const override { return {400, 38}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString m_name;
    int m_count;
    int m_depth;
    bool m_on;
    bool m_hover = false;
    Animated m_shade;
    SwapIconFace m_tick;
    AnimationPump* m_pump;
};

// The thin bar of the working pages: a fill by fraction, or without one a
// segment sweeping from end to end.
class Bar : public QWidget {
    Q_OBJECT
public:
    explicit Bar(std::optional<double> fraction, QWidget* parent = nullptr);
    // 300 × the fraction held between 0.03 and 1.
    static double fillWidth(double fraction);
    // "Working", or "45 percent".
    static QString label(std::optional<double> fraction);
    // The sweep's offset now, 0 to 210.
    double sweepOffset() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    std::optional<double> m_fraction;
    double m_fill;
    double m_sweepStart = -1;
    AnimationPump* m_pump;
};

} // namespace corbelia
