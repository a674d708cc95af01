#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSizeF>
#include <QString>

#include <list>
#include <optional>
#include <vector>

namespace corbelia {

// The process-wide cache of slide pictures, shared by every slide column:
// keyed by file stamp, slide and pixel width, bounded by its bytes (the
// least recently used go first), with the widths stored per slide so that
// the nearest one can be found. Any thread.
class SlideImages {
public:
    static constexpr qint64 costLimit = 201'326'592;

    static SlideImages& shared();
    explicit SlideImages(qint64 limit = costLimit) : m_limit(limit) {}

    std::optional<QImage> image(const QString& stamp, int slide, int pixels);
    // The cached picture of the slide whose width is nearest; the earlier
    // stored wins a tie.
    std::optional<QImage> nearest(const QString& stamp, int slide, int pixels);
    // The widest cached picture of the slide.
    std::optional<QImage> largest(const QString& stamp, int slide) { return nearest(stamp, slide, 1 << 30); }
    bool hasAny(const QString& stamp, int slide);
    void store(const QImage& image, const QString& stamp, int slide, int pixels);
    qint64 cost() const;

private:
    static QString key(const QString& stamp, int slide, int pixels);
    void evict();

    const qint64 m_limit;
    mutable QMutex m_lock;
    struct Entry {
        QImage image;
        qint64 cost;
        std::list<QString>::iterator order;
    };
    QHash<QString, Entry> m_entries;
    std::list<QString> m_order; // least recently used first
    QHash<QString, std::vector<int>> m_widths;
    qint64 m_cost = 0;
};

// The numbers of the slide column's layout, in points: slide size from the
// view and the deck's aspect ratio, tile bands, rendering widths.
namespace SlideLayout {
constexpr double gap = 17.6;
// The slide size in a view of W x H under a header of `top`, for slides of
// height / width = ratio.
QSizeF slideSize(double width, double height, double top, double ratio);
double columnHeight(int count, double slideHeight, double top);
int pixelWidth(double backingScale, double slideWidth, double magnification);
bool goodEnough(int have, int wanted);
// Slides under a vertical span (first, last), held in 0...count - 1.
std::pair<int, int> visible(double minY, double maxY, double top, double pitch, int count);
// The slide under the middle, counted from 1.
int current(double midY, double top, double pitch, int count);
} // namespace SlideLayout

} // namespace corbelia
