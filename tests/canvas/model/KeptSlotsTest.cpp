#include "canvas/CanvasFixture.h"

#include "canvas/view/CardLayer.h"
#include "canvas/model/KeptSlots.h"
#include "library/Library.h"

#include <functional>
#include <gtest/gtest.h>

namespace corbelia::test {

using KeptSlotsTest = CanvasFixture;

// Slots kept from frame to frame match slots made afresh after every kind
// of change, and a frame in which nothing changed leaves the list shared
// with the copy taken before it (which the kept picture counts on to skip
// comparing every slot), while one in which anything changed does not.
TEST_F(KeptSlotsTest, FollowEveryChangeAndKeepTheListWhenNothingChanged)
{
    const Node page = add(NodeKind::page, {-300, 0}, std::nullopt, "Page");
    const Node folder = add(NodeKind::folder, {0, 0}, std::nullopt, "Folder");
    const Node link = add(NodeKind::link, {300, 0}, std::nullopt, "Link");
    const Node file = add(NodeKind::file, {0, 260}, std::nullopt, "File");
    StandInWebsites websites;
    const ScopedProvider<CanvasWebsites> guard(&websites);
    showTopLevel();
    ASSERT_EQ(model->cards().size(), 4);

    // The open menu is not part of the model, so it is passed to both ways of making slots.
    std::optional<QString> menu;
    const auto drag = [&](const QString& key, bool moved) {
        CardDrag d;
        d.ids = {key};
        d.lead = key;
        d.moved = moved;
        return d;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        bool changes;
    };
    // Steps build on each other and their order matters: "the same selection again" is no change
    // only because the step before it chose that page, and "all let go" needs something to let go.
    const std::vector<Step> steps = {
        {"nothing", [] {}, false},
        {"one selected (a new order)", [&] { model->setSelection({page.id}); }, true},
        {"the same selection again", [&] { model->setSelection({page.id}); }, false},
        {"two selected (rings)",
         [&] {
             model->setSelection({page.id, file.id});
         },
         true},
        {"hover", [&] { model->setHover(link.id); }, true},
        {"menu open", [&] { menu = QStringLiteral("card:") + folder.id; }, true},
        {"another menu", [&] { menu = QStringLiteral("canvas"); }, true},
        {"renaming", [&] { model->setRenaming(file.id); }, true},
        {"drop target", [&] { model->setDropTarget(folder.id); }, true},
        {"a drag not yet moved", [&] { model->setDrag(drag(link.id, false)); }, true},
        {"a drag moved (dragged on top)", [&] { model->setDrag(drag(link.id, true)); }, true},
        {"website taken", [&] { websites.pendingIDs = {link.id}; }, true},
        {"website capturing", [&] { websites.capturingIDs = {link.id}; }, true},
        {"card retitled",
         [&] {
             // Renaming changes the library alone; refreshCards() then brings the new title into
             // the model's cards.
             ASSERT_TRUE(library->rename(page.id, "Renamed"));
             model->refreshCards();
         },
         true},
        {"all let go",
         [&] {
             model->setDrag(std::nullopt);
             model->setDropTarget(std::nullopt);
             model->setRenaming(std::nullopt);
             model->setHover(std::nullopt);
             model->setSelection({});
             websites.pendingIDs.clear();
             menu.reset();
         },
         true},
        {"nothing again", [] {}, false},
    };
    KeptSlots kept;
    // The first update goes from no slots to four, so it has to report a change.
    EXPECT_TRUE(kept.update(*model, menu));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Copying a QList shares its data until one side is written to, so this copy reveals
        // whether update() touched the list.
        const QList<CardSlot> before = kept.slots();
        // Built separately before the change, so that the last check can tell if update() wrote
        // into data the earlier copy still shares.
        const QList<CardSlot> wasFresh = CardLayer::slots(*model, menu);
        step.change();
        kept.update(*model, menu);
        EXPECT_EQ(kept.slots(), CardLayer::slots(*model, menu));
        EXPECT_EQ(kept.slots().isSharedWith(before), !step.changes);
        EXPECT_EQ(before, wasFresh); // the copy taken before is left as it was
    }
}

} // namespace corbelia::test
