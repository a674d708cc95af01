#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QTimer;
class QWidget;

namespace corbelia {

// "caretprobe" seconds of the test driver: for that long, every 4 ms, samples
// the caret of the text view that has its window's keyboard focus and logs
// a line whenever what it sees changes (how visible the bar is, where it is
// and where its drawing is, its display mode, the selection, its blinking);
// alongside, every key press and click, on the same clock. Several probes
// may run at once; each ends by itself. Main thread only.
class CaretProbe : public QObject {
    Q_OBJECT
public:
    // Starts a probe for `seconds`; the driver goes on at once.
    static void start(double seconds);
    // The state line of the caret of `textView` (a QTextEdit or
    // QPlainTextEdit): its fitted caret, else the view's own line; none
    // when it shows neither (a selection, read only).
    static std::optional<QString> stateLine(const QWidget* textView);
    // The text view with the keyboard: the first window's, in the order the
    // windows were made, whose focus widget edits text.
    static QWidget* focusedTextView();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CaretProbe(double seconds);
    void tick();
    double elapsedMs() const { return double(m_started.nsecsElapsed()) / 1e6; }
    bool pastDeadline() const { return m_started.elapsed() >= m_lengthMs; }
    void finishIfDone();

    QElapsedTimer m_started;
    qint64 m_lengthMs = 0;
    QString m_lastLine;
    QTimer* m_timer = nullptr;
    bool m_monitoring = true;
    // One press travels to several receivers (the window, then the widget,
    // then its parents while unaccepted): it is logged once.
    const QEvent* m_lastEvent = nullptr;
    QPointer<QObject> m_lastReceiver;
    bool m_awaitingForward = false;
};

} // namespace corbelia
