/*
 * Tracks the two Ctrl keys as a small state machine that decides when the chord acts, and moves a
 * remembered text position along with edits.
 */
#include "coworker/SummonKeys.h"

namespace corbelia {

bool SummonChord::ctrl(Side side, bool down, bool others)
{
    const bool wasHeld = held();
    (side == Side::left ? m_left : m_right) = down;
    if (!held()) {
        m_spoiled = false;
        m_fired = false;
        return false;
    }
    if (!wasHeld) m_spoiled = false;
    // Letting one key go re-arms the chord, so holding left and tapping right twice acts twice. A
    // spoiled press stays spoiled until both are up.
    if (!(m_left && m_right)) m_fired = false;
    if (others) m_spoiled = true;
    if (down && m_left && m_right && !m_spoiled && !m_fired) {
        m_fired = true;
        return true;
    }
    return false;
}

void SummonChord::keyDown()
{
    if (held()) m_spoiled = true;
}

void SummonChord::mouseDown()
{
    if (held()) m_spoiled = true;
}

void SummonChord::activated()
{
    m_left = m_right = false;
    m_spoiled = false;
}

qsizetype shiftedCaret(qsizetype caret, qsizetype editedStart, qsizetype editedLength, qsizetype delta)
{
    if (caret == lostCaret) return caret;
    // The stretch's end in the old text. Four characters removed at 10 (length 0, delta -4) give
    // 14: a caret at 14 moves to 10, one at 12 is lost.
    const qsizetype oldEnd = editedStart + editedLength - delta;
    if (caret >= oldEnd) return caret + delta;
    if (caret >= editedStart) return lostCaret;
    return caret;
}

} // namespace corbelia
