#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

class QTimer;

namespace corbelia {

class AskBar;
class AnimationPump;
class CoworkerMentionList;
class LayerPopView;
class MemoryPanel;

// A height that follows its target on a critically damped spring
// (stiffness 1100, mass 1), or jumps when told to.
class HeightSpring {
public:
    void jump(double value);
    void aim(double target, double now);
    double value(double now) const;
    double velocity(double now) const;
    bool moving(double now) const;
    double target() const { return m_target; }

private:
    double m_target = 0;
    double m_from = 0; // offset from the target at m_start
    double m_speed = 0;
    double m_start = 0;
};

// The coworker's glass panel: the ask bar at the top and under it one body
// (the earlier conversations, the open one, the recent ones, or nothing).
// It measures what it holds and springs to that height.
class CoworkerPanel : public QWidget {
    Q_OBJECT
public:
    CoworkerPanel(double maxThread, double maxMemory, QWidget* parent = nullptr);
    ~CoworkerPanel() override;
    void setLimits(double maxThread, double maxMemory);
    AskBar* bar() const { return m_bar; }
    QWidget* body() const { return m_body; }
    // "memory", "history", "thread", "recent" or "" (the bar alone).
    QString bodyKind() const { return m_bodyKind; }
    MemoryPanel* memoryPanel() const;
    // How long a height change of the memory panel still springs after it
    // opened or closed, or after an edit began or ended.
    static constexpr double morphWindow = 0.4;
    // The height the content asks for at this width.
    double contentHeight(double width) const;
    // The height drawn now (springing towards the content's).
    double shownHeight() const;
    bool springing() const;
    // Whether the recent conversations show: an empty conversation and an
    // empty field with nothing calling for the space, and earlier ones.
    static bool showsRecent();
    static constexpr double radius = 31.9;
    // The ask field takes the keyboard, unless the memory panel is up.
    void focusAsk();
    // What Tab reaches in the panel now, in the order drawn: the bar's
    // stops, then the body's from the top down and left to right.
    QList<QWidget*> tabStops() const;

Q_SIGNALS:
    void heightChanged();

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void memoryShownChanged();
    // The ask field takes the keyboard as soon as it can, with what was
    // typed for the window meanwhile.
    void takeKeysInField();
    void chooseBody();
    void remeasure();
    void arrange();

    double m_maxThread;
    double m_maxMemory;
    AskBar* m_bar;
    QWidget* m_body = nullptr;
    QString m_bodyKind = QStringLiteral("-");
    HeightSpring m_height;
    bool m_measured = false;
    // The first measure waits out the turn of the event loop that made the
    // panel: what that turn still changes (a caret, a context) is taken as
    // it is rather than sprung to.
    bool m_measuring = false;
    double m_morphUntil = -1e9;
    QTimer* m_frames;
};

// The coworker's window layer: while the coworker is open it pops the
// panel in over the window, closes the coworker on a click outside it and
// pops the panel out when it closes.
class CoworkerLayer : public QWidget {
    Q_OBJECT
public:
    explicit CoworkerLayer(QWidget* parent = nullptr);
    CoworkerPanel* panel() const { return m_panel; }
    bool mounted() const { return m_mounted; }
    // The panel's frame in a window of `size` for a panel `height` tall.
    static QRectF panelFrame(QSizeF size, double height);
    static double maxThread(double windowHeight) { return std::min(0.52 * windowHeight, 506.0); }
    static double maxMemory(double windowHeight) { return std::min(0.6 * windowHeight, 572.0); }
    // What the panel shows, for the driver's logs.
    QString describe() const;
    // The @-mention's list while one is typed, else none.
    CoworkerMentionList* mentionList() const;

protected:
    void mousePressEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openChanged();
    void pop(bool shown);
    void place();
    void mentionChanged();

    bool m_mounted = false;
    LayerPopView* m_pop;
    QPointer<CoworkerPanel> m_panel;
    // Hangs below the ask bar over the body, past the panel's rounded edge,
    // so it lives in the layer rather than in the clipped panel.
    QPointer<CoworkerMentionList> m_mentionList;
};

// Lays the panel out and draws it once off screen, so that its first real
// opening finds fonts and views warm; nothing while the coworker is open.
void warmCoworkerPanel();

} // namespace corbelia
