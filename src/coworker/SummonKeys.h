#pragma once

#include <QtGlobal>

namespace corbelia {

// The chord that summons the coworker: both Ctrl keys, the left and the
// right one, with nothing else. There is no time window; any other
// modifier, key or click while a Ctrl key is down spoils the press, and
// the chord acts once per press of the pair. Plain state; main thread.
class SummonChord {
public:
    enum class Side { left, right };
    // A Ctrl key went down or up; `others` when Shift, Alt or Meta are held.
    // True when the chord acts now.
    bool ctrl(Side side, bool down, bool others);
    // A key other than Ctrl went down while a Ctrl key is held.
    void keyDown();
    void mouseDown();
    // The application came to the front: keys may have gone up unseen.
    void activated();

    bool held() const { return m_left || m_right; }
    bool fired() const { return m_fired; }

private:
    bool m_left = false;
    bool m_right = false;
    bool m_spoiled = false;
    bool m_fired = false;
};

// The caret the coworker was summoned at, kept where it was while the page
// changes: an edit before it moves it, an edit over it loses it (none).
// `edited` is the changed stretch in the new text, `delta` the change of
// length.
qsizetype shiftedCaret(qsizetype caret, qsizetype editedStart, qsizetype editedLength, qsizetype delta);
inline constexpr qsizetype lostCaret = -1;

} // namespace corbelia
