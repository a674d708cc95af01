#include "canvas/cards/BandSplit.h"

#include <algorithm>

namespace corbelia {

namespace {

// The fewest rows a band is given: a band costs its cards' fixed work
// however few rows it has.
constexpr int leastRows = 16;

// How much of a frame's times the learnt work takes in: the rest is the
// frames before, so that one frame slowed by the machine moves little.
constexpr double taken = 0.5;

// The cuts move only where the slowest band would be at least this much
// shorter.
constexpr double worthMoving = 0.97;

} // namespace

void BandSplit::fit(int height, int count)
{
    height = std::max(height, 0);
    count = std::clamp(count, 1, std::max(1, height / leastRows));
    if (m_edges.size() == count + 1 && m_edges.back() == height) return;
    m_edges.resize(count + 1);
    for (int k = 0; k <= count; ++k) m_edges[k] = int(qint64(height) * k / count);
    m_work.clear();
}

QRect BandSplit::rows(int k, int width) const
{
    return QRect(0, m_edges[k], width, m_edges[k + 1] - m_edges[k]);
}

void BandSplit::cut(const QList<int>& edges)
{
    const int height = m_edges.back();
    QList<int> now{0};
    for (const int edge : edges)
        if (edge > now.back() && edge < height) now.append(edge);
    now.append(height);
    if (now != m_edges) m_work.clear();
    m_edges = std::move(now);
}

void BandSplit::keepOut(QList<std::pair<int, int>> spans)
{
    if (spans.isEmpty() || count() < 2) return;
    std::sort(spans.begin(), spans.end());
    QList<std::pair<int, int>> joined;
    for (const std::pair<int, int>& span : std::as_const(spans)) {
        if (span.first >= span.second) continue;
        if (!joined.isEmpty() && span.first <= joined.back().second)
            joined.back().second = std::max(joined.back().second, span.second);
        else
            joined.append(span);
    }
    const int height = m_edges.back();
    for (qsizetype k = 1; k + 1 < m_edges.size(); ++k) {
        int& edge = m_edges[k];
        for (const auto& [top, end] : std::as_const(joined))
            if (top < edge && edge < end) {
                edge = edge - top <= end - edge ? top : end;
                break;
            }
        edge = std::clamp(edge, m_edges[k - 1], height);
    }
}

double BandSplit::slowest(const QList<int>& edges) const
{
    double most = 0;
    for (qsizetype k = 0; k + 1 < edges.size(); ++k) {
        double sum = 0;
        for (int y = edges[k]; y < edges[k + 1]; ++y) sum += m_work[size_t(y)];
        most = std::max(most, sum);
    }
    return most;
}

void BandSplit::took(const std::vector<double>& times)
{
    const int count = this->count(), height = m_edges.back();
    if (int(times.size()) != count || height <= 0) return;
    for (const double t : times)
        if (!(t >= 0)) return; // a time not measured teaches nothing
    const bool first = m_work.size() != size_t(height);
    if (first) m_work.assign(size_t(height), 0);
    double total = 0;
    for (int k = 0; k < count; ++k) {
        const int top = m_edges[k], bottom = m_edges[k + 1];
        const double each = times[size_t(k)] / std::max(1, bottom - top);
        for (int y = top; y < bottom; ++y) {
            double& work = m_work[size_t(y)];
            work = first ? each : work + taken * (each - work);
            total += work;
        }
    }
    if (total <= 0) return;
    // Equal shares of the learnt work, each band keeping its fewest rows.
    QList<int> edges(count + 1);
    edges[0] = 0;
    edges[count] = height;
    double sum = 0;
    int y = 0;
    for (int k = 1; k < count; ++k) {
        const double share = total * k / count;
        while (y < height && sum + m_work[size_t(y)] <= share) sum += m_work[size_t(y++)];
        edges[k] = std::clamp(y, edges[k - 1] + leastRows, height - (count - k) * leastRows);
    }
    if (slowest(edges) < worthMoving * slowest(m_edges)) m_edges = std::move(edges);
}

} // namespace corbelia
