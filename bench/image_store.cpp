// Thumbnails of 500 photographs (3000 x 2000 JPEG) made by the picture store,
// cold, beside vipsthumbnail on the same files in the same run; and warm
// card pictures answered from the store's memory cache.

#include "PeerRatio.h"
#include "media/ImageStore.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

using namespace corbelia;

namespace {

// Also the divisor of per_photo_ms and the count the cold run waits for, so all of them change
// together.
constexpr int photoCount = 500;

// The temporary folder owns the files that paths refers to: the paths are good only while this
// object lives, and its destruction deletes the photographs.
struct Photos {
    QTemporaryDir dir;
    QStringList paths;

    Photos()
    {
        // A photograph-like picture: gradients and shapes, so JPEG has detail to code.
        QImage picture(3000, 2000, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 3000, 2000);
        sky.setColorAt(0, QColor(40, 90, 160));
        sky.setColorAt(1, QColor(230, 180, 120));
        painter.fillRect(picture.rect(), sky);
        // The remainders scatter the ellipses without a random generator, so every run draws the
        // same picture. For i = 10 the hue is 370 % 360 = 10, the saturation 130, the value 190,
        // the centre (130, 210) and the radii 30 and 25. Saturation stays at or below 219 and
        // value at or below 239, inside the 255 that fromHsv accepts.
        for (int i = 0; i < 300; ++i) {
            painter.setBrush(QColor::fromHsv((i * 37) % 360, 120 + i % 100, 120 + (i * 7) % 120));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPointF((i * 613) % 3000, (i * 421) % 2000), 20 + i % 90, 15 + i % 70);
        }
        // Painting has to be finished before the loop below changes pixels of the image and saves
        // it.
        painter.end();
        for (int i = 0; i < photoCount; ++i) {
            // Padded to three digits, as in photo-007.jpg, so names sort in number order up to
            // 999.
            const QString path = dir.filePath(QStringLiteral("photo-%1.jpg").arg(i, 3, 10, QChar(u'0')));
            // Each file differs a little, so no layer caches one decode for another.
            picture.setPixel(i % 3000, i % 2000, qRgb(i % 256, 0, 0));
            picture.save(path, "JPEG", 90);
            paths.append(path);
        }
    }
};

// Ended with the program, so that its folder of photographs goes too.
Photos& photos()
{
    // Built by whichever benchmark asks first, ahead of its timed loop, so drawing and encoding
    // the files is not measured.
    static Photos made;
    return made;
}

// Every iteration writes into a new empty folder, so no thumbnail from an earlier round is waiting
// at the destination.
void BM_StoreThumbnailsCold(benchmark::State& state)
{
    Photos& set = photos();
    ImageStore& store = ImageStore::shared();
    for (auto _ : state) {
        QTemporaryDir out;
        int done = 0;
        for (const QString& path : set.paths)
            store.requestThumbnail(path, out.filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".jpg")),
                                   std::nullopt, [&](bool) { ++done; });
        // The callbacks hold a reference to done, a local of this iteration, so the loop may not
        // move on until all 500 have run. Waiting for the work is not enough by itself: events are
        // then processed until the count is full.
        store.waitForWork();
        while (done < photoCount) QCoreApplication::processEvents();
    }
    // The rate counts 500 photographs per iteration and is then inverted into time per photograph:
    // 10 seconds over 2 iterations give 10 / (500 * 2) = 0.01 s, or 10 ms.
    state.counters["per_photo_ms"] = benchmark::Counter(
        photoCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StoreThumbnailsCold)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_VipsThumbnailCold(benchmark::State& state)
{
    Photos& set = photos();
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vips.isEmpty()) {
        state.SkipWithError("vipsthumbnail is not installed (libvips-tools)");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir out;
        // vipsthumbnail replaces %s with the base name of each input, so the outputs carry the
        // same names as the store's.
        QStringList arguments{QStringLiteral("--size"), QStringLiteral("1024x1320"), QStringLiteral("-o"),
                              out.path() + QStringLiteral("/%s.jpg[Q=85]")};
        // All the paths go to a single process, so its start-up cost is spread over the 500 files.
        arguments += set.paths;
        QProcess peer;
        peer.start(vips, arguments);
        // -1 waits without a time limit; the default of 30 seconds could end the measurement
        // before the peer is done.
        peer.waitForFinished(-1);
    }
    state.counters["per_photo_ms"] = benchmark::Counter(
        photoCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VipsThumbnailCold)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Card pictures of thumbnails already in memory: what a canvas asks while it scrolls.
void BM_StoreHitsWarm(benchmark::State& state)
{
    Photos& set = photos();
    ImageStore& store = ImageStore::shared();
    QList<ImageStore::Request> requests;
    // Warms the cache with 50 requests, each answered before the next is made. The timed loop then
    // repeats exactly these requests, with the same box and density.
    for (int i = 0; i < 50; ++i) {
        ImageStore::Request request;
        request.url = set.paths[i];
        request.box = QSizeF(164, 134);
        request.density = ImageStore::sizeBucket(2);
        requests.append(request);
        int answered = 0;
        store.requestImage(request, QUuid::createUuid(), [&](const std::optional<QImage>&) { ++answered; });
        while (answered == 0) QCoreApplication::processEvents();
    }
    const QUuid token = QUuid::createUuid();
    qsizetype i = 0;
    // The requests are taken in rotation, so one comes round again only after the other 49.
    for (auto _ : state) {
        bool hit = false;
        store.requestImage(requests[i++ % requests.size()], token, [&](const std::optional<QImage>& image) {
            hit = image.has_value();
        });
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_StoreHitsWarm)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Neither benchmark is given a Name(), so they are registered under their function names, and
    // the strings here must follow if a function is renamed.
    return bench::runBesidePeer(argc, argv, "image_store thumbnails of 500 photos", "BM_StoreThumbnailsCold",
                                "vipsthumbnail", "BM_VipsThumbnailCold", "thumbnails of 500 photos", "-");
}
