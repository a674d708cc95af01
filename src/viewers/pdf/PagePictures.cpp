#include "viewers/pdf/PagePictures.h"

#include "viewers/pdf/BandJPEG.h"
#include "viewers/pdf/RowBands.h"
#include "viewers/pdf/SavedMarks.h"

#include "library/ReaderTrials.h"
#include "media/PDFRender.h"
#include "platform/DecimalText.h"
#include "platform/MemoryPressure.h"
#include "platform/SerialQueue.h"

#include <poppler-qt6.h>

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <cmath>

namespace corbelia {

namespace {

double now()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

bool PagePictures::pdfViewShown()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        const QList<QWidget*> views = window->findChildren<QWidget*>();
        for (QWidget* view : views)
            if (view->inherits("corbelia::PDFPagesView") && view->isVisible()) return true;
        if (window->inherits("corbelia::PDFPagesView")) return true;
    }
    return false;
}

namespace {

// Copies a row's greens and tells whether a pixel has colour: one pass over
// bytes, without a branch, which the compiler widens to sixteen channels at
// a time while the channels' distances gather. The larger less the smaller
// is a distance no byte overflows. The width and ends are plain values
// here: read through references to a caller's, where the stores might
// land, they would keep the loop from being widened.
bool greyRow(const uchar* row, uchar* out, int width)
{
    // A pixel's channels in memory, as a 32-bit 0xffRRGGBB lies.
    constexpr int blue = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 0 : 3, green = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 1 : 2,
                  red = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 2 : 1;
    uchar coloured = 0;
    for (int x = 0; x < width; ++x) {
        const uchar r = row[4 * x + red], g = row[4 * x + green], b = row[4 * x + blue];
        coloured |= uchar(uchar(std::max(r, g) - std::min(r, g)) > 3) | uchar(uchar(std::max(g, b) - std::min(g, b)) > 3);
        out[x] = g;
    }
    return coloured != 0;
}

} // namespace

PagePictures& PagePictures::shared()
{
    // The pictures are left to the process, so that a late caller stays
    // safe; their worker is not. It stops with the application object:
    // a render or JPEG still running while the process ends would use
    // image plugins and poppler state that are being torn down.
    static PagePictures* pictures = [] {
        auto* made = new PagePictures;
        qAddPostRoutine([] {
            // A page drawing past its budget would hold the quit up.
            PDFRender::stopAll();
            shared().m_queue->stop();
        });
        return made;
    }();
    return *pictures;
}

PagePictures::PagePictures()
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral("corbelia.page-pictures")))
{
    m_cache.setMaxCost(costLimit);
    pdfOnScreen = pdfViewShown;
    // The watch's thread only hands the word over: the cache is the main
    // thread's. The pictures live as long as the process, as the watch does.
    MemoryPressure::observe([this](MemoryPressure::Level) {
        QMetaObject::invokeMethod(
            this, [this] { purge(); }, Qt::QueuedConnection);
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationHidden) purge();
        });
    }
}

PagePictures::~PagePictures() = default;

QString PagePictures::versionText(double version)
{
    return decimalText(version);
}

QString PagePictures::key(const QString& path, double version, int page)
{
    return path + QLatin1Char('@') + versionText(version) + QLatin1Char('#') + QString::number(page);
}

int PagePictures::targetWidth(int width, bool full)
{
    const int asked = full ? width : width * 3 / 4;
    return std::clamp(asked, 200, 1600);
}

void PagePictures::touch()
{
    m_lastUse = now();
    if (m_holding && !m_check) scheduleCheck();
}

void PagePictures::scheduleCheck()
{
    m_check = new QTimer(this);
    m_check->setSingleShot(true);
    connect(m_check, &QTimer::timeout, this, &PagePictures::checkIdle);
    m_check->start(5000);
}

void PagePictures::checkIdle()
{
    if (m_check) {
        m_check->deleteLater();
        m_check = nullptr;
    }
    if (!m_holding) return;
    if (!pdfOnScreen || !pdfOnScreen())
        purge();
    else if (now() - m_lastUse >= 120)
        purge();
    else
        scheduleCheck();
}

void PagePictures::purge()
{
    if (m_check) {
        m_check->stop();
        m_check->deleteLater();
        m_check = nullptr;
    }
    if (!m_holding) return;
    m_holding = false;
    m_cache.clear();
    m_queue->async([this] {
        m_heldDocument.reset();
        m_heldPath.reset();
        m_heldUses = 0;
    });
}

void PagePictures::cover(const QString& path, double version, int page, std::function<void(const QImage&)> done)
{
    touch();
    const Picture* picture = m_cache.object(key(path, version, page));
    if (!picture) {
        done(QImage());
        return;
    }
    const QByteArray data = picture->data;
    QPointer<PagePictures> self(this);
    QThreadPool::globalInstance()->start([self, data, done = std::move(done)]() mutable {
        QBuffer buffer;
        buffer.setData(data);
        QImageReader reader(&buffer, "jpeg");
        QImage image = reader.read();
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(), [image = std::move(image), done = std::move(done)] { done(image); }, Qt::QueuedConnection);
    });
}

bool PagePictures::has(const QString& path, double version, int page) const
{
    return m_cache.contains(key(path, version, page));
}

void PagePictures::make(const QString& path, double version, int page, int width, bool full, std::function<void()> done)
{
    touch();
    const int target = targetWidth(width, full);
    const QString k = key(path, version, page);
    if (const Picture* cached = m_cache.object(k); cached && cached->width >= target * 4 / 5) {
        if (done) done();
        return;
    }
    if (m_making.contains(k)) {
        if (done) done();
        return;
    }
    m_making.insert(k);
    QPointer<PagePictures> self(this);
    m_queue->async([this, self, path, page, target, k, done = std::move(done)]() mutable {
        const QByteArray data = renderJob(path, page, target);
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [this, k, data, target, done = std::move(done)] {
                m_making.remove(k);
                if (!data.isEmpty()) storePicture(k, data, target);
                if (done) done();
            },
            Qt::QueuedConnection);
    });
}

void PagePictures::storePicture(const QString& k, const QByteArray& data, int width)
{
    m_cache.insert(k, new Picture{data, width}, static_cast<qsizetype>(data.size()));
    m_holding = true;
    touch();
}

void PagePictures::ready(const QString& path, double version, int page, int width, double within,
                         std::function<void()> done)
{
    auto once = std::make_shared<bool>(false);
    auto shared = std::make_shared<std::function<void()>>(std::move(done));
    auto resume = [once, shared] {
        if (*once) return;
        *once = true;
        if (*shared) (*shared)();
    };
    make(path, version, page, width, true, resume);
    if (!*once) QTimer::singleShot(static_cast<int>(within * 1000), this, resume);
}

void PagePictures::forget(const QString& path)
{
    m_queue->async([this, path] {
        if (m_heldPath == path) {
            m_heldDocument.reset();
            m_heldPath.reset();
            m_heldUses = 0;
        }
    });
}

QByteArray PagePictures::renderJob(const QString& path, int page, int width)
{
    // For the viewer the person opened: read even when the file ended the
    // process before, and marked, so that should it do so again the
    // background readers leave it alone.
    const ReaderTrials::Trial trial = ReaderTrials::mark(path);
    if (!(m_heldPath == path && m_heldUses <= 3)) {
        m_heldDocument.reset();
        m_heldPath.reset();
        m_heldUses = 0;
    }
    if (!m_heldDocument && !m_heldPath) {
        m_heldDocument = Poppler::Document::load(path);
        m_heldUses = 0;
        if (m_heldDocument && !m_heldDocument->isLocked())
            m_heldPath = path;
        else
            m_heldDocument.reset();
    }
    if (!m_heldDocument) return {};
    ++m_heldUses;
    const QImage picture = render(*m_heldDocument, page, width);
    if (picture.isNull()) return {};
    if (const std::optional<QImage> grey = greyCopy(picture)) return jpeg(*grey);
    return jpeg(picture);
}

QImage PagePictures::render(Poppler::Document& document, int index, int width, bool stampsApart,
                            const std::atomic<bool>* cancelled)
{
    if (index < 0 || index >= document.numPages()) return {};
    const std::unique_ptr<Poppler::Page> page = document.page(index);
    if (!page) return {};
    // The size in points of the page as shown: poppler swaps the crop box's
    // sides for a quarter turn.
    const QSizeF size = page->pageSizeF();
    const double w = size.width(), h = size.height();
    if (!(w > 0) || !(h > 0)) return {};
    const qint64 height = std::llround(h * width / w);
    if (height < 1 || width * height > pixelLimit) return {};
    document.setRenderHint(Poppler::Document::Antialiasing, true);
    document.setRenderHint(Poppler::Document::TextAntialiasing, true);
    document.setPaperColor(Qt::white);
    if (stampsApart) SavedMarks::hide(*page);
    const double xres = 72.0 * width / w, yres = 72.0 * static_cast<double>(height) / h;
    QImage image = PDFRender::draw(*page, xres, yres, 0, 0, width, static_cast<int>(height), PDFRender::budget, cancelled);
    if (image.isNull()) return {};
    if (image.width() != width || image.height() != height)
        image = image.scaled(width, static_cast<int>(height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_RGB32);
}

std::optional<QImage> PagePictures::greyCopy(const QImage& source)
{
    const QImage image = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    QImage grey(w, h, QImage::Format_Grayscale8);
    if (grey.isNull()) return std::nullopt;
    uchar* const bits = grey.bits();
    const qsizetype stride = grey.bytesPerLine();
    // Bands of rows are copied at once, and a row with colour ends them all.
    const int bands = RowBands::count(h, 256);
    const int rows = (h + bands - 1) / bands;
    std::atomic<bool> colour{false};
    RowBands::run(bands, [&](int band) {
        const int end = std::min(h, (band + 1) * rows);
        for (int y = band * rows; y < end && !colour.load(std::memory_order_relaxed); ++y)
            if (greyRow(image.constScanLine(y), bits + y * stride, w)) colour.store(true, std::memory_order_relaxed);
    });
    if (colour.load()) return std::nullopt;
    return grey;
}

QByteArray PagePictures::jpeg(const QImage& image)
{
    return BandJPEG::encode(image, 72);
}

std::pair<std::optional<QString>, int> PagePictures::held()
{
    std::pair<std::optional<QString>, int> result;
    m_queue->sync([&] { result = {m_heldPath, m_heldUses}; });
    return result;
}

} // namespace corbelia
