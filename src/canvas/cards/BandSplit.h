#pragma once

#include <QList>
#include <QRect>
#include <utility>
#include <vector>

namespace corbelia {

// Where a picture drawn whole in bands of rows is cut into its bands, so
// that each band takes about as long to draw as the others: the frame
// lasts as long as its slowest band, and rows of the same height hold very
// different work (a row of cards against a row of gaps). The work of each
// row is learnt from the times the bands of the frames before took, each
// band's time spread evenly over its rows; the cuts move to give each band
// an equal share, only where that shortens the slowest band by enough to
// be worth it, so that a frame's noise does not move them back and forth.
// Pixels never depend on where the cuts fall: each band is the same
// drawing under its own clip. Any thread for the reads; one at a time.
class BandSplit {
public:
    // Bands for a picture `height` rows high, `count` of them (fewer where
    // the picture is too low for each to have a few rows): equal heights
    // until times tell otherwise. A new height or count starts again.
    void fit(int height, int count);
    int count() const { return int(m_edges.size()) - 1; }
    // Band `k`'s rows of a picture `width` pixels wide.
    QRect rows(int k, int width) const;
    // The first row of each band, then the height: the cuts.
    const QList<int>& edges() const { return m_edges; }
    // Cuts the picture at `edges` (rows, increasing, inside the height):
    // one band more than cuts. Until fit() is called again with another
    // height or count, or took() moves them.
    void cut(const QList<int>& edges);
    // Moves each cut inside one of `spans` (rows from the first to before
    // the second) to the nearer end of the spans it is in, leaving a band
    // empty where two cuts meet. What is drawn turned differs by a level in
    // the rows near where a clip cuts it: no band's clip may cut it.
    void keepOut(QList<std::pair<int, int>> spans);
    // The time each band took to draw (any unit, one per band, in band
    // order): learns the rows' work and moves the cuts where that pays.
    void took(const std::vector<double>& times);

private:
    // The band's share of the learnt work under `edges`, at most.
    double slowest(const QList<int>& edges) const;

    QList<int> m_edges{0, 0};
    std::vector<double> m_work; // per row, learnt; empty until a frame's times
};

} // namespace corbelia
