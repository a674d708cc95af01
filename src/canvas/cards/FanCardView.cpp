/*
 * Paints a fan of cards as a turned and shifted stack, and gives the place and font of the field a
 * card is renamed in. The fan keeps one face per member, matched by id, and each face hands its
 * item to the view for the node's kind. Views and faces are made or replaced on the main thread; a
 * band draws with what is there and reports a miss otherwise. So the main thread has to paint a
 * fan or item once before bands can draw it.
 */
#include "canvas/cards/CardFaces.h"

#include "canvas/cards/CardPaint.h"
#include "canvas/cards/CardTitle.h"
#include "media/PaintBands.h"
#include "library/CardGeometry.h"
#include "canvas/cards/ShadowTiles.h"
#include "interface/Fonts.h"
#include "interface/Theme.h"
#include "library/Library.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace corbelia {

NodeCardFace::NodeCardFace() = default;
NodeCardFace::~NodeCardFace() = default;

void NodeCardFace::paint(QPainter& p, const QRectF& rect, const Node& node, const QSizeF& size, double zoom,
                         double ring, const CardEnv& env)
{
    const bool band = PaintBands::inBand();
    // A band only draws the member's view as the main thread made it.
    const auto made = [&](const auto& view) {
        // In a band a view not made yet is a miss and the caller gives up. On the main thread the
        // answer is true even for a null view, which the caller then makes.
        if (band && !view) PaintBands::missed();
        return !band || view;
    };
    if (node.id != m_id) { // another item: fresh state
        if (band) {
            PaintBands::missed();
            return;
        }
        // All the views go, not just the one in use, so that no state of the earlier item shows up
        // in this one.
        m_id = node.id;
        m_folder.reset();
        m_page.reset();
        m_link.reset();
        m_image.reset();
        m_file.reset();
    }
    switch (node.kind) {
    case NodeKind::folder: {
        if (!made(m_folder)) return;
        if (!m_folder) m_folder = std::make_unique<FolderCardView>();
        const int count = env.library ? env.library->childCount(node.id) : 0;
        const QList<FolderPeek> peeks = env.library ? env.library->folderPeeks(node.id) : QList<FolderPeek>{};
        m_folder->paint(p, rect, node, count, peeks, zoom, 0, false, ring, env);
        return;
    }
    case NodeKind::page:
        if (!made(m_page)) return;
        // The cached lines and pictures are handed over only when the view is made; later paints
        // of the same item go on with that view.
        if (!m_page)
            m_page = env.library ? std::make_unique<PageCardView>(PageCardView::cachedLines(*env.library, node.id),
                                                                  PageCardView::cachedPictures(*env.library, node.id))
                                 : std::make_unique<PageCardView>();
        m_page->paint(p, rect, node, zoom, false, env);
        return;
    case NodeKind::link:
        if (!made(m_link)) return;
        if (!m_link) m_link = std::make_unique<LinkCardView>();
        m_link->paint(p, rect, node, zoom, false, false, false, env);
        return;
    case NodeKind::file: break;
    }
    if (node.isImage()) {
        if (!made(m_image)) return;
        if (!m_image) m_image = std::make_unique<ImageCardView>();
        m_image->paint(p, rect, node, size, zoom, false, env);
        return;
    }
    if (!made(m_file)) return;
    if (!m_file) m_file = std::make_unique<FileCardView>();
    m_file->paint(p, rect, node, zoom, false, env);
}

RenameLook renameLook(const Node& node, const QSizeF& size, double z, bool fan)
{
    const double w = size.width(), h = size.height();
    if (fan) {
        // The bottom edge stays at h + 30 and a larger font grows the field upwards: a font of 13
        // gives a height of 17.875 and a top of h + 12.125.
        const double font = renameFontSize(z, 13, 39);
        return {QRectF(-20, h + 30 - font * 1.375, w + 40, font * 1.375), font};
    }
    switch (node.kind) {
    case NodeKind::folder: {
        const double font = renameFontSize(z, 15, 45);
        // Room for two lines that end at 160: with a font of 15 the height is 36 and the top 124.
        return {QRectF(20, 176 - 16 - 2 * font * 1.2, 184, 2 * font * 1.2), font, -0.01};
    }
    case NodeKind::page: {
        const double font = renameFontSize(z, 16, 48);
        // The top is fixed here, at 16 or, below an icon, at 42, so a larger font grows the field
        // downwards.
        return {QRectF(16, 16 + (node.icon ? 26 : 0), 144, 2 * font * 1.25), font, -0.01};
    }
    case NodeKind::link:
    case NodeKind::file: break;
    }
    const double font = renameFontSize(z, 13, 39);
    // A website's field is set a little tighter than a picture's.
    if (node.kind == NodeKind::link) return {QRectF(12, h - 10 - font * 1.375, w - 24, font * 1.375), font, -0.01};
    if (node.isImage() && !CardGeometry::isUnreadablePicture(node))
        return {QRectF(12, h - 10 - font * 1.375, w - 24, font * 1.375), font};
    // Other files, and pictures that cannot be read, have their field at a fixed top whatever the
    // card's size.
    return {QRectF(14, 150, 148, font * 1.375), font};
}

FanCardView::Pose FanCardView::pose(int index, double spread)
{
    static const Pose table[3] = {{0, 0, 0}, {-5, -7, 4}, {4, 8, 2}};
    // Members past the third share the third's pose. The index must not be negative, as only its
    // upper end is limited. At a spread of 1.8 the second card turns by -9 and moves by (-12.6,
    // 7.2); the first stays put at any spread.
    const Pose& at = table[std::min(index, 2)];
    return {at.rotation * spread, at.x * spread, at.y * spread};
}

double FanCardView::spreadFactor(bool open, bool settled, bool reduceMotion)
{
    // With reduced motion an open fan is treated like a closed one: 1 when settled, else 0, which
    // lays the cards straight on top of each other.
    if (open && !reduceMotion) return 1.8;
    return settled ? 1 : 0;
}

void FanCardView::paint(QPainter& p, const QRectF& rect, const Fans::Fan& fan, const QList<Node>& members,
                        const QList<QSizeF>& sizes, const QSizeF& size, double zoom, double spread, bool hover,
                        const CardEnv& env)
{
    Q_UNUSED(hover);
    if (!PaintBands::inBand()) {
        QStringList ids;
        for (const Node& member : members) ids.append(member.id);
        // Brings the faces in line with the members' order, which the loop below relies on when it
        // takes a member's face by its index.
        keepByID(m_faces, m_ids, ids);
    } else if (!std::equal(members.cbegin(), members.cend(), m_ids.cbegin(), m_ids.cend(),
                           [](const Node& member, const QString& id) { return member.id == id; })) {
        // The members' views are made on the main thread; asked in place, as
        // a list of their ids made in every band would copy shared strings.
        PaintBands::missed();
        return;
    }
    // The front member's corner radius serves the shadows and outlines of the whole stack.
    const double radius = members.isEmpty() ? 16 : cardCornerRadius(members.front());
    const QRectF box(rect.topLeft(), size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn from the last member to the first, so the first ends up on top.
    for (qsizetype i = members.size() - 1; i >= 0; --i) {
        NodeCardFace& face = *m_faces[static_cast<size_t>(i)];
        const QSizeF own = i < sizes.size() ? sizes[i] : size;
        const Pose at = pose(static_cast<int>(i), spread);
        p.save();
        // Moving to the box's centre, turning, then moving back by half its size turns the card
        // about its centre rather than its corner.
        p.translate(box.center() + QPointF(at.x, at.y));
        p.rotate(at.rotation);
        p.translate(-box.width() / 2, -box.height() / 2);
        const QRectF local(QPointF(0, 0), size);
        // The shadow goes down before the outline's clip is set, which would cut off what falls
        // outside the card.
        BoxShadow{radius, 2, 10, 0, 0.14}.paint(p, local);
        if (i == 0) {
            // The front card keeps its own size, centred in the fan's box, and is not clipped.
            p.translate((size.width() - own.width()) / 2, (size.height() - own.height()) / 2);
            face.paint(p, QRectF(QPointF(0, 0), own), members[i], own, zoom, 0, env);
        } else {
            // A lower card covers the fan card's box, cut to its outline.
            const double q = std::max(size.width() / own.width(), size.height() / own.height());
            QPainterPath outline;
            outline.addRoundedRect(local, radius, radius);
            // The clip is set before the scaling below, so the corners keep their radius instead
            // of growing by q.
            const OutlineClip cut(p, outline);
            p.translate(local.center());
            // The larger ratio fills the box both ways. A 100 × 100 card in a 200 × 100 box gets q
            // = 2 and becomes 200 × 200, with 50 cut off above and below.
            p.scale(q, q);
            p.translate(-own.width() / 2, -own.height() / 2);
            face.paint(p, QRectF(QPointF(0, 0), own), members[i], own, zoom, 0, env);
        }
        p.restore();
    }
    if (fan.memberIDs.size() >= 4) {
        // Counts the fan's full membership, which may be more than the members drawn.
        const QString count = QString::number(fan.memberIDs.size());
        const QFont font = interFont(11, 600);
        // At least as wide as it is high, so a short count sits in a circle: text 7 wide gives 20,
        // text 15 wide gives 27.
        const double width = std::max(20.0, tabularLine(count, font).width() + 12);
        const QRectF badge(box.left() - 8, box.top() - 8, width, 20);
        p.setPen(noPen());
        p.setBrush(colorFromHex(0x1F1F1C, 0.86));
        p.drawRoundedRect(badge, 10, 10);
        p.setPen(Qt::white);
        drawTabular(p, badge, Qt::AlignCenter, count, font);
    }
    p.restore();
}

} // namespace corbelia
