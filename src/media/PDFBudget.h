#pragma once

#include <QVariant>
#include <atomic>
#include <chrono>

namespace corbelia {

// The clock of one poppler call that may be cut short: poppler asks between
// drawing commands whether to go on, and the answer turns to stop once the
// budget has passed, once the owner cancelled or once the application
// quits, and stays stop. Lives on the calling thread's stack for the length
// of the call; its asks are poppler's two callback shapes.
class PDFBudget {
public:
    // `cancelled`, when given, is read at every ask and must outlive the call.
    explicit PDFBudget(std::chrono::milliseconds within, const std::atomic<bool>* cancelled = nullptr);

    // Whether the call should stop now.
    bool spent();
    // Whether any ask was told to stop: what poppler gave back after such an
    // ask is cut short. Asks nothing of the clock.
    bool fired() const { return m_fired; }
    // The payload for the Qt interface's ask, which is stopQt.
    QVariant closure();
    static bool stopQt(const QVariant& closure);
    // poppler's own document's ask, given this budget as its data.
    static bool stop(void* budget);

    // Cuts short every call under way and every later one. Any thread.
    static void stopAll();

private:
    std::chrono::steady_clock::time_point m_deadline;
    const std::atomic<bool>* m_cancelled;
    bool m_fired = false;
};

} // namespace corbelia
