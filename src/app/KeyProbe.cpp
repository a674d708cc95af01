#include "app/KeyProbe.h"

#include "automation/PerfMeter.h"
#include "automation/RunLoopObserver.h"
#include "platform/Log.h"
#include "platform/ProbeTotals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <vector>

namespace corbelia {

namespace {

struct ProbeState {
    std::optional<bool> on;
    double keyStart = 0;
    bool reported = true;
    double handlerEnd = 0;
    double passStart = 0;
    QHash<QString, double> costs;
    QStringList marks;
    bool passObserver = false;
    bool timersMarked = false;  // this pass's "timers" milestone is written
    bool sourcesMarked = false; // and its "sources"
    bool flushMarked = false;   // and its "flush>"
    bool commitObserver = false;
    std::function<void(const QString&)> sink;
};

ProbeState& state()
{
    static ProbeState s;
    return s;
}

void write(const QString& line)
{
    if (state().sink)
        state().sink(line);
    else
        log(line);
}

QString ms(double seconds)
{
    return QString::number(seconds * 1000, 'f', 1);
}

// Qt's loop has no observers at its stages, so the milestones come from the
// events that begin each stage's work: the first timer event of a pass
// ("timers"), the first event that came from outside the loop's timers, a
// window-system event, a socket's activity or a queued call ("sources"),
// and a window's update request, which starts the drawing ("flush>").
class FlushWatch : public QObject {
public:
    explicit FlushWatch(QObject* parent)
        : QObject(parent)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        ProbeState& s = state();
        if (s.passStart == 0) return false;
        switch (event->type()) {
        case QEvent::Timer:
        case QEvent::ZeroTimerEvent:
            if (!s.timersMarked) {
                s.timersMarked = true;
                KeyProbe::milestone(QStringLiteral("timers"));
            }
            break;
        case QEvent::UpdateRequest:
            if (qobject_cast<QWindow*>(watched)) {
                s.flushMarked = true;
                KeyProbe::milestone(QStringLiteral("flush>"));
            }
            break;
        default:
            if (!s.sourcesMarked && (event->spontaneous() || event->type() == QEvent::SockAct ||
                                     event->type() == QEvent::MetaCall)) {
                s.sourcesMarked = true;
                KeyProbe::milestone(QStringLiteral("sources"));
            }
            break;
        }
        return false;
    }
};

void commitLine()
{
    ProbeState& s = state();
    if (s.reported) return;
    write(QStringLiteral("keyprobe: handler ") + ms(s.handlerEnd - s.keyStart) + QStringLiteral(" ms, to commit ") +
          ms(KeyProbe::now() - s.keyStart) + QStringLiteral(" ms"));
    s.keyStart = 0;
    s.reported = true;
}

} // namespace

namespace KeyProbe {

bool isOn()
{
    ProbeState& s = state();
    if (!s.on) s.on = qEnvironmentVariable("CORBELIA_KEYPROBE") == QStringLiteral("1");
    return *s.on;
}

void setOnForTesting(std::optional<bool> on)
{
    state().on = on;
}

double now()
{
    return monotonicSeconds();
}

void setHandlerEnd(double seconds)
{
    state().handlerEnd = seconds;
}

void addCost(const QString& step, double seconds)
{
    state().costs[step] += seconds;
}

bool installed()
{
    return state().passObserver;
}

void setSink(std::function<void(const QString&)> sink)
{
    state().sink = std::move(sink);
}

void passBegan()
{
    ProbeState& s = state();
    s.passStart = now();
    s.marks.clear();
    s.timersMarked = s.sourcesMarked = s.flushMarked = false;
}

void milestone(const QString& label)
{
    ProbeState& s = state();
    if (s.passStart == 0) return;
    s.marks.append(label + u'@' + ms(now() - s.passStart));
}

void passEnded()
{
    ProbeState& s = state();
    // The drawing brackets close as the pass ends; a pass that drew nothing
    // still shows both, side by side.
    if (!s.flushMarked) milestone(QStringLiteral("flush>"));
    milestone(QStringLiteral("flush<"));
    if (s.commitObserver) commitLine();
    const double length = now() - s.passStart;
    if (s.passStart > 0 && length > 0.012) {
        std::vector<std::pair<QString, double>> costs(s.costs.keyValueBegin(), s.costs.keyValueEnd());
        std::stable_sort(costs.begin(), costs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        QStringList parts;
        for (const auto& [name, seconds] : costs) parts.append(name + u' ' + ms(seconds));
        write(QStringLiteral("keyprobe pass: ") + ms(length) + QStringLiteral(" ms [") + parts.join(QStringLiteral(", ")) +
              QStringLiteral("] {") + s.marks.join(u' ') + u'}');
    }
    s.costs.clear();
    s.marks.clear();
    s.passStart = 0;
    s.timersMarked = s.sourcesMarked = s.flushMarked = false;
}

} // namespace KeyProbe

void keyProbeInstall()
{
    ProbeState& s = state();
    if (!KeyProbe::isOn() || s.passObserver) return;
    s.passObserver = true;
    // The steps of lower layers report their seconds through the totals,
    // and the page editor and the table cells the keys they handle.
    ProbeTotals::setSink(&KeyProbe::addCost);
    ProbeTotals::setKeyMarks(&keyProbeBegin, [] { KeyProbe::setHandlerEnd(KeyProbe::now()); });
    RunLoopObserver::add([](RunLoopObserver::Activity activity) {
        if (activity == RunLoopObserver::Activity::afterWaiting)
            KeyProbe::passBegan();
        else
            KeyProbe::passEnded();
    });
    qApp->installEventFilter(new FlushWatch(qApp));
}

void keyProbeBegin()
{
    if (!KeyProbe::isOn()) return;
    keyProbeInstall();
    ProbeState& s = state();
    s.keyStart = KeyProbe::now();
    s.reported = false;
    s.commitObserver = true;
}

} // namespace corbelia
