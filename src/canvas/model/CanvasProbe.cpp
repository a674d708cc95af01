/*
 * Measures the main thread's CPU time across event-loop passes and logs those over a limit.
 * `start` registers `pass` as observer, and operations leave notes while a pass runs. A slow end
 * joins them into the log line; either edge then clears the notes and restarts the clock.
 */
#include "canvas/model/CanvasProbe.h"

#include "platform/Log.h"

namespace corbelia {

double CanvasProbe::threshold(const std::optional<QString>& text)
{
    bool ok = false;
    const double value = text ? text->trimmed().toDouble(&ok) : 0;
    // Zero parses as a number, so "0" is kept as the limit rather than becoming 25.
    return ok ? value : 25;
}

std::optional<QString> CanvasProbe::slowPassLine(double elapsed, double threshold, double zoom, int cards,
                                                 bool overview, const QStringList& notes)
{
    // Strictly greater: 25 ms against a limit of 25 gives no line, nor does a NaN.
    if (!(elapsed > threshold)) return std::nullopt;
    return QString::asprintf("canvas slow pass %.0f ms (zoom %.2f, cards %d, overview %s): ", elapsed, zoom, cards,
                             overview ? "on" : "off") +
           notes.join(QStringLiteral("; "));
}

void CanvasProbe::start(QObject* owner)
{
    LoopPasses* passes = LoopPasses::current();
    if (m_on || !qEnvironmentVariableIsSet("CORBELIA_DRIVER") || !passes) return;
    m_on = true;
    m_start = passes->threadCPU();
    log(QString::asprintf("canvas probe on: main thread %.0f ms CPU since launch (menus, library, window), not in "
                          "the passes below",
                          m_start));
    // The handler keeps a raw `this`, and only `alive` guards it, so the probe must live as long
    // as `owner`.
    QPointer<QObject> alive(owner);
    passes->observe([this, alive](bool begins) {
        if (alive) pass(begins);
    });
}

void CanvasProbe::pass(bool begins)
{
    LoopPasses* passes = LoopPasses::current();
    if (!m_on || !passes) return;
    const double now = passes->threadCPU();
    if (!begins) {
        // Read once, at the first pass end that gets here; later changes to the variable have no
        // effect.
        static const double limit = threshold(qEnvironmentVariableIsSet("CORBELIA_PROBE_MS")
                                                  ? std::optional(qEnvironmentVariable("CORBELIA_PROBE_MS"))
                                                  : std::nullopt);
        const Facts facts = m_facts ? m_facts() : Facts{};
        if (const std::optional<QString> line =
                slowPassLine(now - m_start, limit, facts.zoom, facts.cards, facts.overview, m_notes))
            log(*line);
    }
    m_notes.clear();
    m_start = now;
}

void CanvasProbe::setOn(bool on)
{
    m_on = on;
    if (!on) m_notes.clear();
}

void CanvasProbe::note(const QString& note)
{
    if (m_on) m_notes.append(note);
}

void CanvasProbe::note(const std::function<QString()>& making)
{
    if (m_on) m_notes.append(making());
}

} // namespace corbelia
