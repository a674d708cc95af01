#pragma once

#include <QObject>

namespace corbelia {

// Tells the driver's reader when the window first shows the canvas with the
// shown folder's cards drawn: one "canvas: first frame drawn with N cards"
// log line, right after the first paint that drew every card inside the view
// (N of them), so that a launch can be timed to what a person first sees. A log line, not a reply:
// it answers no command, so a reader waiting for a verb's reply never takes
// it for one. Watches every paint until then, and nothing after. Main
// thread only.
class FirstCanvasFrame : public QObject {
    Q_OBJECT
public:
    // Starts watching; the watch ends itself once it has told.
    static void watch();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FirstCanvasFrame(QObject* parent);
    bool m_told = false;
};

} // namespace corbelia
