#include "canvas/cards/FolderCardView.h"
#include "canvas/cards/CardPaint.h"
#include "media/BandReads.h"

#include "canvas/cards/FolderShapes.h"
#include "media/PaintBands.h"
#include "canvas/cards/ShadowTiles.h"
#include "interface/FileGlyph.h"
#include "interface/Fonts.h"
#include "interface/Theme.h"
#include "media/ImageStore.h"
#include "library/Library.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace corbelia {

namespace {

const QColor lightGray = colorFromHex(0xD2D2D8);
const QColor midGray = colorFromHex(0xC3C3C9);
const QColor glyphTint = colorFromHex(0x8E8E93);

const double lineWidths[8] = {0.92, 0.82, 0.94, 0.58, 0.86, 0.70, 0.90, 0.64};

struct Segment {
    double start, length;
    int color; // 0 purple, 1 blue, 2 green, 3 mid gray
};
const QList<QList<Segment>> codeRows = {
    {{0, 7, 0}, {8.5, 11, 1}, {21, 5, 3}},
    {{3, 9, 3}, {13.5, 12, 2}},
    {{3, 6, 0}, {10.5, 8, 3}},
    {{6, 14, 1}, {21.5, 4, 3}},
    {{3, 10, 3}},
    {{0, 4, 0}},
};

QColor codeColor(int which)
{
    switch (which) {
    case 0: return colorFromHex(0x9B6BD3);
    case 1: return colorFromHex(0x3A7BD5);
    case 2: return colorFromHex(0x3E9B62);
    default: return midGray;
    }
}

bool isPicture(const FolderPeek& peek)
{
    return peek.kind == NodeKind::file && peek.mime.startsWith(QStringLiteral("image/"));
}

bool hasSiteShot(const FolderPeek& peek, Library& library)
{
    return peek.kind == NodeKind::link && ImageStore::shared().exists(library.shotURL(peek.id), true);
}

NodeColor twin(NodeColor color)
{
    switch (color) {
    case NodeColor::yellow: return NodeColor::purple;
    case NodeColor::green: return NodeColor::pink;
    case NodeColor::blue: return NodeColor::yellow;
    case NodeColor::purple:
    case NodeColor::pink: return NodeColor::green;
    default: return NodeColor::blue;
    }
}

void capsule(QPainter& p, const QRectF& rect, const QColor& color)
{
    p.setPen(noPen());
    p.setBrush(color);
    const double r = std::min(rect.width(), rect.height()) / 2;
    p.drawRoundedRect(rect, r, r);
}

} // namespace

PeekItem::~PeekItem()
{
    ImageStore::shared().cancelThumbnail(m_token);
}

bool PeekItem::isTextLike(const FolderPeek& peek)
{
    static const QStringList types = {
        QStringLiteral("application/json"),       QStringLiteral("application/javascript"),
        QStringLiteral("application/typescript"), QStringLiteral("application/xml"),
        QStringLiteral("application/x-sh"),       QStringLiteral("application/x-yaml"),
        QStringLiteral("application/yaml"),       QStringLiteral("application/toml")};
    return peek.kind == NodeKind::file && (peek.mime.startsWith(QStringLiteral("text/")) || types.contains(peek.mime));
}

QColor PeekItem::folderColor(NodeColor color, std::optional<NodeColor> parent)
{
    return colorFromHex(hex(parent && *parent == color ? twin(color) : color));
}

QSizeF PeekItem::size(const FolderPeek& peek, int count, Library& library)
{
    const int column = std::clamp(count, 1, 3) - 1;
    static const QSizeF folders[3] = {{40, 34}, {36, 30}, {34, 27}};
    static const QSizeF wide[3] = {{58, 42}, {50, 36}, {46, 33}};
    static const QSizeF tall[3] = {{50, 62}, {44, 56}, {40, 51}};
    if (peek.kind == NodeKind::folder) return folders[column];
    if (isPicture(peek) || hasSiteShot(peek, library)) return wide[column];
    return tall[column];
}

void PeekItem::paintLandscape(QPainter& p, const QRectF& r)
{
    p.save();
    p.setPen(noPen());
    p.fillRect(r, colorFromHex(0xCFE0F1));
    const double w = r.width(), h = r.height();
    const double s = 0.12 * std::min(w, h);
    p.setBrush(colorFromHex(0xF5C451));
    p.drawEllipse(QRectF(r.left() + 0.74 * w - s, r.top() + 0.26 * h - s, 2 * s, 2 * s));
    QPainterPath hills;
    hills.moveTo(r.left(), r.top() + h);
    hills.lineTo(r.left() + 0.3 * w, r.top() + 0.5 * h);
    hills.lineTo(r.left() + 0.5 * w, r.top() + 0.7 * h);
    hills.lineTo(r.left() + 0.7 * w, r.top() + 0.55 * h);
    hills.lineTo(r.left() + w, r.top() + 0.8 * h);
    hills.lineTo(r.left() + w, r.top() + h);
    hills.closeSubpath();
    p.fillPath(hills, colorFromHex(0x7FA37A));
    p.restore();
}

bool PeekItem::askForThumbnail(const FolderPeek& peek, const CardEnv& env)
{
    if (m_asked || peek.kind != NodeKind::file || !env.library) return true;
    if (PaintBands::inBand()) {
        PaintBands::missed();
        return false;
    }
    m_asked = true;
    // The ask reads the disk (the file's place, its thumbnail's facts) and
    // draws nothing of this frame, which shows whatever thumbnail the store
    // has: asked after the frame, a launch's first frame of full folders
    // does not wait on it. The library is the call's context: gone, so is
    // the ask.
    std::weak_ptr<bool> alive = m_alive;
    QMetaObject::invokeMethod(
        env.library,
        [this, alive, peek, env] {
            if (!alive.expired()) requestThumbnail(peek, env);
        },
        Qt::QueuedConnection);
    return true;
}

void PeekItem::requestThumbnail(const FolderPeek& peek, const CardEnv& env)
{
    const QString thumb = env.library->thumbURL(peek.id);
    const std::optional<Node> node = env.library->node(peek.id);
    const std::optional<QString> file = node ? env.library->url(*node) : std::nullopt;
    if (!file) return;
    if (ImageStore::shared().hasThumbnail(thumb, file)) return;
    if (isTextLike(peek) || peek.mime.startsWith(QStringLiteral("audio/")) || peek.mime.contains(QStringLiteral("zip")))
        return;
    if (isPicture(peek) && !ImageStore::shared().facts(*file).cloud) return;
    std::weak_ptr<bool> alive = m_alive;
    ImageStore::shared().requestThumbnail(*file, thumb, m_token, [this, alive, env](bool made) {
        if (alive.expired() || !made) return;
        m_made = true;
        env.changedNow();
    });
}

void PeekItem::paintSheet(QPainter& p, const QRectF& r, const FolderPeek& peek, double radius, double screenScale,
                          double hair, const CardEnv& env)
{
    Library* library = env.library;
    const double w = r.width(), h = r.height();
    const double m = 0.1 * w;
    const double inner = w - 2 * m;
    const double step = std::max(0.095 * w, 2.2 * hair);
    QPainterPath outline;
    outline.addRoundedRect(r, radius, radius);
    const QString thumb = library ? library->thumbURL(peek.id) : QString();
    const std::optional<Node> node = library ? library->node(peek.id) : std::nullopt;

    if (peek.kind == NodeKind::page && node) {
        const double s = w / 176;
        if (!m_page) {
            if (PaintBands::inBand()) { // made on the main thread, which draws it first
                PaintBands::missed();
                return;
            }
            m_page = std::make_unique<PageCardView>(PageCardView::cachedLines(*library, peek.id),
                                                    PageCardView::cachedPictures(*library, peek.id));
        }
        p.save();
        const OutlineClip cut(p, outline);
        p.translate(r.topLeft());
        p.scale(s, s);
        CardEnv small = env;
        small.titleZoom.reset();
        m_page->paint(p, QRectF(0, 0, 176, 224), *node, std::max(s * screenScale / 2.2, 0.05), false, small);
        p.restore();
        return;
    }
    p.save();
    p.fillPath(outline, Qt::white);
    if (peek.kind == NodeKind::page) { // a page the library does not know: drawn
        const double t = std::max(0.12 * w, 2.4 * hair);
        double titleX = r.left() + m, middle = r.top() + m + 0.6 * t, headEnd = r.top() + m + t;
        if (peek.icon) {
            PageCardView::paintIcon(p, QRectF(r.left() + m, r.top() + m, 0.2 * w, 0.2 * w), *peek.icon, 0.2 * w);
            titleX = r.left() + m + 0.2 * w + 0.6 * m;
            middle = r.top() + m + 0.1 * w;
            headEnd = r.top() + m + 0.2 * w;
        }
        const double room = r.right() - m - titleX;
        if (screenScale >= 2.0166666666666666) {
            const QString title = peek.title.trimmed().isEmpty() ? QStringLiteral("Corbelia") : peek.title;
            const QFont font = systemFont(t, AppKitWeight::semibold);
            p.setFont(font);
            p.setPen(Theme::ink());
            p.drawText(QRectF(titleX, middle - 0.6 * t, room, 1.2 * t), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(font).elidedText(title, Qt::ElideRight, room));
        } else {
            p.setPen(noPen());
            p.setBrush(midGray);
            p.drawRoundedRect(QRectF(titleX, middle - 0.8 * hair, 0.8 * room, 1.6 * hair), hair, hair);
        }
        const double top = headEnd + 1.2 * m;
        const int n = std::max(0, static_cast<int>(std::floor((r.bottom() - top - m) / step)));
        for (int i = 0; i < n; ++i)
            capsule(p, QRectF(r.left() + m, top + i * step, inner * lineWidths[i % 8], hair), lightGray);
    } else if (peek.kind == NodeKind::file && !isTextLike(peek) &&
               (m_made || ImageStore::shared().facts(thumb).size >= 1)) {
        std::optional<ImageStore::Original> original;
        if (peek.mime == QStringLiteral("application/pdf") && node)
            if (const std::optional<QString> file = library->url(*node);
                file && !ImageStore::shared().facts(*file).cloud)
                original = ImageStore::Original{ImageStore::Original::Kind::pdf, *file};
        const OutlineClip cut(p, outline);
        const Qt::Alignment align =
            peek.mime.startsWith(QStringLiteral("video/")) ? Qt::AlignCenter : Qt::AlignTop | Qt::AlignHCenter;
        m_picture.paint(p, r, DiskImage::Input{thumb, std::max(w, h) * screenScale, true, align, r.size(), original, 0, {}},
                        env);
    } else if (isTextLike(peek)) {
        const double top = r.top() + 1.6 * m;
        const int fit = std::max(0, static_cast<int>(std::floor((r.bottom() - top - m) / step)));
        if (peek.mime == QStringLiteral("text/plain") || peek.mime == QStringLiteral("text/markdown")) {
            for (int i = 0; i < fit; ++i)
                capsule(p, QRectF(r.left() + m, top + i * step, inner * lineWidths[i % 8], hair), midGray);
        } else {
            for (int i = 0; i < std::min(fit, 6); ++i)
                for (const Segment& segment : codeRows[i])
                    capsule(p,
                            QRectF(r.left() + m + inner * segment.start / 27, top + i * step,
                                   inner * segment.length / 27, hair),
                            codeColor(segment.color));
        }
    } else { // a glyph with a caption bar
        const double g = 0.36 * w;
        const QRectF glyph(r.left() + (w - g) / 2, r.top() + 1.6 * m, g, g);
        paintFileGlyph(p, glyph, peek.mime, peek.title, g, glyphTint, peek.kind == NodeKind::link);
        capsule(p, QRectF(r.left() + (w - 0.6 * inner) / 2, r.top() + g + 1.6 * m + step, 0.6 * inner, hair),
                lightGray);
    }
    p.restore();
}

void PeekItem::paint(QPainter& p, const FolderPeek& peek, const Slot& slot, int count, double screenScale, double hair,
                     std::optional<NodeColor> parent, const CardEnv& env)
{
    if (!env.library) return;
    // In a band the store's facts count only as far as it knows them; one
    // it would have to read from the disk is a miss.
    const BandReads reads;
    Library& library = *env.library;
    const QSizeF size = PeekItem::size(peek, count, library);
    const double w = size.width(), h = size.height();
    const double r = std::max(0.07 * w, 1.6);
    if (!askForThumbnail(peek, env)) return;

    p.save();
    p.translate(slot.cx, slot.top + h / 2);
    p.rotate(slot.tilt);
    const QRectF box(-w / 2, -h / 2, w, h);
    // A peek a band of rows, or the cards in front, leave bare draws
    // nothing: the box and its shadow.
    const BoxShadow cast{r, 0.4, 1.2, 0, 0.22};
    const QRectF reach = peek.kind == NodeKind::folder ? box.adjusted(-3, -3, 3, 3) : cast.imageRect(box) | box;
    if (!mayReach(p, reach)) {
        p.restore();
        return;
    }
    if (peek.kind == NodeKind::folder) {
        const PeekShadows::Shadow& shadow = PeekShadows::shadow(w, h);
        if (!shadow.image.isNull())
            p.drawImage(box.adjusted(-shadow.pad, -shadow.pad, shadow.pad, shadow.pad).translated(0, 0.4),
                        shadow.image);
        const double k = w / 40;
        const QColor color = folderColor(peek.color, parent);
        p.save();
        p.translate(box.topLeft());
        p.scale(k, k);
        p.fillPath(MiniFolderBack::path(), shade(color, 0.3));
        p.setPen(noPen());
        p.setBrush(color);
        p.drawRoundedRect(QRectF(0, 6, 40, h / k - 6), 3, 3);
        p.restore();
        p.restore();
        return;
    }
    cast.paint(p, box);
    QPainterPath outline;
    outline.addRoundedRect(box, r, r);
    const bool siteShot = hasSiteShot(peek, library);
    if (peek.kind == NodeKind::link && !siteShot && reads.inBand()) m_recheck.ask(library.shotURL(peek.id), env);
    if (siteShot) {
        p.save();
        const OutlineClip cut(p, outline);
        p.fillRect(box, Qt::white);
        const QString shot = library.shotURL(peek.id);
        const std::optional<QString> piece = m_cutFailed ? std::nullopt : ImageStore::shared().existingTop(shot);
        DiskImage::Input input{piece ? piece : std::optional<QString>(shot),
                               std::max(w, h) * screenScale,
                               true,
                               Qt::AlignTop | Qt::AlignHCenter,
                               size,
                               std::nullopt,
                               0,
                               {}};
        if (piece || m_cutFailed) m_picture.paint(p, box, input, env);
        if (!piece && !m_cutFailed && !m_cutAsked && PaintBands::inBand()) {
            PaintBands::missed();
        } else if (!piece && !m_cutFailed && !m_cutAsked) {
            m_cutAsked = true;
            std::weak_ptr<bool> alive = m_alive;
            ImageStore::shared().cutTop(shot, [this, alive, env](bool made) {
                if (alive.expired()) return;
                if (!made) m_cutFailed = true;
                env.changedNow();
            });
        }
        p.restore();
    } else if (isPicture(peek)) {
        const QString thumb = library.thumbURL(peek.id);
        const bool thumbExists = ImageStore::shared().facts(thumb).size >= 0;
        const std::optional<Node> node = library.node(peek.id);
        const std::optional<QString> file = node ? library.url(*node) : std::nullopt;
        std::optional<ImageStore::Original> original;
        if (thumbExists && file && !ImageStore::shared().facts(*file).cloud)
            original = ImageStore::Original{ImageStore::Original::Kind::image, *file};
        p.save();
        const OutlineClip cut(p, outline);
        paintLandscape(p, box);
        m_picture.paint(p, box,
                        DiskImage::Input{thumbExists ? std::optional<QString>(thumb) : file,
                                         std::max(w, h) * screenScale, true, Qt::AlignCenter, size, original, 0, {}},
                        env);
        p.restore();
    } else {
        paintSheet(p, box, peek, r, screenScale, hair, env);
    }
    p.setPen(QPen(QColor(0, 0, 0, qRound(0.1 * 255)), 0.35));
    p.setBrush(noBrush());
    p.drawRoundedRect(box.adjusted(0.175, 0.175, -0.175, -0.175), r - 0.175, r - 0.175);
    p.restore();
}

} // namespace corbelia
