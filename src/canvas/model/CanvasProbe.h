#pragma once

#include "library/Provided.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace corbelia {

// The passes of the main event loop and the main thread's CPU clock, which
// the automation harness provides. The handler hears `true` when a pass
// begins, on waking, and `false` when it ends, before waiting. Without a
// provider the probe stays off. Main thread.
class LoopPasses {
public:
    virtual ~LoopPasses() = default;
    virtual void observe(std::function<void(bool begins)> handler) = 0;
    // Milliseconds.
    virtual double threadCPU() = 0;

    static LoopPasses* current() { return Provided<LoopPasses>::get(); }
};

// The slow-pass probe of driven runs (CORBELIA_DRIVER set): measures the main
// thread's CPU time of every pass of the event loop and logs the passes above
// the threshold with the canvas's state and the notes its operations left
// meanwhile. One per canvas model; main thread only.
class CanvasProbe {
public:
    // The canvas's state as a slow pass's line gives it.
    struct Facts {
        double zoom = 1;
        int cards = 0;
        bool overview = false;
    };
    explicit CanvasProbe(std::function<Facts()> facts) : m_facts(std::move(facts)) {}

    // Once; only in driven runs whose meters are registered. The pass
    // observer stays for the life of the process and is quiet once `owner`
    // is gone.
    void start(QObject* owner);
    void pass(bool begins);
    bool on() const { return m_on; }
    // Off drops the notes.
    void setOn(bool on);
    // Notes cost nothing while the probe is off: the text is made only then.
    void note(const QString& note);
    void note(const std::function<QString()>& making);
    const QStringList& notes() const { return m_notes; }

    // CORBELIA_PROBE_MS as the threshold in milliseconds: 25 when absent or
    // not a number.
    static double threshold(const std::optional<QString>& text);
    // The log line of a pass of `elapsed` ms, or none when it is not slow.
    static std::optional<QString> slowPassLine(double elapsed, double threshold, double zoom, int cards, bool overview,
                                               const QStringList& notes);

private:
    std::function<Facts()> m_facts;
    QStringList m_notes;
    bool m_on = false;
    double m_start = 0;
};

} // namespace corbelia
