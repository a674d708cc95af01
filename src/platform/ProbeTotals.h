#pragma once

#include <QString>
#include <functional>

namespace corbelia {

// The keystroke-latency probe's totals, open to every layer: a step adds the
// seconds it took under its name while the probe is on. The application's
// probe switches it on at start-up by giving the place the seconds go; until
// then (and whenever the probe is off) nothing is measured. Main thread only.
namespace ProbeTotals {

void setSink(std::function<void(const QString& step, double seconds)> sink);
bool isOn();
void add(const QString& step, double seconds);

// The page editor and the table cells clock each key they handle: from the
// key's arrival (the making of a KeyHandling) to the end of its handling
// (its end). The application's probe gives the two marks their meaning
// when it is on; until then they do nothing.
void setKeyMarks(std::function<void()> arrived, std::function<void()> handled);
class KeyHandling {
public:
    KeyHandling();
    ~KeyHandling();
    KeyHandling(const KeyHandling&) = delete;
    KeyHandling& operator=(const KeyHandling&) = delete;
};

// Adds the time from its making to its end to a step's total.
class Span {
public:
    explicit Span(const QString& step);
    ~Span();
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;

private:
    QString m_step;
    double m_start = -1; // none while the probe is off
};

} // namespace ProbeTotals

} // namespace corbelia
