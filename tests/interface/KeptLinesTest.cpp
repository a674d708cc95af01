#include "interface/Fonts.h"
#include "interface/KeptLines.h"
#include "support/TestSupport.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace corbelia;

namespace {

struct LineCase {
    const char* what;
    QString text;
    QRectF box;
    int flags;
    double scale; // device pixels a point
    double zoom;  // the painter's own scale
    double size;
    int weight;
    bool kept = true; // false: handed to drawText
};

QList<LineCase> lineCases()
{
    const int centred = Qt::AlignHCenter | Qt::AlignVCenter;
    return {
        {"centred title", QStringLiteral("Card number 1234"), QRectF(20.3, 7.65, 200, 15.6), centred, 2, 1, 12, 500},
        {"centred, a space after", QStringLiteral("Trailing space "), QRectF(30.4, 100.1, 120, 16), centred, 2, 1, 12,
         500},
        {"left, fractional box", QStringLiteral("Loading example.com…"), QRectF(11.7, 30.2, 180, 20),
         Qt::AlignLeft | Qt::AlignVCenter, 2, 1, 13, 400},
        {"wider than its box: clipped", QStringLiteral("A title far too long for the little box it is given"),
         QRectF(5.5, 40.25, 90, 14), centred, 2, 1, 12, 500},
        {"accents and a fallback face", QStringLiteral("Ærøskøbing – Ωμέγα 中文"), QRectF(3.1, 60.6, 230, 18), centred,
         1.5, 1, 13, 600},
        {"top, under a zoom", QStringLiteral("Top"), QRectF(2.6, 1.3, 60, 30), Qt::AlignLeft | Qt::AlignTop, 2, 1.37,
         11, 400},
        {"bottom", QStringLiteral("Bottom line"), QRectF(70.2, 1.3, 80, 30), Qt::AlignHCenter | Qt::AlignBottom, 3,
         0.75, 12, 500},
        // Handed to drawText: more than one line, right-to-left text, and a flag
        // it lays out by.
        {"two lines", QStringLiteral("First\nSecond"), QRectF(10, 80, 100, 40), centred, 2, 1, 12, 500, false},
        {"right to left", QStringLiteral("שלום עולם"), QRectF(10, 100, 100, 20), centred, 2, 1, 12, 500, false},
        {"wrapped", QStringLiteral("words that wrap in a box"), QRectF(120, 80, 60, 40), centred | Qt::TextWordWrap, 2,
         1, 12, 500, false},
    };
}

QImage canvas(double scale)
{
    QImage image(QSize(250, 130) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(242, 242, 247));
    return image;
}

void paintLine(QImage& image, const LineCase& c, bool kept)
{
    QPainter p(&image);
    p.scale(c.zoom, c.zoom);
    p.setFont(interFont(c.size, c.weight)); // the drawing thread's own font
    p.setPen(QColor(110, 110, 115));
    if (kept)
        drawKeptLine(p, c.box, c.flags, c.text);
    else
        p.drawText(c.box, c.flags, c.text);
}

} // namespace

// A kept line gives the pixels of drawText, at fractional places, scales
// and zooms, clipped where drawText clips, and the second time from the
// line laid out the first; texts it does not lay out are drawText's own.
TEST(KeptLines, DrawTheSamePixelsAsDrawText)
{
    const QList<LineCase> cases = lineCases();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const LineCase& c = cases[i];
        SCOPED_TRACE(c.what);
        QImage expected = canvas(c.scale), drawn = canvas(c.scale);
        paintLine(expected, c, false);
        const int before = keptLineLayouts();
        paintLine(drawn, c, true);
        EXPECT_EQ(keptLineLayouts(), before + (c.kept ? 1 : 0));
        EXPECT_NE(expected, canvas(c.scale));
        EXPECT_EQ(drawn, expected);
        const int layouts = keptLineLayouts();
        QImage again = canvas(c.scale);
        paintLine(again, c, true);
        EXPECT_EQ(again, expected);
        EXPECT_EQ(keptLineLayouts(), layouts); // nothing laid out the second time
        drawn.save(test::shotPath(QStringLiteral("kept-line-%1").arg(i)));
    }
}

// Threads drawing the same lines at once, each from lines of its own, give
// the main thread's pixels; the cut text is the font metrics' own.
TEST(KeptLines, ThreadsDrawWhatTheMainThreadDraws)
{
    const QList<LineCase> cases = lineCases();
    std::vector<QImage> expected;
    for (const LineCase& c : cases) {
        expected.push_back(canvas(c.scale));
        paintLine(expected.back(), c, false);
    }
    const QFont font = interFont(12, 500);
    const QString title = QStringLiteral("A long title for a website card, cut at its tail");
    const QString cut = QFontMetricsF(font).elidedText(title, Qt::ElideRight, 120);
    std::vector<std::vector<QImage>> drawn(6);
    std::vector<QString> cuts(drawn.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < drawn.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (const LineCase& c : cases) {
                    QImage image = canvas(c.scale);
                    paintLine(image, c, true);
                    if (round == 2) drawn[t].push_back(image);
                }
            cuts[t] = keptElidedText(interFont(12, 500), title, 120);
        });
    for (std::thread& t : threads) t.join();
    for (size_t t = 0; t < drawn.size(); ++t) {
        ASSERT_EQ(drawn[t].size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(drawn[t][i], expected[i]) << cases[int(i)].what;
        EXPECT_EQ(cuts[t], cut);
    }
    EXPECT_NE(cut, title);
    EXPECT_EQ(keptElidedText(font, QStringLiteral("Short"), 120), QStringLiteral("Short"));
}
