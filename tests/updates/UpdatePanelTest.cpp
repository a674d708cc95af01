/*
 * Puts the update card on a real window and checks its texts, its size and place, its keys and
 * clicks, and what assistive technologies read from it. The card tests build release notes by hand
 * and push a panel into an Updates object; the layer over the window answers by fading a card in,
 * and the results of clicks and keys are read back from Updates. A panel has to be raised, and its
 * fade waited for, before the card or its buttons are looked up.
 */
#include "interface/Buttons.h"
#include "support/TestSupport.h"
#include "support/LocalServer.h"
#include "updates/UpdatePanel.h"
#include "updates/TestSigner.h"
#include "updates/Updates.h"

#include <QAbstractButton>
#include <QAccessible>
#include <functional>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace corbelia;
using test::waitUntil;

namespace {

// Items are numbered from 1 and take the icons in turn, so a fifth item starts again with "bolt".
// The fixes all read the same because the card shows how many there are, not what they say.
ReleaseNotes notes(int items, int fixes, std::optional<QString> date)
{
    ReleaseNotes n;
    n.version = QStringLiteral("1.5");
    n.date = std::move(date);
    n.headline = QStringLiteral("Quicker canvases, calmer pages and a palette that finds what you mean");
    const char* icons[] = {"bolt", "doc.text", "magnifyingglass", "sparkles"};
    for (int i = 0; i < items; ++i)
        n.items.append({QString::fromLatin1(icons[i % 4]), QStringLiteral("Item %1").arg(i + 1),
                        QStringLiteral("What this change brings, in a sentence long enough to wrap onto a second line "
                                       "inside the card.")});
    QStringList list;
    for (int i = 0; i < fixes; ++i) list << QStringLiteral("fix");
    n.fixes = list;
    return n;
}

class UpdatePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected date is spelled the American way, "March 14, 2026", so the default locale
        // is pinned here and put back to C in TearDown.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        server.route("/feed.json", {{}, "application/json", 200, true});
        QProcessEnvironment env;
        // The feed address reaches Updates through the environment handed to its constructor, so
        // it has to be filled in before the object is made.
        env.insert(QStringLiteral("CORBELIA_FEED_URL"), server.url(QStringLiteral("/feed.json")).toString());
        updates = std::make_unique<Updates>(env);
        Updates::Setup setup;
        setup.downloads = dir.path();
        setup.target = dir.filePath(QStringLiteral("corbelia"));
        setup.publicKey = test::TestSigner().publicKey();
        // Set before start(), so that downloads and the install target point into the temporary
        // folder from the beginning.
        updates->setSetupForTesting(setup);
        updates->start();
        window.resize(1440, 900);
        // The window is the parent and owns the layer. The layer also refers to the Updates
        // object, which is declared before the window and therefore outlives both.
        layer = new UpdatePanelLayer(*updates, &window);
        // The layer gets its size by hand from the 1440 by 900 window. The centring checks below
        // count on these numbers.
        layer->setGeometry(window.rect());
        window.show();
    }
    void TearDown() override
    {
        // The host is static, and a test may have installed functions that capture its own locals.
        // Clearing it keeps the next test from calling into them.
        Updates::setHost({});
        QLocale::setDefault(QLocale::c());
    }
    // Raises a panel and waits for it to fade fully in.
    UpdatePanel* raise(Updates::Panel::Kind kind, const ReleaseNotes& shown)
    {
        // The ready form needs a matching phase as well as a panel. The updated form leaves the
        // phase as it was, which the keyboard test relies on.
        if (kind == Updates::Panel::Kind::ready) updates->setPhaseForTesting(Updates::Phase::ready, shown.version);
        updates->setPanel(Updates::Panel{kind, shown});
        // An expectation rather than an assertion, because the method returns a value. The card
        // may therefore be null after a timeout, and callers that use it check it first.
        EXPECT_TRUE(waitUntil([&] { return layer->shown() == 1.0 && layer->card() && layer->card()->isVisible(); }));
        return layer->card();
    }
    QImage shot(const QString& name)
    {
        const QImage image = window.grab().toImage();
        image.save(test::shotPath(name));
        return image;
    }
    template <typename T>
    T* button(const char* name)
    {
        // Matches both the type and the object name, and gives null when no card is up or the form
        // has no such button.
        return layer->card() ? layer->card()->findChild<T*>(QLatin1String(name)) : nullptr;
    }

    test::LocalServer server;
    QTemporaryDir dir;
    std::unique_ptr<Updates> updates;
    QWidget window;
    UpdatePanelLayer* layer = nullptr;
};

TEST_F(UpdatePanelTest, TheVersionLineAndTheFixesLine)
{
    struct Line {
        std::optional<QString> date;
        const char* line;
    };
    // A date that is not in year-month-day form is treated like a missing one: the line falls back
    // to the version alone instead of showing the raw text.
    for (const Line& l : {Line{QStringLiteral("2026-03-14"), "Corbelia 1.5 · March 14, 2026"},
                          Line{QStringLiteral("14.03.2026"), "Corbelia 1.5"}, Line{std::nullopt, "Corbelia 1.5"}})
        EXPECT_EQ(UpdatePanel::versionLine(notes(1, 0, l.date)), QString::fromUtf8(l.line));
    EXPECT_EQ(UpdatePanel::fixesLine(0), std::nullopt);
    EXPECT_EQ(UpdatePanel::fixesLine(1), QStringLiteral("Plus a smaller fix."));
    EXPECT_EQ(UpdatePanel::fixesLine(2), QStringLiteral("Plus 2 smaller fixes."));
}

TEST_F(UpdatePanelTest, TheReadyCardSaysWhatTheUpdateBringsAndOffersTheRestart)
{
    UpdatePanel* card = raise(Updates::Panel::Kind::ready, notes(3, 2, QStringLiteral("2026-03-14")));
    ASSERT_TRUE(card);
    EXPECT_TRUE(layer->isVisible());
    const QImage image = shot(QStringLiteral("update-panel-ready"));
    EXPECT_EQ(card->width(), 506);
    // QRect puts the centre of an even width on the left of the two middle pixels. A card 506 wide
    // in 1440 runs from 467 to 972, whose middle rounds down to 719.
    EXPECT_EQ(card->geometry().center().x(), 720 - 1) << "centred in the window";
    EXPECT_NEAR(card->geometry().center().y(), 450, 1);
    EXPECT_TRUE(button<AccentButton>("UpdatePanelUpdateNow"));
    EXPECT_TRUE(button<GlassSecondaryButton>("UpdatePanelLater"));
    // The card is white on a window it does not dim.
    EXPECT_EQ(image.pixelColor(card->geometry().center().x(), card->geometry().top() + 6), QColor(Qt::white));

    // Many items: the card grows instead of scrolling.
    const int shortHeight = card->height();
    UpdatePanel* tall = raise(Updates::Panel::Kind::ready, notes(6, 1, std::nullopt));
    ASSERT_TRUE(tall);
    // Three more items have to add over 200 pixels, about 67 each. Both cards carry a fixes line,
    // so that line does not explain the difference.
    EXPECT_GT(tall->height(), shortHeight + 200);
    shot(QStringLiteral("update-panel-ready-tall"));

    // "Later" and a click beside the card close it; the update stays ready.
    button<GlassSecondaryButton>("UpdatePanelLater")->click();
    EXPECT_FALSE(updates->hasPanel());
    EXPECT_EQ(updates->phase(), Updates::Phase::ready);
    raise(Updates::Panel::Kind::ready, notes(1, 0, std::nullopt));
    // The card's left edge is near 467, so this point falls on the layer beside it.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_FALSE(updates->hasPanel());
    // The panel is gone at once, but the layer stays visible until it has faded out, so this has
    // to be waited for.
    ASSERT_TRUE(waitUntil([&] { return !layer->isVisible(); })) << "gone, the window has its clicks back";
}

TEST_F(UpdatePanelTest, ReturnAndEscapeActOnTheCardAndNothingElseDoes)
{
    raise(Updates::Panel::Kind::ready, notes(2, 0, std::nullopt));
    // One raised panel serves the whole loop, since none of these presses may close it.
    for (const Qt::KeyboardModifier held : {Qt::ControlModifier, Qt::ShiftModifier, Qt::AltModifier, Qt::MetaModifier}) {
        // Keys go to the window's handle, not straight to the card, so the test also covers how a
        // key press finds its way to the card.
        QTest::keyClick(window.windowHandle(), Qt::Key_Return, held);
        EXPECT_TRUE(updates->hasPanel()) << "a held modifier leaves Return to the window";
    }
    QTest::keyClick(window.windowHandle(), Qt::Key_A);
    EXPECT_TRUE(updates->hasPanel());
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    EXPECT_FALSE(updates->hasPanel()) << "Return in the ready form is Update now";
    EXPECT_EQ(updates->phase(), Updates::Phase::installing);

    raise(Updates::Panel::Kind::updated, notes(2, 0, std::nullopt));
    // Keypad Enter arrives with the keypad modifier set. That one must not count as a held
    // modifier, unlike the four tried above.
    QTest::keyClick(window.windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(updates->hasPanel()) << "keypad Enter continues in the updated form";
    EXPECT_EQ(updates->phase(), Updates::Phase::installing) << "and installs nothing";
    for (const Updates::Panel::Kind kind : {Updates::Panel::Kind::ready, Updates::Panel::Kind::updated}) {
        raise(kind, notes(1, 0, std::nullopt));
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape, Qt::ShiftModifier);
        EXPECT_FALSE(updates->hasPanel()) << "Escape closes with any modifier";
    }
}

TEST_F(UpdatePanelTest, TheUpdatedCardLinksToEverythingThatChanged)
{
    QList<QUrl> opened;
    // The last function receives the address instead of a browser, so the link's click can be read
    // from the list.
    Updates::setHost({[] { return false; }, [] { return false; }, [&](const QUrl& url) { opened << url; }});
    UpdatePanel* card = raise(Updates::Panel::Kind::updated, notes(3, 0, QStringLiteral("2026-03-14")));
    ASSERT_TRUE(card);
    shot(QStringLiteral("update-panel-updated"));
    EXPECT_FALSE(card->findChild<GlassSecondaryButton*>()) << "no Later in the updated form";
    // Looks for the first button by type alone. The name check that follows proves that it is the
    // link and not the Continue button.
    auto* link = card->findChild<QAbstractButton*>();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->accessibleName(), QStringLiteral("Everything that changed"));
    link->click();
    EXPECT_EQ(opened, QList<QUrl>{Updates::releaseNotesURL(QStringLiteral("1.5"))});
    EXPECT_TRUE(updates->hasPanel()) << "the card stays up";
    button<AccentButton>("UpdatePanelContinue")->click();
    EXPECT_FALSE(updates->hasPanel());
}

// What assistive technologies meet: a modal card, its headline a heading,
// each item one element read by its title and detail.
TEST_F(UpdatePanelTest, AssistiveTechnologiesReadTheCardAsAModalDialogWithAHeading)
{
    UpdatePanel* card = raise(Updates::Panel::Kind::ready, notes(2, 0, std::nullopt));
    ASSERT_TRUE(card);
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(card);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_TRUE(dialog->state().modal);

    QStringList headings;
    QStringList elements;
    // A std::function because the walk calls itself. An invisible node is skipped together with
    // what lies under it, and item texts are noted with their number of children, so "/0" marks a
    // node with nothing further to read.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child || child->state().invisible) continue;
            if (child->role() == QAccessible::Heading) headings << child->text(QAccessible::Name);
            if (child->role() == QAccessible::StaticText && child->text(QAccessible::Name).startsWith(u"Item"))
                elements << child->text(QAccessible::Name) + QStringLiteral("/") + QString::number(child->childCount());
            walk(child);
        }
    };
    walk(dialog);
    // Comparing whole lists also rules out a second heading.
    EXPECT_EQ(headings, QStringList{notes(0, 0, std::nullopt).headline});
    const QString detail = notes(1, 0, std::nullopt).items[0].detail;
    EXPECT_EQ(elements, (QStringList{QStringLiteral("Item 1, ") + detail + QStringLiteral("/0"),
                                     QStringLiteral("Item 2, ") + detail + QStringLiteral("/0")}))
        << "each item is one element, its texts not read again";
}

} // namespace
