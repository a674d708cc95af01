// What the picture store knows of files (facts and pixel sizes), and how it
// turns a file, a larger original or a PDF page into the picture of a request.

#include "media/ImageStore.h"

#include "library/CloudFiles.h"
#include "media/PDFRender.h"
#include "media/SvgFonts.h"
#include "platform/MainThread.h"
#include "platform/PictureRead.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QThreadPool>
#include <cmath>
#include <memory>
#include <poppler-qt6.h>
#include <sys/stat.h>

namespace corbelia {

namespace {

constexpr double sharperNeed = 1.15;   // above this, a larger original is worth cutting from
constexpr double widerOriginal = 1.05; // an original must be this much wider than the picture
constexpr double wholeArea = 0.85;     // a crop this large keeps the whole decoded picture
// Counted as output width times height in cutPDF(): a cut of 8000 by 5000 is 40,000,000 pixels,
// one too many, and is refused.
constexpr qint64 mostPagePixels = 39'999'999;
constexpr qint64 mostRewrittenSVG = 64 * 1024 * 1024;

// The size as shown: the orientations turned by a quarter swap the sides.
QSize oriented(const QImageReader& reader, QSize size)
{
    // Qt's quarter turns, mirrored or not and 270 degrees included, carry the Rotate90 bit, so one
    // test covers them: 4000 x 3000 becomes 3000 x 4000. A half turn lacks the bit and keeps its
    // sides.
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
}

} // namespace

bool ImageStore::isSVG(const QString& url)
{
    // The dot is tested apart because section() gives back the whole name when there is none: a
    // file called just "svg" would otherwise pass. "logo.SVG" counts.
    return url.section(u'/', -1).section(u'.', -1).toLower() == u"svg" && url.section(u'/', -1).contains(u'.');
}

ImageStore::Facts ImageStore::statFacts(const QString& path)
{
    struct stat status {};
    // stat() follows symbolic links, so the facts are those of the target. Failure gives default
    // facts, which exists() tells from a real file by the sign of the size.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return {};
    Facts facts;
    facts.size = static_cast<qint64>(status.st_size);
    facts.modified = static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    facts.cloud = isDataless(path);
    return facts;
}

namespace {

// The innermost guard alive on this thread. Work handed to another thread does not see it and may
// read the disk.
thread_local ImageStore::KnownOnly* knownOnly = nullptr;

} // namespace

// Guards nest as a stack through m_outer, so they must be destroyed in reverse order on the thread
// that made them, as local variables are.
ImageStore::KnownOnly::KnownOnly()
    : m_outer(knownOnly)
{
    knownOnly = this;
}

ImageStore::KnownOnly::~KnownOnly()
{
    knownOnly = m_outer;
    // An unknown path met in an inner scope also leaves the outer scope's answer incomplete, so
    // the mark is passed outwards.
    if (m_outer && m_unknown) m_outer->m_unknown = true;
}

// Looks under the lock, reads the disk without it, then locks again to store, so a slow disk does
// not hold up other threads. A missing file is remembered too, until forget() or a recheck.
ImageStore::Facts ImageStore::facts(const QString& url)
{
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_facts.constFind(url);
        if (found != m_facts.constEnd()) return *found;
    }
    // Under a guard the disk is left alone. The empty answer is not stored, so a later call
    // without a guard still reads the file.
    if (knownOnly) {
        knownOnly->m_unknown = true;
        return {};
    }
    const Facts read = statFacts(url);
    std::lock_guard lock(m_mutex);
    // A read of the same path on another thread meanwhile came first: one
    // answer stands, so answers kept under factsRevision() hold.
    const auto first = m_facts.constFind(url);
    if (first != m_facts.constEnd()) return *first;
    // A first reading replaces no earlier answer, so the revision stays as it is; replacing or
    // removing facts raises it.
    m_facts.insert(url, read);
    return read;
}

// With recheck, a remembered absence is dropped and the disk asked once more, which finds a file
// that has appeared since. A remembered presence is believed without asking.
bool ImageStore::exists(const QString& url, bool recheck)
{
    if (facts(url).size >= 0) return true;
    if (!recheck || knownOnly) return false;
    forget(url);
    return facts(url).size >= 0;
}

void ImageStore::forget(const QString& url)
{
    std::lock_guard lock(m_mutex);
    m_sizes.remove(url);
    if (m_facts.remove(url)) m_factsRevision.fetch_add(1, std::memory_order_release);
}

// Callers asking about the same path while a check is pending share its one reading. Each is
// answered through onMain(), not on the worker.
void ImageStore::recheckSoon(const QString& url, std::function<void(bool)> done)
{
    {
        std::lock_guard lock(m_mutex);
        auto found = m_rechecks.find(url);
        if (found != m_rechecks.end()) {
            found->append(std::move(done));
            return;
        }
        // The entry itself marks the check as pending, so it goes in before the job is queued.
        m_rechecks.insert(url, {std::move(done)});
    }
    m_workers.add([this, url] {
        const Facts read = statFacts(url);
        QList<std::function<void(bool)>> waiters;
        {
            std::lock_guard lock(m_mutex);
            const auto kept = m_facts.constFind(url);
            if (kept == m_facts.constEnd() || *kept != read) {
                m_sizes.remove(url); // as forget() does
                m_facts.insert(url, read);
                m_factsRevision.fetch_add(1, std::memory_order_release);
            }
            // Taken under the same lock that stores the facts: a caller who comes earlier is in
            // this list, one who comes later finds no entry and queues a new reading. Nobody is
            // left waiting.
            waiters = m_rechecks.take(url);
        }
        // The waiters run with the lock released, so they may call back into the store.
        onMain([waiters, there = read.size >= 0] {
            for (const auto& waiter : waiters)
                if (waiter) waiter(there);
        });
    });
}

void ImageStore::setFactsChanged(std::function<void()> changed)
{
    std::lock_guard lock(m_mutex);
    m_factsChanged = std::move(changed);
}

void ImageStore::refreshFacts()
{
    QHash<QString, Facts> remembered;
    {
        std::lock_guard lock(m_mutex);
        // A pixel size carries no time or file size to compare, so all are dropped at once and
        // read again on demand.
        m_sizes.clear();
        remembered = m_facts;
    }
    if (remembered.isEmpty()) return;
    QThreadPool::globalInstance()->start([this, remembered] {
        bool changed = false;
        for (auto it = remembered.cbegin(); it != remembered.cend(); ++it) {
            // The disk is read without the lock, which is taken only for a path whose facts
            // differ.
            const Facts now = statFacts(it.key());
            if (now == *it) continue;
            std::lock_guard lock(m_mutex);
            // A path forgotten or changed meanwhile keeps its newer facts.
            const auto current = m_facts.find(it.key());
            if (current != m_facts.end() && *current == *it) {
                *current = now;
                m_factsRevision.fetch_add(1, std::memory_order_release);
                changed = true;
            }
        }
        if (!changed) return;
        std::function<void()> told;
        {
            std::lock_guard lock(m_mutex);
            told = m_factsChanged;
        }
        // Told once a pass, however many files changed, and from a copy, so the lock is not held
        // while it runs.
        if (told) onMain(told);
    });
}

// Renews only the cloud flag, and only for files known to exist. A call made during a running pass
// returns without queueing another.
void ImageStore::recheckCloud()
{
    QHash<QString, Facts> collected;
    {
        std::lock_guard lock(m_mutex);
        if (m_rechecking) return;
        for (auto it = m_facts.cbegin(); it != m_facts.cend(); ++it)
            if (it->size >= 0) collected.insert(it.key(), *it);
        if (collected.isEmpty()) return;
        // Set only after the empty case has returned, since the job started below is what clears
        // it.
        m_rechecking = true;
    }
    QThreadPool::globalInstance()->start([this, collected] {
        bool changed = false;
        for (auto it = collected.cbegin(); it != collected.cend(); ++it) {
            const bool cloud = isDataless(it.key());
            if (cloud == it->cloud) continue;
            std::lock_guard lock(m_mutex);
            const auto current = m_facts.find(it.key());
            // The whole record must still match the collected one, or newer facts would get a flag
            // read for older ones.
            if (current != m_facts.end() && *current == *it) {
                current->cloud = cloud;
                m_factsRevision.fetch_add(1, std::memory_order_release);
                changed = true;
            }
        }
        std::function<void()> told;
        {
            std::lock_guard lock(m_mutex);
            m_rechecking = false;
            told = m_factsChanged;
        }
        if (changed && told) onMain(told);
    });
}

std::optional<QSizeF> ImageStore::pixelSize(const QString& url)
{
    if (isDataless(url)) return std::nullopt;
    QImageReader reader(url);
    const QSize size = reader.size();
    if (isSVG(url)) {
        if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return std::nullopt;
        // A small drawing is reported larger, as it can be drawn at any size: 100 x 50 becomes 512
        // x 256, while 1024 x 768 stays.
        const double factor = std::max(1.0, 512.0 / std::max(size.width(), size.height()));
        return QSizeF(size.width() * factor, size.height() * factor);
    }
    if (!size.isValid()) return std::nullopt;
    return QSizeF(oriented(reader, size));
}

std::optional<QSizeF> ImageStore::cachedPixelSize(const QString& url)
{
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_sizes.constFind(url);
        if (found != m_sizes.constEnd()) return *found;
    }
    const std::optional<QSizeF> size = pixelSize(url);
    // A failure is not remembered, so the next call tries the file again.
    if (!size) return std::nullopt;
    std::lock_guard lock(m_mutex);
    m_sizes.insert(url, *size);
    return size;
}

std::optional<QImage> ImageStore::downsampledImage(const QString& url, int maxPixels)
{
    if (isSVG(url)) return renderSVG(url, maxPixels);
    QImageReader reader(url);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    QSize scaled;
    if (stored.isValid() && !stored.isEmpty()) {
        const QSize shown = oriented(reader, stored);
        const double longer = std::max(shown.width(), shown.height());
        const double limit = std::max(1, maxPixels);
        // The longer side is the same before and after a quarter turn, so the factor applies to
        // the stored sides: 4000 x 3000 at a limit of 1000 is read as 1000 x 750, then turned to
        // 750 x 1000.
        if (longer > limit) {
            const double factor = limit / longer;
            // The reader scales before it turns the picture; never enlarged.
            scaled = QSize(std::max(1, static_cast<int>(std::lround(stored.width() * factor))),
                           std::max(1, static_cast<int>(std::lround(stored.height() * factor))));
        }
    }
    QImage image = PictureRead::scaled(reader, scaled);
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<QImage> ImageStore::renderSVG(const QString& url, int maxPixels)
{
    // The text is drawn in the faces the file asks for, as far as this
    // system has them. A file whose fonts need no change is read from its
    // place (its pictures may lie beside it), as is one too large to hold twice.
    QByteArray bytes;
    QFile file(url);
    if (file.size() <= mostRewrittenSVG && file.open(QIODevice::ReadOnly)) {
        const QByteArray read = file.readAll();
        bytes = SvgFonts::withSystemFamilies(read);
        // Empty bytes stand for "read from its place" below, which also covers a file that was too
        // large or did not open.
        if (bytes == read) bytes.clear();
    }
    // The buffer points at `bytes` and the reader at the buffer, so they are declared in this
    // order and outlive one another in it.
    QBuffer rewritten(&bytes);
    QImageReader reader;
    if (!bytes.isEmpty() && rewritten.open(QIODevice::ReadOnly))
        reader.setDevice(&rewritten);
    else
        reader.setFileName(url);
    reader.setFormat("svg");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return std::nullopt;
    // Unlike other pictures, a drawing is also enlarged: 300 x 150 at 900 gives a factor of 3 and
    // 900 x 450.
    const double factor = std::max(1, maxPixels) / static_cast<double>(std::max(size.width(), size.height()));
    reader.setScaledSize(QSize(std::max<int>(1, static_cast<int>(std::lround(size.width() * factor))),
                               std::max<int>(1, static_cast<int>(std::lround(size.height() * factor)))));
    reader.setBackgroundColor(Qt::transparent);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QImage> ImageStore::makeImage(const Request& request)
{
    if (facts(request.url).cloud) return std::nullopt;
    const std::optional<QSizeF> size = cachedPixelSize(request.url);
    if (!size || size->width() <= 0 || size->height() <= 0) return std::nullopt;
    const double width = size->width(), height = size->height();
    // Output pixels wanted for each pixel of the picture. At 1.1 the picture itself will do; at 2
    // a larger original is tried first.
    const double need = request.scale(width, height) * request.density;
    if (need > sharperNeed && request.original && !facts(request.original->url).cloud) {
        if (request.original->kind == Original::Kind::pdf) {
            // The PDF gets the picture's own size, because cutPDF() maps the picture's coordinates
            // onto the page. A picture original is cut by its own size instead.
            if (std::optional<QImage> page = cutPDF(request.original->url, request, width, height)) return page;
        } else if (const std::optional<QSizeF> larger = cachedPixelSize(request.original->url);
                   larger && larger->width() > widerOriginal * width) {
            if (std::optional<QImage> cutOut = cut(request.original->url, request, larger->width(), larger->height()))
                return cutOut;
        }
    }
    // Also reached when the original is in the cloud, not wide enough or could not be cut.
    return cut(request.url, request, width, height);
}

std::optional<QImage> ImageStore::cut(const QString& from, const Request& request, double width, double height)
{
    const QRectF visible = request.visibleRect(width, height);
    const double s = request.scale(width, height) * request.density;
    // Decodes no larger than the output needs and never above the source's size: 4000 x 3000 at a
    // scale of 0.25 asks for 1000, at 2 for 4000.
    const int longest = static_cast<int>(std::ceil(std::max(width, height) * std::min(s, 1.0)));
    const std::optional<QImage> decoded = downsampledImage(from, longest);
    if (!decoded) return std::nullopt;
    // Measured from what was decoded, since rounding may have shifted either side a little.
    const double across = decoded->width() / width, down = decoded->height() / height;
    const QRectF scaled(visible.x() * across, visible.y() * down, visible.width() * across, visible.height() * down);
    const QRect pixels = scaled.toAlignedRect().intersected(decoded->rect());
    // Of a 1000 x 750 decode, a visible part of 1000 x 640 is 85.3% and returns the whole picture;
    // 1000 x 600 is 80% and is cropped.
    if (static_cast<double>(pixels.width()) * pixels.height() >=
        wholeArea * static_cast<double>(decoded->width()) * decoded->height())
        return decoded;
    if (pixels.isEmpty()) return decoded;
    // copy() owns its own pixels, so the large decode is freed.
    QImage crop = decoded->copy(pixels);
    return crop.isNull() ? decoded : std::optional<QImage>(crop);
}

std::optional<QImage> ImageStore::cutPDF(const QString& from, const Request& request, double width, double height)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(from);
    if (!document || document->isLocked() || document->numPages() < 1) return std::nullopt;
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page) return std::nullopt;
    // The shown size, the page's own rotation applied.
    const QSizeF points = page->pageSizeF();
    if (points.width() <= 0 || points.height() <= 0) return std::nullopt;
    const QRectF visible = request.visibleRect(width, height);
    const double s = request.scale(width, height) * request.density;
    // Sizes and offsets count pixels of the page drawn at `dpi`, which are picture coordinates
    // times s. The 64-bit product below cannot wrap as an int would before it is compared.
    const qint64 outWidth = static_cast<qint64>(visible.width() * s);
    const qint64 outHeight = static_cast<qint64>(visible.height() * s);
    if (outWidth < 1 || outHeight < 1 || outWidth * outHeight > mostPagePixels) return std::nullopt;
    const double k = points.width() / width; // page points per picture pixel
    // For a picture 1000 wide of a page 500 points wide, k is 0.5; at s = 2 this gives 288 dpi,
    // which draws the page 2000 pixels wide, twice the picture.
    const double dpi = 72.0 * s / k;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    document->setPaperColor(Qt::white);
    // A page that draws past the budget gives no picture, as a damaged one.
    const QImage drawn = PDFRender::draw(*page, dpi, dpi, static_cast<int>(std::floor(visible.x() * s)),
                                                    static_cast<int>(std::floor(visible.y() * s)),
                                                    static_cast<int>(outWidth), static_cast<int>(outHeight));
    if (drawn.isNull()) return std::nullopt;
    return drawn.convertToFormat(QImage::Format_RGB32);
}

} // namespace corbelia
