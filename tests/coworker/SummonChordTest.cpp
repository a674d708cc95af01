/*
 * Plays scripted key presses into a SummonChord and checks at each step whether it acts, then
 * checks how shiftedCaret moves a remembered position when text around it changes. The chord keeps
 * state between calls, so the order of the steps is what each script tests.
 */
#include "coworker/SummonKeys.h"

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

using Side = SummonChord::Side;

// One step of a press: a Ctrl key (down or up, with other modifiers), any
// other key, or a click; and whether the chord acts at it.
struct Step {
    enum Kind { ctrl, key, click, activate } kind;
    Side side = Side::left;
    bool down = true;
    bool others = false;
    bool fires = false;
};

// Marks a press that should act; the default is that it should not.
Step press(Side side, bool fires = false) { return {Step::ctrl, side, true, false, fires}; }
Step lift(Side side) { return {Step::ctrl, side, false}; }

// One chord lives through the whole script. Steps other than Ctrl leave fired false, so they can
// change the state but never act themselves.
void play(const char* name, std::initializer_list<Step> steps)
{
    SummonChord chord;
    int n = 0;
    for (const Step& step : steps) {
        bool fired = false;
        switch (step.kind) {
        case Step::ctrl: fired = chord.ctrl(step.side, step.down, step.others); break;
        case Step::key: chord.keyDown(); break;
        case Step::click: chord.mouseDown(); break;
        case Step::activate: chord.activated(); break;
        }
        EXPECT_EQ(fired, step.fires) << name << ", step " << n;
        ++n;
    }
}

} // namespace

TEST(SummonChord, BothCtrlKeysWithNothingElseActOncePerPress)
{
    play("left then right", {press(Side::left), press(Side::right, true), lift(Side::right), lift(Side::left)});
    // Left stays down throughout, so letting go of one key is enough to make the chord ready
    // again.
    play("right released and pressed again",
         {press(Side::left), press(Side::right, true), lift(Side::right), press(Side::right, true)});
    play("a key with one Ctrl spoils the press until both are up",
         {press(Side::left), {Step::key}, press(Side::right), lift(Side::right), lift(Side::left), press(Side::left),
          press(Side::right, true)});
    play("Shift held", {{Step::ctrl, Side::left, true, true}, {Step::ctrl, Side::right, true, true}});
    play("a click with one Ctrl", {press(Side::left), {Step::click}, press(Side::right)});
    play("a key without Ctrl changes nothing", {{Step::key}, press(Side::left), press(Side::right, true)});
    play("coming back to the front forgets held keys",
         {press(Side::left), {Step::key}, {Step::activate}, press(Side::left), press(Side::right, true)});
}

TEST(SummonChord, TheRememberedCaretFollowsEditsAroundIt)
{
    // The caret starts at 120. length is the size of the new text and delta the change in size, so
    // length - delta characters were removed: with 0 and -10, ten from 115 on, which takes the
    // caret's place away.
    const struct {
        qsizetype start, length, delta, caret;
    } cases[] = {
        {50, 5, 5, 125},      // five typed at 50
        {115, 0, -10, lostCaret}, // ten deleted over 115..124
        {130, 3, 3, 120},     // typing after it
        {120, 2, 2, 122},     // typing right at it
    };
    for (const auto& c : cases) EXPECT_EQ(shiftedCaret(120, c.start, c.length, c.delta), c.caret) << c.start;
    // A lost caret stays lost; no later edit may turn it into a position again.
    EXPECT_EQ(shiftedCaret(lostCaret, 0, 3, 3), lostCaret);
}
