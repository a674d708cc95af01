/*
 * Turns a scroll position into a fractional index among ascending heading tops, using a line a
 * third of the way down the view, and signals noticeable changes of a stored value.
 */
#include "pages/document/OutlineProgress.h"

#include <algorithm>
#include <cmath>

namespace corbelia {

std::optional<double> readingLine(const std::vector<double>& tops, double offset, double container, double content)
{
    if (tops.empty()) return std::nullopt;
    const double last = tops.back();
    const double third = container / 3;
    const double line = offset + third;
    const double most = content - container;
    if (most > 1 && most - offset <= 1) return std::max(line, last);
    const double room = most >= 0 ? most : 0;
    if (room + third >= last) return line;
    std::optional<double> reachable;
    for (double top : tops)
        if (top <= room + third) reachable = top;
    const double start = reachable && *reachable - third >= 0 ? std::min(*reachable - third, room) : 0;
    const double f = room - start <= 1 ? 1 : std::clamp((offset - start) / (room - start), 0.0, 1.0);
    // Stretches the line so that headings too low to scroll up to it are still reached. With tops
    // {0, 1900}, container 900 and content 2000, offset 550 gives 850 + 500 * 0.5 = 1100.
    return line + (last - (room + third)) * f;
}

double outlineProgress(const std::vector<double>& tops, double offset, double container, double content)
{
    const std::optional<double> line = readingLine(tops, offset, container, content);
    if (!line) return -1;
    const double y = *line + 1;
    int j = -1;
    for (int i = int(tops.size()) - 1; i >= 0; --i)
        if (tops[size_t(i)] <= y) {
            j = i;
            break;
        }
    if (j == int(tops.size()) - 1) return j;
    const double next = tops[size_t(j + 1)];
    // With tops 0 and 100, w is 50, so y = 75 gives 0.5.
    const double w = j < 0 ? 132 : std::min(std::max((next - tops[size_t(j)]) / 2, 1.0), 132.0);
    return j + std::clamp((y + w - next) / w, 0.0, 1.0);
}

void OutlineProgress::update(double value)
{
    // Measured from the last accepted value, so small steps add up until they signal.
    if (std::abs(value - m_value) <= 0.002) return;
    m_value = value;
    Q_EMIT changed();
}

} // namespace corbelia
