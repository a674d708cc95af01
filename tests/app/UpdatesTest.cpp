/*
 * Checks the decoding of release notes from JSON and the updater's titles, ready panel and
 * preview. The decoding test is self-contained, while the updater test drives one shared Updates
 * object through forced phases and reads back what it shows. Its steps run in order, since each
 * phase and panel stays set until the next call, and it ends by clearing both.
 */
#include "updates/ReleaseNotes.h"
#include "updates/Updates.h"

#include <gtest/gtest.h>

using namespace corbelia;

TEST(ReleaseNotesResource, DecodesReleasesAndOneBadReleaseEmptiesTheList)
{
    // Carries two keys the decoder does not know, "extra" and "note", which must not fail the
    // release, and repeats version 1.4, which must stay in the list as a third entry.
    const QByteArray good = R"({"releases": [
        {"version": "1.4", "date": "May", "headline": "Faster", "extra": 1,
         "items": [{"icon": "bolt", "title": "Quick", "detail": "Opens at once.", "note": "x"}],
         "fixes": ["one", "two"]},
        {"version": "1.3", "headline": "Calmer", "items": []},
        {"version": "1.4", "headline": "Shadowed", "items": []}]})";
    const QList<ReleaseNotes> releases = ReleaseNotes::decode(good);
    ASSERT_EQ(releases.size(), 3);
    EXPECT_EQ(releases[0].version, QStringLiteral("1.4"));
    EXPECT_EQ(releases[0].date, QStringLiteral("May"));
    ASSERT_EQ(releases[0].items.size(), 1);
    EXPECT_EQ(releases[0].items[0], (ReleaseNotes::Item{"bolt", "Quick", "Opens at once."}));
    EXPECT_EQ(releases[0].fixes, (QStringList{"one", "two"}));
    EXPECT_FALSE(releases[1].date) << "absent, not empty";
    EXPECT_FALSE(releases[1].fixes);

    // The first row opens with a sound release, so an empty result there shows that one missing
    // "items" drops its neighbours too. A null date is refused, though leaving the date out is
    // allowed.
    const char* bad[] = {
        R"({"releases": [{"version": "1.4", "headline": "A", "items": []}, {"version": "1.5", "headline": "B"}]})",
        R"({"releases": [{"version": 14, "headline": "A", "items": []}]})",
        R"({"releases": [{"version": "1.4", "headline": "A", "items": [{"icon": "x", "title": "y"}]}]})",
        R"({"releases": [{"version": "1.4", "headline": "A", "items": [], "fixes": [1]}]})",
        R"({"releases": [{"version": "1.4", "headline": "A", "items": [], "date": null}]})",
        R"({"versions": []})",
        R"(not json)",
        "",
    };
    for (const char* json : bad) EXPECT_TRUE(ReleaseNotes::decode(json).isEmpty()) << json;
}

TEST(UpdateController, TheReadyPanelAndThePreviewNeedSomethingToShow)
{
    Updates& updates = Updates::shared();
    struct Title {
        Updates::Phase phase;
        const char* version;
        const char* menu;
        const char* entry;
    };
    // The phase picks the wording, not the version: downloading with 2.0 still offers a check, and
    // ready without a version drops the number.
    const Title titles[] = {
        {Updates::Phase::idle, "", "Check for Updates…", "Check for updates…"},
        {Updates::Phase::downloading, "2.0", "Check for Updates…", "Check for updates…"},
        {Updates::Phase::ready, "", "Update Corbelia…", "Update Corbelia…"},
        {Updates::Phase::ready, "2.0", "Update to Corbelia 2.0…", "Update to Corbelia 2.0…"},
    };
    for (const Title& t : titles) {
        updates.setPhaseForTesting(t.phase, QString::fromUtf8(t.version));
        EXPECT_EQ(updates.menuTitle(), QString::fromUtf8(t.menu));
        EXPECT_EQ(updates.entryTitle(), QString::fromUtf8(t.entry));
        EXPECT_EQ(updates.isReady(), t.phase == Updates::Phase::ready);
    }

    int changes = 0;
    QObject listener;
    // The listener is declared after the counter and so destroyed first, which ends the connection
    // before the captured counter goes.
    QObject::connect(&updates, &Updates::changed, &listener, [&] { ++changes; });
    for (const Updates::Phase phase : {Updates::Phase::idle, Updates::Phase::checking, Updates::Phase::installing}) {
        updates.setPhaseForTesting(phase);
        updates.setPanel(std::nullopt);
        // Zeroed after the phase and panel are set, so that only a signal from showReadyPanel
        // counts.
        changes = 0;
        updates.showReadyPanel();
        EXPECT_FALSE(updates.hasPanel());
        EXPECT_EQ(changes, 0);
    }
    // No notes carried for a version: the preview raises nothing.
    updates.preview(true, QStringLiteral("9.9"));
    updates.preview(false, QStringLiteral("9.9"));
    EXPECT_FALSE(updates.hasPanel());
    // Installing is left from the loop's last pass, so neither preview call may move the phase.
    EXPECT_EQ(updates.phase(), Updates::Phase::installing);
    EXPECT_FALSE(ReleaseNotes::find(QStringLiteral("9.9")));

    updates.setPhaseForTesting(Updates::Phase::ready, QStringLiteral("3.0"));
    changes = 0;
    updates.showReadyPanel();
    ASSERT_TRUE(updates.panel());
    EXPECT_EQ(changes, 1);
    const ReleaseNotes& notes = updates.panel()->notes;
    EXPECT_EQ(notes.version, QStringLiteral("3.0"));
    EXPECT_EQ(notes.headline, QStringLiteral("A new version of Corbelia"));
    ASSERT_EQ(notes.items.size(), 1);
    EXPECT_EQ(notes.items[0].title, QStringLiteral("Ready to install"));
    // Raised again: the same panel, no change.
    updates.showReadyPanel();
    EXPECT_EQ(changes, 1);
    updates.setPanel(std::nullopt);
    updates.setPhaseForTesting(Updates::Phase::idle);
}
