#pragma once

#include "coworker/CoworkerThread.h"
#include "interface/Animated.h"

#include <QDateTime>
#include <QWidget>

class QTimer;

namespace corbelia {

class AnswerView;
class PanelButton;
class StreamedText;

// The working status of a turn: its words with a band of light sweeping
// across them every 1.9 s, and after 5 s the seconds it has taken.
class Shimmer : public QWidget {
    Q_OBJECT
public:
    explicit Shimmer(QWidget* parent = nullptr);
    void set(const QString& text, const std::optional<Date>& since);
    // "Thinking…", then " · 7s" from the fifth second on.
    static QString line(const QString& text, const std::optional<Date>& since, const Date& now);
    QSize sizeHint() const override;
    // How far the line shown has faded in, 0 to 1.
    double arrival() const { return m_arrival.value(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QString m_text;
    std::optional<Date> m_since;
    QTimer* m_frames;
    // A new status is a new line: it fades in, the old one goes at once.
    Animated m_arrival{1};
};

// One question and its answer: the question, a shimmering status while the
// coworker works, the answer revealed as it streams, the error in red, and
// once it has ended the sources, Try again, Undo and Copy.
class TurnView : public QWidget {
    Q_OBJECT
public:
    TurnView(const CoworkerTurn& turn, bool latest, QWidget* parent = nullptr);
    ~TurnView() override;
    void setTurn(const CoworkerTurn& turn, bool latest);
    const CoworkerTurn& turn() const { return m_turn; }
    double heightAt(double width) const;
    // What the view shows now, for tests and the driver.
    QString display() const;
    // Done, shown whole, and its action row (if any) at rest in its place.
    bool settled() const;
    QList<PanelButton*> actionButtons() const;
    const AnswerView* answerView() const { return m_answer; }
    void copy(const QString& text);

Q_SIGNALS:
    // The view's height may have changed.
    void grew();

protected:
    void resizeEvent(QResizeEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    bool isLive() const;
    QString currentAnswer() const;
    std::optional<QString> currentStatus() const;
    void feed();
    void refresh();
    void rebuildActions();
    void relabelActions();
    void layoutParts();
    bool showRetry() const;

    CoworkerTurn m_turn;
    bool m_latest;
    StreamedText* m_text;
    bool m_copied = false;
    int m_copyTurn = 0;
    class Question;
    Question* m_question;
    AnswerView* m_answer;
    Shimmer* m_shimmer;
    class Error;
    Error* m_error;
    QWidget* m_actions;
    QList<QWidget*> m_actionItems;
    QString m_actionsKey;
    // How far the action row still stands below its place as it rises in.
    double m_rise = 0;
};

} // namespace corbelia
