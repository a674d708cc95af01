#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QWindow;

namespace corbelia {

// Calls a frame callback once per display frame of the window that shows
// the application, through the window's update requests, until the
// callback answers false. Main thread.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    explicit FrameTicker(std::function<bool(double)> frame, QObject* parent = nullptr);
    ~FrameTicker() override;
    // No window on screen: nothing runs, and the next start tries again.
    void start();
    void stop();
    bool running() const { return !m_window.isNull(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(double)> m_frame;
    QPointer<QWindow> m_window;
};

// The reveal of a streaming answer: a few characters per display frame,
// faster the further it lags, in whole words while the stream runs, and
// quickly to the end once it has ended. Text given at creation shows at
// once. Main thread.
class StreamedText : public QObject {
    Q_OBJECT
public:
    StreamedText(const QString& text, bool live, QObject* parent = nullptr);
    ~StreamedText() override;

    const QString& shown() const { return m_shown; }
    bool caughtUp() const { return m_caughtUp; }
    // The whole text received so far and whether the stream still runs.
    void update(const QString& text, bool live);
    void stop();
    // One frame at `now` seconds; whether to be called again.
    bool step(double now);
    bool ticking() const;

    // Drops an unfinished markdown construct at the end of a partial
    // answer (a bare marker, a half link, open bold or code, a table row
    // or a table without its separator); always a prefix of the text.
    static QString settledMarkdown(const QString& text, bool partial);
    // Stands in for the display frames in tests: frames come only from step.
    static void setManualFrames(bool on);

Q_SIGNALS:
    void shownChanged();
    void caughtUpChanged();

private:
    void start();
    void setShown(const QString& text);
    void setCaughtUp(bool on);
    qsizetype revealedLength(qsizetype characters) const;

    QString m_shown;
    bool m_caughtUp = false;
    // Where each character (grapheme cluster) of the target begins, and one
    // past the end.
    QList<qsizetype> m_bounds;
    QString m_targetText;
    std::optional<qsizetype> m_count;
    bool m_live = false;
    double m_carry = 0;
    double m_last = 0;
    FrameTicker* m_ticker = nullptr;
};

// The plain text that copying a turn's answer puts on the clipboard: the
// visible answer, links turned into their labels (mentions without "@"),
// no "**" or backticks, trimmed.
QString answerCopyText(const QString& answer);

} // namespace corbelia
