#include "coworker/Coworker.h"
#include "coworker/memory/CoworkerMemory.h"
#include "coworker/memory/MemoryPanel.h"
#include "coworker/panel/AnswerView.h"
#include "coworker/panel/AskBar.h"
#include "coworker/panel/CaretFollower.h"
#include "coworker/panel/ConversationLists.h"
#include "coworker/panel/CoworkerPanel.h"
#include "coworker/panel/ThreadView.h"
#include "coworker/panel/TurnView.h"
#include "interface/AnimationClock.h"
#include "interface/Motion.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "support/PinnedMotion.h"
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

// The rows of `picture` that hold light ink, as runs of [first, last].
QList<std::pair<int, int>> inkRows(const QImage& picture, int left, int right)
{
    QList<std::pair<int, int>> runs;
    for (int y = 0; y < picture.height(); ++y) {
        bool ink = false;
        for (int x = left; x < right && !ink; ++x) ink = qGray(picture.pixel(x, y)) > 140;
        if (!ink) continue;
        if (!runs.isEmpty() && runs.last().second == y - 1)
            runs.last().second = y;
        else
            runs.append({y, y});
    }
    return runs;
}

// Where the ask field's area is scrolled to, and how far it can go.
int scrolledTo(const AskBar& bar)
{
    return bar.findChild<QScrollArea*>()->verticalScrollBar()->value();
}

int scrollEnd(const AskBar& bar)
{
    return bar.findChild<QScrollArea*>()->verticalScrollBar()->maximum();
}

// The caret's line, in the area's viewport, grown by the follower's margin.
QRectF caretBand(const AskBar& bar)
{
    const AskField* field = bar.field();
    const std::optional<CaretFollower::Line> line = CaretFollower::caretLine(field, field->textCursor().position());
    if (!line) return {};
    const QPoint at = field->mapTo(bar.findChild<QScrollArea*>()->viewport(), QPoint(0, 0));
    return line->rect.translated(at).adjusted(0, -6.6, 0, 6.6);
}

MemoryEntry note(const QString& id, const QString& title)
{
    return MemoryEntry{id, MemoryKind::topic, title, QStringLiteral("A line about ") + title, QString(),
                       Date::fromSeconds(1000)};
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

TEST(CoworkerPanelViews, TheAskFieldsLinesStandOnTheirPitchAndTheCaretsLineStaysInSight)
{
    test::PinnedMotion still(true);
    Coworker::shared().setDraft(QString());
    QWidget window;
    window.resize(726, 300);
    // Half of a room of 255.2 gives the area its least height, 127.6.
    AskBar bar(255.2, &window);
    window.show();
    const auto fit = [&bar] { bar.setGeometry(0, 0, 726, int(bar.heightAt(726))); };
    fit();
    QObject::connect(&bar, &AskBar::grew, &bar, fit);
    AskField* field = bar.field();

    // A line for the field, 26.4 more for each line after it.
    struct Lines {
        QString text;
        double height;
    };
    for (const Lines& c : {Lines{QString(), 35.2}, Lines{QStringLiteral("Hg"), 35.2},
                           Lines{QStringLiteral("Hg\nHg"), 61.6}, Lines{QStringLiteral("a\nb\nc\nd\ne"), 140.8}}) {
        field->setDraft(c.text);
        EXPECT_NEAR(field->heightAt(600), c.height, 1e-9) << c.text.toStdString();
    }

    // Drawn, the ink of each line is centred on its 26.4 band: the first
    // 17.6 below the field's top, the next ones 26.4 further down each.
    field->setDraft(QStringLiteral("Hg\nHg\nHg"));
    QCoreApplication::processEvents();
    fit();
    // The ink alone: the shown window gave the field the keyboard, and its
    // caret would stand in the measured columns.
    field->clearFocus();
    const QRect area = field->geometry().translated(field->mapTo(&bar, QPoint(0, 0)) - field->pos());
    QImage picture(bar.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(30, 30, 34));
    bar.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    picture.save(test::buildDir() + QStringLiteral("/shots/coworker-field-lines.png"));
    const QList<std::pair<int, int>> lines = inkRows(picture, area.left(), area.left() + 60);
    ASSERT_EQ(lines.size(), 3);
    const double firstCentre = (lines[0].first + lines[0].second + 1) / 2.0 - area.top();
    EXPECT_NEAR(firstCentre, 17.6, 1.5);
    EXPECT_NEAR(lines[1].first - lines[0].first, 26.4, 1.01);
    EXPECT_NEAR(lines[2].first - lines[0].first, 52.8, 1.01);

    // The prompt stands where the first line of text would.
    field->setDraft(QString());
    field->setPrompt(QStringLiteral("Hg"));
    picture.fill(QColor(30, 30, 34));
    bar.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    const QList<std::pair<int, int>> prompt = inkRows(picture, area.left(), area.left() + 60);
    ASSERT_EQ(prompt.size(), 1);
    EXPECT_NEAR(prompt[0].first, lines[0].first, 1);

    // Typed past the area's height, the area scrolls along with the caret.
    field->setFocus();
    for (int i = 0; i < 10; ++i) {
        if (i > 0) QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(field, QStringLiteral("line %1").arg(i));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(Coworker::shared().draft().count(u'\n'), 9);
    ASSERT_GT(scrollEnd(bar), 100);
    EXPECT_EQ(scrolledTo(bar), scrollEnd(bar)) << "typing on the last line shows the area's bottom";

    QTest::keyClick(field, Qt::Key_Home, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(scrolledTo(bar), 0) << "the first line shows the area's top";

    // Each key is handled, and followed, before the next one arrives.
    const auto press = [field](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(field, key, modifiers);
        QCoreApplication::processEvents();
    };
    // Walking down, every line comes into sight with its margin (the last
    // with the area's bottom), and the area only moves when a line would
    // leave it.
    const int viewport = bar.findChild<QScrollArea*>()->viewport()->height();
    int before = scrolledTo(bar);
    for (int i = 1; i < 10; ++i) {
        press(Qt::Key_Down);
        const QRectF band = caretBand(bar);
        EXPECT_GE(band.top(), -1) << "line " << i;
        if (i < 9)
            EXPECT_LE(band.bottom(), viewport + 1) << "line " << i;
        else
            EXPECT_EQ(scrolledTo(bar), scrollEnd(bar));
        EXPECT_GE(scrolledTo(bar), before) << "line " << i;
        before = scrolledTo(bar);
    }
    press(Qt::Key_Up);
    EXPECT_EQ(scrolledTo(bar), before) << "a line in sight does not move the area";

    // A selection grown downwards keeps its end in sight; grown upwards,
    // its start.
    press(Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 9; ++i) press(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(scrolledTo(bar), scrollEnd(bar));
    press(Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 9; ++i) press(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(scrolledTo(bar), 0);

    // Another text view of the window does not move the area.
    QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    const int resting = scrolledTo(bar);
    QTextEdit other(&window);
    other.setGeometry(0, 200, 300, 80);
    other.show();
    other.setFocus();
    QTest::keyClicks(&other, QStringLiteral("elsewhere"));
    QTest::keyClick(&other, Qt::Key_Home, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(scrolledTo(bar), resting);
    Coworker::shared().setDraft(QString());
}

TEST(CoworkerPanelViews, TheMemoryPanelTakesThePanelAndSpringsOnlyWhileItMorphs)
{
    test::PinnedMotion moving(false);
    setAnimationClockOverride(100);
    CoworkerMemory& memory = CoworkerMemory::shared();
    CoworkerPanel panel(468, 540);
    panel.resize(726, 400);
    panel.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.springing()) << "the first measure is taken as it is";

    memory.showView();
    EXPECT_EQ(panel.bodyKind(), u"memory");
    EXPECT_TRUE(panel.bar()->isHidden()) << "the memory panel takes the bar's place too";
    ASSERT_TRUE(panel.memoryPanel());

    struct Step {
        double at;
        MemoryEntries entries;
        bool springs;
    };
    const Step steps[] = {
        {100.2, {note("a", "Alpha"), note("b", "Beta"), note("c", "Gamma")}, true}, // inside the window
        {100.4, {note("a", "Alpha")}, false},                                        // its end is outside
        {101.5, {note("a", "Alpha"), note("b", "Beta")}, false},
    };
    for (const Step& step : steps) {
        setAnimationClockOverride(step.at);
        const double before = panel.contentHeight(726);
        memory.setEntries(step.entries);
        QCoreApplication::processEvents();
        ASSERT_NE(panel.contentHeight(726), before) << step.at;
        EXPECT_EQ(panel.springing(), step.springs) << step.at;
        if (!step.springs) {
            EXPECT_DOUBLE_EQ(panel.shownHeight(), panel.contentHeight(726)) << step.at;
        }
    }

    // An editor opening or closing opens the window again: a change with it
    // springs, where at rest (101.5 above) the same kind of change jumped.
    setAnimationClockOverride(103);
    memory.setEditing(QStringLiteral("b"));
    memory.setEntries({note("a", "Alpha"), note("b", "Beta"), note("c", "Gamma")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.springing()) << "an editor opened";
    setAnimationClockOverride(104);
    ASSERT_FALSE(panel.springing());
    memory.setEditing(std::nullopt);
    memory.setEntries({note("a", "Alpha"), note("b", "Beta")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.springing()) << "the editor closed";

    // Going back brings the bar back, and the height springs to it.
    setAnimationClockOverride(106);
    memory.hideView();
    QCoreApplication::processEvents();
    EXPECT_NE(panel.bodyKind(), u"memory");
    EXPECT_FALSE(panel.bar()->isHidden());
    EXPECT_FALSE(panel.memoryPanel());
    EXPECT_TRUE(panel.springing());
    setAnimationClockOverride(107);
    EXPECT_FALSE(panel.springing());
    EXPECT_NEAR(panel.shownHeight(), 64, 0.5);
    memory.setEntries({});
    setAnimationClockOverride(std::nullopt);
}

// A new status is a new line: it fades in over 0.2 s, while the line it
// replaces goes at once; the same status again does not fade.
TEST(CoworkerPanelViews, ANewStatusLineFadesIn)
{
    test::PinnedMotion still(true); // plain ink, no sweeping band
    setAnimationClockOverride(100);
    Shimmer shimmer;
    shimmer.resize(300, 25);
    shimmer.set(QStringLiteral("Thinking"), std::nullopt);
    const auto brightestInk = [&] {
        QImage picture(shimmer.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(40, 40, 44));
        shimmer.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        int most = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) most = std::max(most, qGray(picture.pixel(x, y)));
        return most;
    };
    const int whole = brightestInk();
    EXPECT_GT(whole, 150) << "white at 62 % over the glass";
    shimmer.set(QStringLiteral("Thinking"), std::nullopt);
    EXPECT_EQ(brightestInk(), whole);

    shimmer.set(QStringLiteral("Reading Plans"), std::nullopt);
    EXPECT_DOUBLE_EQ(shimmer.arrival(), 0);
    EXPECT_LT(brightestInk(), 50) << "nothing of either line yet";
    const double fade = 0.2 * slowMotion();
    setAnimationClockOverride(100 + fade / 2);
    EXPECT_GT(shimmer.arrival(), 0.5); // the curve starts fast
    EXPECT_LT(shimmer.arrival(), 1);
    setAnimationClockOverride(100 + fade + 0.01);
    EXPECT_DOUBLE_EQ(shimmer.arrival(), 1);
    EXPECT_NEAR(brightestInk(), whole, 2);
    setAnimationClockOverride(std::nullopt);
}
