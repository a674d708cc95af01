#include "canvas/CardPaint.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <gtest/gtest.h>
#include <thread>

namespace corbelia {
namespace {

// What a thread's painter holds after setting no pen and no brush and
// saving and restoring: its data is neither Qt's one null pen and brush nor
// another thread's, so that no two threads count the same data.
struct Held {
    const void* pen;
    const void* brush;
    bool none;
};

Held held()
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setPen(noPen());
    p.setBrush(noBrush());
    p.save();
    p.restore();
    QPen pen = p.pen();
    QBrush brush = p.brush();
    return {pen.data_ptr(), brush.data_ptr().get(), pen.style() == Qt::NoPen && brush.style() == Qt::NoBrush};
}

TEST(CopyPath, NoPenAndNoBrushAreEachThreadsOwn)
{
    const Held here = held();
    EXPECT_TRUE(here.none);
    QPen sharedPen(Qt::NoPen);
    QBrush sharedBrush(Qt::NoBrush);
    EXPECT_NE(here.pen, sharedPen.data_ptr());
    EXPECT_NE(here.brush, sharedBrush.data_ptr().get());
    EXPECT_EQ(here.pen, held().pen) << "one thread keeps one pen";
    Held there{};
    std::thread([&] { there = held(); }).join();
    EXPECT_TRUE(there.none);
    EXPECT_NE(here.pen, there.pen);
    EXPECT_NE(here.brush, there.brush);
}

} // namespace
} // namespace corbelia
