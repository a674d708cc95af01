#pragma once

#include <QElapsedTimer>

namespace corbelia {

// How long typed changes wait before they are written: a pause of `quiet`
// after the last change, but never more than `cap` after the first change
// not yet written, so that someone who types without pausing still has
// their words stored every few seconds.
class SaveWait {
public:
    SaveWait(int quietMs, int capMs);

    // The milliseconds from now until the save, for a change made now.
    int afterChange();
    // What was changed so far is being written: the next change starts a new
    // cap.
    void saved();

private:
    int m_quiet;
    int m_cap;
    QElapsedTimer m_since; // from the first change not yet written
};

} // namespace corbelia
