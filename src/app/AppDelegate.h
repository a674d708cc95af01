#pragma once

#include <QObject>
#include <QStringList>
#include <optional>

namespace corbelia {

// The process-wide work that needs the application object: the look, the
// launch steps, the answer to a request to quit (which may wait for a
// question about unsaved file edits), flushing every store at termination,
// the relaunch into another library, and quitting when the window closes.
// Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    enum class TerminateReply { cancel, now, later };

    static AppDelegate& shared();

    // The launch steps before the window shows; a value is the exit status of
    // a mode that ended the launch.
    std::optional<int> willFinishLaunching(const QStringList& arguments);
    void didFinishLaunching();
    TerminateReply shouldTerminate();
    void willTerminate();

    // The application's one way to quit: asks `shouldTerminate` and quits
    // now, later (after the reply) or not at all.
    void requestTerminate();
    void replyToTermination(bool terminate);
    // Quits without asking, as the system asks at logout: unsaved file edits
    // stay as drafts for the next launch, everything else is flushed as at
    // any quit.
    void terminateNow();
    bool terminated() const { return m_terminated; }

Q_SIGNALS:
    void terminating();

private:
    AppDelegate() = default;
    // The questions of a quit in their order; `later` while one is asked.
    TerminateReply askBeforeQuitting();
    void finish();

    bool m_pending = false;
    bool m_terminated = false;
};

} // namespace corbelia
