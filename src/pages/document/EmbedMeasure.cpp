/*
 * Works out an embed card's height from what is known before its item loads. embedHeight asks
 * embedEstimate first, which sorts by item kind and sends files on to picture or text measuring.
 * Those two keep static caches that take in the modification time, so a changed file is measured
 * again. Folders and pages get no estimate and fall through to the fit or the remembered height.
 * The remembered heights and the Markdown measurer are static objects handed out by reference,
 * which callers fill in place.
 */
#include "pages/document/EmbedMeasure.h"

#include "interface/Fonts.h"
#include "library/CloudFiles.h"
#include "media/ImageStore.h"
#include "library/Library.h"
#include "platform/PreviewKind.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QStringConverter>
#include <QTextBoundaryFinder>
#include <cmath>

namespace corbelia::EmbedMeasure {

namespace {

// An empty size is an answer too: a picture that could not be measured is not tried again until
// its modification time changes.
struct PictureEntry {
    double modified = 0;
    std::optional<QSizeF> size;
};

// Characters as the user sees them.
qsizetype graphemes(const QString& text) {
    // The finder starts at position 0, so each step ends one character: an "e" followed by a
    // combining accent counts once.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

std::optional<QString> decodedText(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back for a next call and report none.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes); // every byte is a Latin 1 character
}

} // namespace

QHash<QString, double>& rememberedHeights() {
    static QHash<QString, double> heights;
    return heights;
}

std::function<std::optional<double>(const QString&, const QString&, double)>& markdownMeasure() {
    static std::function<std::optional<double>(const QString&, const QString&, double)> measure;
    return measure;
}

double embedHeight(const Library& library, const QString& id, std::optional<double> fit, double width) {
    double height = largest;
    if (const std::optional<double> estimate = embedEstimate(library, id, width))
        height = *estimate;
    else if (fit)
        height = *fit;
    else if (const auto remembered = rememberedHeights().constFind(id); remembered != rememberedHeights().cend())
        height = *remembered;
    // Estimates can exceed the limit, as a tall picture's does, so the cap is applied here for
    // every source.
    return std::min(height, largest);
}

bool fileUnavailable(const Library& library, const Node& node) {
    if (library.linkSync().isMissing(node)) return true;
    const std::optional<QString> path = library.url(node);
    return !path || ImageStore::shared().facts(*path).size < 0;
}

std::optional<double> embedEstimate(const Library& library, const QString& id, double width) {
    const Node* node = library.nodePtr(id);
    if (!node || Library::isTrashed(id, library.nodes())) return gone;
    switch (node->kind) {
    case NodeKind::folder:
    case NodeKind::page:
        return std::nullopt;
    case NodeKind::link: {
        // The picture fills the card's width: a 1200 × 630 shot at width 600 gives 315 + 57.2 =
        // 372.2. The division holds because embedPictureSize returns no size with a zero side.
        if (const std::optional<QSizeF> size = embedPictureSize(library.shotURL(id)))
            return width * size->height() / size->width() + 57.2;
        return 233.2;
    }
    case NodeKind::file:
        break;
    default:
        return std::nullopt;
    }
    // Must come before the path is dereferenced: an item without a path counts as unavailable and
    // returns here.
    if (fileUnavailable(library, *node)) return 321.2;
    const QString path = *library.url(*node);
    switch (previewKind(node->title, node->mime)) {
    case PreviewKind::markdown:
    case PreviewKind::text: {
        const std::optional<double> text =
            embedTextHeight(path, previewKind(node->title, node->mime) == PreviewKind::markdown, width);
        // Text that could not be measured, such as HTML or a file over the size limit, gets the
        // largest card.
        return text ? *text + 63.8 : largest;
    }
    case PreviewKind::audio:
        return 274.2;
    case PreviewKind::picture: {
        const std::optional<QSizeF> size = embedPictureSize(path);
        if (!size) return largest;
        // Shrinks to the room inside the card but never enlarges. At width 600 a 1000 × 500
        // picture gives 273.6 + 134.2 = 407.8, while a 100 × 80 one stays at scale 1 and gives 88
        // + 134.2 = 222.2. The inner maximum keeps the scale positive on very narrow cards.
        const double s = std::min((std::max(width - 52.8, 1.0) / 1.1) / size->width(), 1.0);
        return s * size->height() * 1.1 + 63.8 + 70.4;
    }
    default:
        return largest;
    }
}

std::optional<QSizeF> embedPictureSize(const QString& path) {
    static QHash<QString, PictureEntry> cache;
    const double modified = ImageStore::shared().facts(path).modified;
    if (const auto found = cache.constFind(path); found != cache.cend() && found->modified == modified)
        return found->size;
    std::optional<QSizeF> size;
    if (modified > 0)
        if (const std::optional<QSizeF> measured = ImageStore::shared().pixelSize(path);
            measured && measured->width() > 0 && measured->height() > 0)
            size = measured;
    // One entry per path: a newer measurement replaces the older one.
    cache.insert(path, {modified, size});
    return size;
}

std::optional<double> embedTextHeight(const QString& path, bool markdown, double width) {
    static QHash<QString, std::optional<double>> cache;
    const QString extension = QFileInfo(path).suffix().toLower();
    // Markdown is exempt, so a file judged Markdown is measured whatever its suffix.
    if (!markdown && (extension == u"html" || extension == u"htm" || extension == u"xhtml")) return std::nullopt;
    // Widths are rounded to whole units, so 599.6 and 600.3 share one entry.
    const QString key = path + u'#' + QString::number(ImageStore::shared().facts(path).modified, 'f', 6) + u'#' +
                        QString::number(std::llround(width));
    if (const auto found = cache.constFind(key); found != cache.cend()) return *found;
    const std::optional<double> height = measureTextFile(path, markdown, width);
    cache.insert(key, height);
    return height;
}

std::optional<double> measureTextFile(const QString& path, bool markdown, double width) {
    if (isDataless(path)) return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists() || info.size() > 8192) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Asks for one byte over the limit, which catches a file that grew after its size was checked.
    const QByteArray bytes = file.read(8193);
    if (bytes.size() > 8192) return std::nullopt;
    const std::optional<QString> text = decodedText(bytes);
    if (!text) return std::nullopt;
    if (text->isEmpty()) return 228.8;
    if (markdown) {
        const auto& measure = markdownMeasure();
        if (!measure) return std::nullopt;
        // At width 600 the column is 485.6; from 814 upwards it stays at 699.6.
        return measure(*text, path, std::max(std::min(width - 70.4 - 44, 699.6), 1.0));
    }
    const QFontMetricsF metrics(systemFont(14.3, AppKitWeight::regular, 1.0, false, true));
    // Each character is taken to be as wide as a zero. The minimum of 1 keeps the next division
    // from a zero width.
    const double c = std::max(metrics.horizontalAdvance(u'0'), 1.0);
    const qsizetype columns = std::max<qsizetype>(qsizetype((width - 61.6 - 17.6) / c), 1);
    QStringList pieces = text->split(u'\n');
    // A closing line break starts no row of its own: "a\nb\n" splits into three pieces and counts
    // as two.
    if (pieces.size() > 1 && pieces.last().isEmpty()) pieces.removeLast();
    qint64 rows = 0;
    // Rounds up to whole rows: at 60 columns, 130 characters take (130 + 59) / 60 = 3 rows, and an
    // empty line still takes one.
    for (const QString& piece : pieces)
        rows += std::max<qint64>((graphemes(piece) + columns - 1) / columns, 1);
    return rows * 24 + 74.8 + 70.4;
}

} // namespace corbelia::EmbedMeasure
