#pragma once

#include <QScrollArea>

class QVariantAnimation;

namespace corbelia {

class PanelButton;
class TurnView;

// The open conversation: one turn view per turn, the newest at the bottom,
// following the end while an answer grows until the person scrolls up;
// earlier turns folded under a button until asked for.
class ThreadView : public QScrollArea {
    Q_OBJECT
public:
    explicit ThreadView(double maxHeight, QWidget* parent = nullptr);
    void setMaxHeight(double maxHeight);
    // The room the thread takes in the panel's column: its scrolling
    // height, up to `maxHeight`, less the `reach` it hangs above that room.
    double heightAt(double width) const;
    static constexpr double reach = 6.6;
    double contentHeight(double width) const;
    bool pinned() const { return m_pinned; }
    bool scrolled() const { return m_scrolled; }
    QList<TurnView*> turnViews() const { return m_turns; }
    // "1 earlier message", "4 earlier messages".
    static QString earlierLabel(int count);
    // Fades the shown thread in over `seconds`, through the same effect
    // as its top fade: a widget holds one effect, and two owners of it
    // would delete each other's.
    void fadeIn(double seconds);

Q_SIGNALS:
    void grew();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    void arrange();
    void followBottom(bool animated);
    void scrolledTo(int value);
    void updateFade();
    void applyFade();

    double m_maxHeight;
    QWidget* m_content;
    PanelButton* m_earlier;
    QList<TurnView*> m_turns;
    qsizetype m_turnCount = -1;
    bool m_pinned = true;
    bool m_scrolled = false;
    // How much of the top fade is covered: 1 at rest at the top, 0 once
    // scrolled, animated between.
    double m_cover = 1;
    QVariantAnimation* m_coverMotion = nullptr;
    // The whole thread's opacity while it fades in.
    double m_appear = 1;
    QVariantAnimation* m_appearMotion = nullptr;
    int m_lastValue = 0;
    int m_lastContent = 0;
};

} // namespace corbelia
