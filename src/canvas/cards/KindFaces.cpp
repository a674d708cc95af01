/*
 * Connects the canvas's face slots to the view classes that draw each kind of card. A paint looks
 * up the view kept under the slot's key, then passes on the slot values that view's own paint
 * takes. The main thread makes absent views, while bands only read the map, so threads drawing at
 * once never change it.
 */
#include "canvas/cards/KindFaces.h"

#include "canvas/cards/CardFaces.h"
#include "media/PaintBands.h"
#include "library/Library.h"

#include <QPainter>
#include <utility>

namespace corbelia {

namespace {

// The stack opens out while its fan is spread over the canvas; a host that
// animates it (the canvas screen: the deal of a new fan, the opening and
// folding) says how far it is now.
double spreadOf(const CardSlot& slot, const CardEnv& env)
{
    // A spread given by the host wins, even 0; the computed factor is used only when none is set.
    return slot.fanSpread.value_or(FanCardView::spreadFactor(slot.spread, true, env.reduceMotion));
}

} // namespace

template <typename View> View* KindFace<View>::view(const CardSlot& slot) const
{
    if (PaintBands::inBand()) {
        // Looking up through a const map neither inserts nor detaches, which concurrent bands rely
        // on.
        const auto found = std::as_const(m_views).constFind(slot.key());
        if (found != m_views.constEnd()) return found->get();
        PaintBands::missed();
        return nullptr;
    }
    // A new key puts in a null pointer, filled just below.
    std::shared_ptr<View>& kept = m_views[slot.key()];
    if (!kept) {
        if constexpr (std::is_same_v<View, PageCardView>) {
            Library* library = CardFaces::shared().environment().library;
            // A new page view starts from the lines and pictures the library has cached under this
            // key.
            kept = library ? std::make_shared<View>(PageCardView::cachedLines(*library, slot.key()),
                                                    PageCardView::cachedPictures(*library, slot.key()))
                           : std::make_shared<View>();
        } else {
            kept = std::make_shared<View>();
        }
    }
    return kept.get();
}

template <typename View> void KindFace<View>::paint(QPainter& painter, const CardSlot& slot) const
{
    const CardEnv& env = CardFaces::shared().environment();
    if (!env.library) return;
    // The card is drawn from the origin, so the painter must already be moved to the card's place.
    const QRectF rect(QPointF(0, 0), slot.size);
    const double ring = slot.ringed ? ringWidth(slot) : 0;
    View* made = view(slot);
    // Null means a band found no view and has already reported the miss.
    if (!made) return;
    View& face = *made;
    if constexpr (std::is_same_v<View, FanCardView>) {
        if (slot.fan)
            face.paint(painter, rect, *slot.fan, slot.members, slot.memberSizes, slot.size, slot.zoom,
                       spreadOf(slot, env), slot.hover, env);
    } else if constexpr (std::is_same_v<View, FolderCardView>) {
        // An explicit pocketOpen wins; otherwise dropOpen gives fully open (1) or closed (0).
        face.paint(painter, rect, slot.node, slot.count, slot.peeks, slot.zoom,
                   slot.pocketOpen.value_or(slot.dropOpen ? 1 : 0), slot.renaming,
                   ring, env, slot.incoming);
    } else if constexpr (std::is_same_v<View, ImageCardView>) {
        face.paint(painter, rect, slot.node, slot.size, slot.zoom, slot.renaming, env);
    } else if constexpr (std::is_same_v<View, LinkCardView>) {
        face.paint(painter, rect, slot.node, slot.zoom, slot.renaming, slot.loading, slot.waiting, env);
    } else {
        face.paint(painter, rect, slot.node, slot.zoom, slot.renaming, env);
    }
}

// The template bodies live in this source file, so these calls also instantiate them. A new kind
// of view needs its line here.
void installKindFaces()
{
    CardFaces& faces = CardFaces::shared();
    faces.install(FaceKind::fan, std::make_unique<KindFace<FanCardView>>());
    faces.install(FaceKind::folder, std::make_unique<KindFace<FolderCardView>>());
    faces.install(FaceKind::image, std::make_unique<KindFace<ImageCardView>>());
    faces.install(FaceKind::file, std::make_unique<KindFace<FileCardView>>());
    faces.install(FaceKind::page, std::make_unique<KindFace<PageCardView>>());
    faces.install(FaceKind::link, std::make_unique<KindFace<LinkCardView>>());
}

} // namespace corbelia
