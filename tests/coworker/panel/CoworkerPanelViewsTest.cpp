#include "coworker/panel/AnswerView.h"
#include "coworker/panel/AskBar.h"
#include "coworker/panel/ConversationLists.h"
#include "coworker/panel/CoworkerPanel.h"
#include "coworker/panel/ThreadView.h"
#include "coworker/panel/TurnView.h"
#include "interface/Motion.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace corbelia;

namespace {

CoworkerThread conversation(const QString& title, const QStringList& questions)
{
    CoworkerThread thread = CoworkerThread::fresh();
    thread.title = title;
    for (const QString& question : questions) {
        CoworkerTurn turn;
        turn.id = question;
        turn.question = question;
        turn.done = true;
        thread.turns.append(turn);
    }
    return thread;
}

void keep(QWidget& view, const QString& name)
{
    QImage picture(view.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(40, 40, 44));
    view.render(&picture);
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    picture.save(test::buildDir() + QStringLiteral("/shots/") + name + QStringLiteral(".png"));
}

} // namespace

TEST(CoworkerPanelLayout, ThePanelIsSizedAndPlacedByTheWindow)
{
    EXPECT_DOUBLE_EQ(CoworkerLayer::maxThread(900), 468);
    EXPECT_DOUBLE_EQ(CoworkerLayer::maxMemory(900), 540);
    EXPECT_DOUBLE_EQ(CoworkerLayer::maxThread(980), 506);
    EXPECT_DOUBLE_EQ(CoworkerLayer::maxMemory(960), 572);
    const QRectF wide = CoworkerLayer::panelFrame({1440, 900}, 63.8);
    EXPECT_DOUBLE_EQ(wide.width(), 726);
    EXPECT_DOUBLE_EQ(wide.center().x(), 720);
    EXPECT_DOUBLE_EQ(wide.center().y(), 450 - 27); // 0.03 x 900 above the middle
    EXPECT_DOUBLE_EQ(CoworkerLayer::panelFrame({760, 600}, 100).width(), 760 - 35.2);

    // The height spring is critically damped: it never passes its target.
    HeightSpring spring;
    spring.jump(64);
    spring.aim(400, 0);
    double highest = 0;
    for (double t = 0; t < 1; t += 0.004) highest = std::max(highest, spring.value(t));
    EXPECT_LE(highest, 400.0 + 1e-9);
    EXPECT_NEAR(spring.value(0.5), 400, 0.5);
    EXPECT_FALSE(spring.moving(1.0));
}

TEST(CoworkerPanelViews, WordsOfTheBarListsAndTurns)
{
    EXPECT_EQ(TokenChip::quoteTitle(QStringLiteral("  one line\n\n\t second  ")), u"“one line second”");
    const QString of48 = QString(48, u'a');
    EXPECT_EQ(TokenChip::quoteTitle(of48), u'“' + of48 + u'”');
    EXPECT_EQ(TokenChip::quoteTitle(of48 + u'b'), u'“' + QString(46, u'a') + QStringLiteral("…”"));

    EXPECT_EQ(ThreadView::earlierLabel(2), u"1 earlier message");
    EXPECT_EQ(ThreadView::earlierLabel(5), u"4 earlier messages");

    const Date start = Date::now();
    Date later = start;
    later.seconds += 4.9;
    EXPECT_EQ(Shimmer::line(QStringLiteral("Thinking"), start, later), u"Thinking…");
    later.seconds = start.seconds + 5;
    EXPECT_EQ(Shimmer::line(QStringLiteral("Reading…"), start, later), u"Reading… · 5s");
    EXPECT_EQ(Shimmer::line(QStringLiteral("Thinking"), std::nullopt, later), u"Thinking…");

    const QList<CoworkerThread> listed{
        conversation({}, {QStringLiteral("hi"), QStringLiteral("thanks")}),
        conversation(QStringLiteral("Budget"), {QStringLiteral("hello"), QStringLiteral("sum my budget")}),
        conversation(
            {}, {QStringLiteral("  what changed in the plan for this week and the one after, in short please?\n")}),
        conversation({}, {QStringLiteral("a")}),
        conversation({}, {QStringLiteral("b")}),
        conversation({}, {QStringLiteral("c")}),
    };
    const QList<CoworkerThread> recent = RecentList::chosen(listed);
    ASSERT_EQ(recent.size(), 4);
    EXPECT_EQ(recent[0].title, u"Budget");
    EXPECT_EQ(listedTitle(recent[1]), u"What changed in the plan for this week and the one after,…");
    EXPECT_EQ(RecentList::allLabel(2, 0, false), u"All 2 conversations");
    EXPECT_EQ(RecentList::allLabel(1, 1, false), u"All conversations");
    EXPECT_EQ(RecentList::allLabel(9, 4, true), u"All conversations");
}

TEST(CoworkerPanelViews, AnswerBlocksDrawWithTheirMeasures)
{
    using Item = AnswerBlock::ListItem;
    EXPECT_DOUBLE_EQ(AnswerView::markerWidth({Item{0, 9, {}, "a"}, Item{0, 10, {}, "b"}}), 24.75);
    EXPECT_DOUBLE_EQ(AnswerView::markerWidth({Item{0, 1, {}, "a"}, Item{0, 9, {}, "b"}}), 15.4);
    EXPECT_DOUBLE_EQ(AnswerView::markerWidth({Item{0, {}, {}, "a"}}), 15.4);

    // A first column of 40 characters wraps once the width is known; short
    // columns are narrow, and the natural width decides the overflow.
    const QList<QStringList> rows{{"Name", "Note", "N"}, {QString(40, u'x'), "[a](https://e.com/very/long/path)", "1"}};
    const auto unknown = AnswerView::tableColumns(rows, 0);
    EXPECT_FALSE(unknown.firstWraps);
    EXPECT_FALSE(unknown.overflows);
    const auto known = AnswerView::tableColumns(rows, 600);
    EXPECT_TRUE(known.firstWraps);
    EXPECT_EQ(known.lengths[1], 4); // "[a]" and its target counts as "[a]"
    EXPECT_FALSE(known.wide[1]);
    EXPECT_FALSE(known.overflows);
    EXPECT_TRUE(AnswerView::tableColumns(rows, 120).overflows);

    setReduceMotionOverride(true);
    AnswerView view;
    view.setMarkdown(
        QStringLiteral("## Title\n\nText with **bold** and `code`.\n\n1. one\n2. two\n\n> quoted\n\n```\nlet x = 1 // "
                       "a line longer than the panel is wide, which scrolls sideways rather than wrapping\n```\n\n| a "
                       "| b |\n|---|---|\n| 1 | 2 |\n\n---\n\n\u2063Used Plans"));
    ASSERT_EQ(view.blocks().size(), 8);
    const QList<AnswerPiece*> pieces = view.blockViews();
    // The heading is the paragraph's face, bold.
    auto* heading = qobject_cast<InlineFlow*>(pieces[0]);
    ASSERT_TRUE(heading);
    EXPECT_TRUE(heading->html().contains(QStringLiteral("font-weight:600")));
    // Unchanged blocks keep their views as the answer grows.
    view.setMarkdown(view.markdown() + QStringLiteral(" and Beta"));
    EXPECT_EQ(view.blockViews()[0], pieces[0]);
    EXPECT_NE(view.blockViews()[7], pieces[7]);
    view.resize(630, int(view.heightAt(630)));
    keep(view, QStringLiteral("coworker-answer-blocks"));
    setReduceMotionOverride(std::nullopt);
}
