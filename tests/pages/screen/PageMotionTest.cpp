// How the page screen's overlays come and go: the outline's card and the
// column's bottom fade, caught half way in slow motion and read from what
// they draw.

#include "panes/SharedLibrary.h"
#include "support/TestSupport.h"

#include "canvas/model/CanvasModel.h"
#include "interface/Motion.h"
#include "interface/Presence.h"
#include "library/Library.h"
#include "pages/screen/PageColumn.h"
#include "pages/screen/PageScreen.h"
#include "pages/tools/PageOutline.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

// Slow enough to find each motion under way many times over.
const bool slowed = [] {
    qputenv("CORBELIA_SLOWMO", "20");
    return true;
}();

QString page(int sections)
{
    QStringList blocks;
    for (int s = 0; s < sections; ++s) {
        blocks << QStringLiteral(
                      R"({"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Part %1"}]})")
                      .arg(s + 1);
        for (int p = 0; p < 5; ++p)
            blocks << QStringLiteral(R"({"type":"paragraph","content":[{"type":"text","text":"Line %1 of part %2, )"
                                     R"(long enough to wrap once or twice across the reading column."}]})")
                          .arg(p + 1)
                          .arg(s + 1);
    }
    return QStringLiteral(R"({"type":"doc","content":[)") + blocks.join(u',') + QStringLiteral("]}");
}

class PageMotionTest : public test::SharedLibrary {
protected:
    void SetUp() override
    {
        test::SharedLibrary::SetUp();
        setReduceMotionOverride(false);
        node = add(NodeKind::page, QStringLiteral("Long walk"));
        ASSERT_TRUE(library().savePage(node.id, page(6)));
        window.resize(1100, 760);
        model = std::make_unique<CanvasModel>(library());
        screen = new PageScreen(*library().node(node.id), *model, std::nullopt, &window);
        screen->setGeometry(window.rect());
        window.show();
        column = screen->column();
        ASSERT_TRUE(test::waitUntil([&] { return screen->settled() && column->headings().size() == 6; }));
    }
    void TearDown() override
    {
        delete screen;
        model.reset();
        setReduceMotionOverride(std::nullopt);
        test::SharedLibrary::TearDown();
    }
    QScrollArea* scroll() const { return column->findChild<QScrollArea*>(QStringLiteral("PageColumnScroll")); }

    Node node;
    // Made once the fixture has given the library its folder.
    std::unique_ptr<CanvasModel> model;
    QWidget window;
    PageScreen* screen = nullptr;
    PageColumn* column = nullptr;
};

// What the card shows each turn until `done`: its opacity and scale, and
// whether it was seen part way.
struct Seen {
    double lowestScale = 1;
    bool partWay = false;
    bool shownWhileMoving = true;
};
Seen watch(QWidget* card, Presence* presence, const std::function<bool()>& done)
{
    Seen seen;
    test::waitUntil(
        [&] {
            if (presence->moving()) {
                seen.lowestScale = std::min(seen.lowestScale, presence->scale());
                seen.partWay |= presence->opacity() > 0.05 && presence->opacity() < 0.95;
                seen.shownWhileMoving &= card->isVisible();
            }
            return done();
        },
        std::chrono::seconds(10));
    return seen;
}

TEST_F(PageMotionTest, TheOutlineCardGrowsInAndSinksOutAsItFades)
{
    PageOutline* outline = column->outline();
    ASSERT_TRUE(outline->isVisible());
    outline->openCard();
    auto* card = column->findChild<QWidget*>(QStringLiteral("PageOutlineCard"));
    ASSERT_TRUE(card);
    auto* presence = card->findChild<Presence*>();
    ASSERT_TRUE(presence) << "the card shows and hides at once";
    ASSERT_TRUE(presence->moving());
    const Seen in = watch(card, presence, [&] { return !presence->moving(); });
    EXPECT_TRUE(in.partWay) << "it fades in";
    EXPECT_NEAR(in.lowestScale, 0.97, 0.01) << "from 0.97";
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(presence->scale(), 1.0);
    EXPECT_EQ(presence->opacity(), 1.0);
    EXPECT_FALSE(card->graphicsEffect()) << "shown, it paints straight";

    outline->closeCard(0);
    ASSERT_TRUE(test::waitUntil([&] { return presence->moving(); }));
    EXPECT_TRUE(card->isVisible()) << "it is seen going";
    const Seen out = watch(card, presence, [&] { return !presence->moving(); });
    EXPECT_TRUE(out.partWay) << "it fades out";
    EXPECT_TRUE(out.shownWhileMoving);
    EXPECT_NEAR(out.lowestScale, 0.98, 0.01) << "to 0.98";
    EXPECT_FALSE(card->isVisible());
    EXPECT_FALSE(outline->cardOpen());

    // Opened again while it goes, it turns round from where it is.
    outline->openCard();
    ASSERT_TRUE(test::waitUntil([&] { return presence->opacity() > 0.3; }));
    outline->closeCard(0);
    ASSERT_TRUE(test::waitUntil([&] { return presence->opacity() < 0.25; }));
    outline->openCard();
    EXPECT_TRUE(presence->moving());
    EXPECT_GT(presence->opacity(), 0.0) << "no jump back to nothing";
    EXPECT_TRUE(test::waitUntil([&] { return !presence->moving(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(card->isVisible());
    outline->closeCard(0);
    EXPECT_TRUE(test::waitUntil([&] { return !card->isVisible(); }, std::chrono::seconds(10)));
}

TEST_F(PageMotionTest, TheBottomFadeEasesOutWhenTheEndComesNear)
{
    auto* fade = column->findChild<QWidget*>(QStringLiteral("PageBottomFade"));
    ASSERT_TRUE(fade);
    // How strong the fade is drawn: its bottom row is the veil at full strength.
    const auto strength = [&] {
        QImage drawn(fade->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        fade->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        return qAlpha(drawn.pixel(drawn.width() / 2, drawn.height() - 1)) / 255.0;
    };
    QScrollBar* bar = scroll()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 600) << "a page long enough to have more below";
    ASSERT_TRUE(test::waitUntil([&] { return column->moreBelow() && strength() > 0.99; }, std::chrono::seconds(10)));

    // At the end nothing more is below: the fade goes, on an ease-out, so
    // it is seen part way and drops fastest at the start.
    bar->setValue(bar->maximum());
    ASSERT_FALSE(column->moreBelow());
    std::vector<double> samples;
    test::waitUntil(
        [&] {
            samples.push_back(strength());
            return samples.back() < 0.01;
        },
        std::chrono::seconds(10));
    ASSERT_GE(samples.size(), 3u);
    EXPECT_GT(samples.front(), 0.5) << "it did not vanish at once";
    EXPECT_LT(samples.back(), 0.01);
    const auto partWay = std::count_if(samples.begin(), samples.end(), [](double s) { return s > 0.05 && s < 0.95; });
    EXPECT_GE(partWay, 2) << "seen fading";

    // Back up, it returns the same way.
    bar->setValue(0);
    ASSERT_TRUE(column->moreBelow());
    EXPECT_LT(strength(), 0.5) << "it did not show at once";
    EXPECT_TRUE(test::waitUntil([&] { return strength() > 0.99; }, std::chrono::seconds(10)));
}

} // namespace
} // namespace corbelia
