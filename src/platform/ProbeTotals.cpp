/*
 * Passes step times and key marks to callbacks held in function-local statics. These start out
 * empty, so calls do nothing until setSink or setKeyMarks fills them. The two are independent:
 * isOn looks at the sink alone.
 */
#include "platform/ProbeTotals.h"

#include <chrono>

namespace corbelia::ProbeTotals {

namespace {

std::function<void(const QString&, double)>& sink()
{
    static std::function<void(const QString&, double)> to;
    return to;
}

double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct KeyMarks {
    std::function<void()> arrived, handled;
};

KeyMarks& keyMarks()
{
    static KeyMarks marks;
    return marks;
}

} // namespace

void setKeyMarks(std::function<void()> arrived, std::function<void()> handled)
{
    keyMarks() = {std::move(arrived), std::move(handled)};
}

KeyHandling::KeyHandling()
{
    if (keyMarks().arrived) keyMarks().arrived();
}

KeyHandling::~KeyHandling()
{
    if (keyMarks().handled) keyMarks().handled();
}

void setSink(std::function<void(const QString&, double)> to)
{
    sink() = std::move(to);
}

bool isOn()
{
    return bool(sink());
}

void add(const QString& step, double spent)
{
    if (sink()) sink()(step, spent);
}

Span::Span(const QString& step)
{
    if (!isOn()) return;
    m_step = step;
    m_start = seconds();
}

Span::~Span()
{
    // A span begun while the probe was off still has m_start at -1 and adds nothing, even if a
    // sink was set meanwhile.
    if (m_start >= 0) add(m_step, seconds() - m_start);
}

} // namespace corbelia::ProbeTotals
