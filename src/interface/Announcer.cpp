/*
 * Keeps the last announcement and a count, and passes each text to the speaker if one is set.
 */
#include "interface/Announcer.h"

#include "platform/MainThread.h"

namespace corbelia::Announcer {

namespace {
struct State {
    std::function<void(const QString&)> speaker;
    QString last;
    int count = 0;
};
State& state()
{
    static State s;
    return s;
}
} // namespace

void announce(const QString& text)
{
    CORBELIA_ASSERT_MAIN();
    State& s = state();
    // Recorded before speaking, so a speaker that asks for last() or count() gets this
    // announcement.
    s.last = text;
    ++s.count;
    if (s.speaker) s.speaker(text);
}

void setSpeaker(std::function<void(const QString&)> speaker)
{
    state().speaker = std::move(speaker);
}

QString last()
{
    return state().last;
}

int count()
{
    return state().count;
}

} // namespace corbelia::Announcer
