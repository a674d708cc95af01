#pragma once

#include "interface/Animated.h"
#include "interface/TextOverlay.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <vector>


namespace corbelia {

class AnimationPump;
class BubbleTool;

// What the formatting bubble shows: the five mark tools, each lit when the
// whole selection carries its mark. A value: the bubble makes a new one for
// every change of the selection and hands it to its host.
struct BubbleBar {
    enum class Action { bold, italic, strike, code, link };
    struct Marks {
        bool bold = false;
        bool italic = false;
        bool strike = false;
        bool code = false;
        bool link = false;
        bool operator==(const Marks&) const = default;
    };
    Marks marks;
    int turn = 0;        // a change plays the appear animation
    bool linkKey = true; // the Link tool's tip names Ctrl+K
    std::function<void(Action)> act;
    bool closing = false; // set when the bubble hides: the bar fades out

    static constexpr double toolSize = 35.2;
    static constexpr double inset = 6.6;
    static constexpr double radius = 24.2;
    static constexpr double height = toolSize + 2 * inset;
};

// The view the bubble lays over the page text: the glass pill of the bar,
// scaled from 0.97 about its bottom centre and faded as it appears and
// goes. One per page, kept for the page's life and given each new bar; its
// appear state lives here, so a new bar with the same turn only relights
// the tools. The tools never take the keyboard focus from the text.
class BubbleHost : public QWidget, public TextOverlay {
    Q_OBJECT
public:
    explicit BubbleHost(const BubbleBar& bar, QWidget* parent = nullptr);
    void setBar(const BubbleBar& bar);
    const BubbleBar& bar() const { return m_bar; }
    bool animating() const { return m_shown.running(); }
    BubbleTool* tool(BubbleBar::Action action) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void appear();
    BubbleBar m_bar;
    Animated m_shown{0};
    std::vector<BubbleTool*> m_tools;
    AnimationPump* m_pump;
};

// One tool of the bar: its face is drawn by the host (so that the bar
// scales and fades as one); the button gives it hover, press, its tip and
// its spoken label, and the lit state as checked.
class BubbleTool : public QAbstractButton {
    Q_OBJECT
public:
    enum class Edge { none, leading, trailing };
    BubbleTool(const QString& symbol, const QString& label, Edge edge, QWidget* parent);
    const QString& symbol() const { return m_symbol; }
    Edge edge() const { return m_edge; }
    bool hovered() const { return m_hover; }
    bool lit() const { return isChecked() || m_hover; }
    // The tool's outline: larger radii on the bar's outer ends.
    static QPainterPath shape(const QRectF& rect, Edge edge);
    void paintFace(QPainter& painter, const QRectF& rect) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override {}
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString m_symbol;
    Edge m_edge;
    bool m_hover = false;
};

} // namespace corbelia
