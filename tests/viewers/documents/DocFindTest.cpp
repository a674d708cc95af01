/*
 * Tests the find model and the bar on top of it against a fake engine that counts phrases in a
 * fixed string. The model reaches an engine through three callbacks, count, show and clear; the
 * fake logs what it is asked, so a test can check the calls as well as the result. Searches are
 * scheduled, not run at once: a test sets a query, schedules, waits with settle and then reads the
 * count. Holding replies back separates asking from answering, which stages the late answers. The
 * bar is checked first through its text functions and then live, with focus and key events.
 */
#include "interface/Announcer.h"
#include "interface/FindBar.h"
#include "interface/FindBarChrome.h"
#include "viewers/documents/DocFind.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// An engine over a fixed text that records what it was asked; it answers
// at once, or holds its answers back until told to give them.
struct FakeEngine {
    explicit FakeEngine(const QString& t) : text(t) {}
    QString text;
    bool holdAnswers = false;
    // The phrase is kept beside its reply so that answerAll can still work out the right number
    // later.
    std::vector<std::pair<QString, std::function<void(int)>>> held;
    // Phrase, match number counted from 1, and direction: 0 when a fresh count shows its first
    // match, otherwise the delta of the step.
    std::vector<std::tuple<QString, int, int>> shown;
    int counts = 0;
    int clears = 0;

    int matches(const QString& phrase) const { return int(text.count(phrase, Qt::CaseInsensitive)); }
    // The callbacks capture this, so the fake has to stay alive and in place for as long as a
    // model may call them.
    DocFind::Engine engine()
    {
        DocFind::Engine e;
        e.count = [this](const QString& phrase, std::function<void(int)> reply) {
            ++counts;
            if (holdAnswers)
                held.emplace_back(phrase, std::move(reply));
            else
                reply(matches(phrase));
        };
        e.show = [this](const QString& phrase, int index, int direction) { shown.emplace_back(phrase, index, direction); };
        e.clear = [this] { ++clears; };
        return e;
    }
    void answerAll()
    {
        // The list is moved out first, so a reply that sets off another count can append to held
        // without upsetting the loop.
        auto answers = std::move(held);
        held.clear();
        for (auto& [phrase, reply] : answers) reply(matches(phrase));
    }
};

// Pending ends once the engine has been asked, not once it has answered: with answers held back
// this still returns true.
bool settle(DocFind& find)
{
    return test::waitUntil([&] { return !find.searchPending(); });
}

} // namespace

TEST(DocFind, WithoutAnEngineItNeitherOpensNorSteps)
{
    DocFind find;
    find.open();
    EXPECT_FALSE(find.isOpen());
    EXPECT_EQ(find.focusTurn(), 0);
    EXPECT_EQ(find.placeholderText(), QStringLiteral("Find in document"));
    EXPECT_FALSE(find.noText());
    FakeEngine fake(QStringLiteral("alpha beta alpha"));
    const int token = find.attach(fake.engine());
    find.open();
    EXPECT_TRUE(find.isOpen());
    // The turn is a counter, not a flag, so a second open is noticeable although isOpen stays
    // true.
    EXPECT_EQ(find.focusTurn(), 1);
    find.open();
    EXPECT_EQ(find.focusTurn(), 2) << "asking again only gives the field the focus";
    find.detach(token);
    EXPECT_FALSE(find.hasEngine());
    find.step(1);
    EXPECT_EQ(find.current(), 0);
}

TEST(DocFind, CountsOnePauseAfterTypingAndWrapsWhenStepping)
{
    DocFind find;
    FakeEngine fake(QStringLiteral("one two one three one"));
    find.attach(fake.engine());
    find.open();
    ASSERT_TRUE(settle(find));
    EXPECT_EQ(fake.counts, 0) << "an empty phrase searches nothing";
    // The three schedules follow one another without a wait, so they end in a single count, for
    // the last phrase.
    for (const char* typed : {"o", "on", "one"}) {
        find.setQuery(QString::fromLatin1(typed));
        find.scheduleSearch();
    }
    ASSERT_TRUE(settle(find));
    EXPECT_EQ(fake.counts, 1);
    EXPECT_EQ(find.count(), 3);
    EXPECT_EQ(find.current(), 1);
    EXPECT_TRUE(find.finished());
    ASSERT_EQ(fake.shown.size(), 1u);
    EXPECT_EQ(fake.shown.back(), std::make_tuple(QStringLiteral("one"), 1, 0));

    struct Step {
        int delta;
        int current;
    };
    // With three matches and the first one current, the steps go 1 to 3 by wrapping, then 2, 3,
    // and back round to 1.
    for (const Step& s : {Step{-1, 3}, Step{-1, 2}, Step{1, 3}, Step{1, 1}}) {
        find.step(s.delta);
        EXPECT_EQ(find.current(), s.current) << s.delta;
        EXPECT_EQ(fake.shown.back(), std::make_tuple(QStringLiteral("one"), s.current, s.delta));
    }

    // Only white space: the marks go, nothing is counted, and it never finishes.
    const int clears = fake.clears;
    find.setQuery(QStringLiteral("  \n "));
    find.scheduleSearch();
    ASSERT_TRUE(settle(find));
    // Still the one count from the search for "one".
    EXPECT_EQ(fake.counts, 1);
    EXPECT_EQ(fake.clears, clears + 1);
    EXPECT_FALSE(find.finished());
    EXPECT_EQ(find.count(), 0);

    // No match: the marks are cleared on the answer.
    find.setQuery(QStringLiteral("four"));
    find.scheduleSearch();
    ASSERT_TRUE(settle(find));
    EXPECT_TRUE(find.finished());
    EXPECT_EQ(find.count(), 0);
    EXPECT_EQ(fake.clears, clears + 2);
    // With no matches there is nothing to wrap around, so the position stays 0.
    find.step(1);
    EXPECT_EQ(find.current(), 0);
}

TEST(DocFind, LateAnswersAndStaleDetachesChangeNothing)
{
    DocFind find;
    FakeEngine fake(QStringLiteral("red green red"));
    fake.holdAnswers = true;
    const int first = find.attach(fake.engine());
    find.open();
    find.setQuery(QStringLiteral("red"));
    find.scheduleSearch();
    ASSERT_TRUE(settle(find));
    ASSERT_EQ(fake.held.size(), 1u);
    // A newer search starts before the first answers.
    find.setQuery(QStringLiteral("green"));
    find.scheduleSearch();
    ASSERT_TRUE(settle(find));
    ASSERT_EQ(fake.held.size(), 2u);
    // The replies arrive in the order asked: 2 for red, then 1 for green. The single entry in
    // shown proves that red was dropped on arrival and not merely overwritten.
    fake.answerAll();
    EXPECT_EQ(find.count(), 1) << "only the answer for green counts";
    ASSERT_EQ(fake.shown.size(), 1u);
    EXPECT_EQ(std::get<0>(fake.shown.back()), QStringLiteral("green"));

    // Closing while a count is under way clears the marks and drops the answer.
    find.scheduleSearch();
    ASSERT_TRUE(settle(find));
    const int clears = fake.clears;
    find.close();
    EXPECT_EQ(fake.clears, clears + 1);
    fake.answerAll();
    EXPECT_FALSE(find.isOpen());
    EXPECT_EQ(find.count(), 0);
    EXPECT_EQ(find.query(), QStringLiteral("green")) << "the next open shows the last phrase";

    // A preview that replaced another keeps its engine when the old one leaves.
    FakeEngine second(QStringLiteral("green green"));
    find.open();
    const int counted = second.counts;
    // This replaces the first engine without detaching it. The token passed to detach below is
    // therefore out of date and must not remove the new engine.
    find.attach(second.engine());
    find.detach(first);
    EXPECT_TRUE(find.hasEngine());
    ASSERT_TRUE(settle(find));
    EXPECT_EQ(second.counts, counted + 1) << "a preview attached while open is searched";
    EXPECT_EQ(find.count(), 2);
}

TEST(FindBar, CountTextsAndAnnouncements)
{
    struct Case {
        const char* query;
        bool noText;
        bool finished;
        int current;
        int count;
        const char* shown;
        const char* spoken;
        const char* announced;
    };
    // An empty query gives empty texts, but one of spaces does not. A document without text
    // changes the visible and spoken count only once the search has finished, while the
    // announcement says so regardless, as it is not told about finishing.
    const Case cases[] = {
        {"", false, true, 0, 0, "", "", ""},
        {"   ", false, false, 0, 0, "0/0", "0 of 0", "No matches"},
        {"fox", false, true, 3, 12, "3/12", "3 of 12", "12 matches"},
        {"fox", false, true, 1, 1, "1/1", "1 of 1", "1 match"},
        {"fox", true, false, 0, 0, "0/0", "0 of 0", "This document has no text"},
        {"fox", true, true, 0, 0, "No text", "No text", "This document has no text"},
        {"fox", false, true, 1, 1000, "1/1000", "1 of 1000", "1000 matches"},
    };
    for (const Case& c : cases) {
        const QString q = QString::fromLatin1(c.query);
        EXPECT_EQ(FindBar::countText(q, c.noText, c.finished, c.current, c.count), QString::fromUtf8(c.shown)) << c.query;
        EXPECT_EQ(FindBar::spokenCount(q, c.noText, c.finished, c.current, c.count), QString::fromUtf8(c.spoken));
        EXPECT_EQ(FindBar::announcement(q, c.noText, c.count), QString::fromUtf8(c.announced));
    }
}

TEST(FindBar, FollowsItsModelAndStepsOnReturn)
{
    DocFind find;
    FakeEngine fake(QStringLiteral("cat dog cat bird cat"));
    find.attach(fake.engine());
    QWidget host;
    host.resize(600, 120);
    // The model is opened before the bar exists, and the new bar must still take the focus for it.
    find.open();
    FindBar bar(find, &host);
    host.show();
    host.activateWindow();
    QLineEdit* field = bar.chrome()->field();
    // A widget has focus only in an active window, and activation may arrive later, hence the
    // wait.
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Find in document"));
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Find in document"));
    // The count as the bar shows and speaks it.
    auto* count = bar.findChild<QLabel*>(QStringLiteral("FindBarCount"));
    ASSERT_TRUE(count);
    EXPECT_TRUE(count->text().isEmpty());

    // The announcer is reached through static calls and may have spoken before, so the test
    // compares against a reading taken here.
    const int announced = Announcer::count();
    field->setText(QStringLiteral("cat"));
    // QLineEdit sends textEdited for user edits but not for setText, so the test emits it by hand.
    Q_EMIT field->textEdited(field->text());
    EXPECT_TRUE(find.searchPending()) << "typing schedules a search";
    ASSERT_TRUE(test::waitUntil([&] { return find.finished(); }));
    EXPECT_EQ(count->text(), QStringLiteral("1/3"));
    EXPECT_EQ(count->accessibleName(), QStringLiteral("1 of 3"));
    EXPECT_EQ(Announcer::count(), announced + 1);
    EXPECT_EQ(Announcer::last(), QStringLiteral("3 matches"));

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the model can be checked straight away.
    QApplication::sendEvent(field, &enter);
    EXPECT_EQ(find.current(), 2);
    EXPECT_TRUE(field->hasFocus());
    // Shift-Return goes back; the shift is read from the keyboard, so the
    // bar's own step is what the test drives here.
    bar.chrome()->step(-1);
    bar.chrome()->step(-1);
    // From 2 the first step back gives 1 and the second wraps to 3.
    EXPECT_EQ(find.current(), 3);
    EXPECT_EQ(count->text(), QStringLiteral("3/3"));

    // Asking again puts the focus back without a new bar.
    host.setFocus();
    ASSERT_FALSE(field->hasFocus());
    find.open();
    EXPECT_TRUE(field->hasFocus());

    // Clearing the field empties the count and hides it from speech.
    field->clear();
    Q_EMIT field->textEdited(QString());
    // The texts go at once, without waiting for a scheduled search.
    EXPECT_TRUE(count->text().isEmpty());
    EXPECT_TRUE(count->accessibleName().isEmpty());
}
