#pragma once

#include <QObject>
#include <functional>

namespace corbelia {

// The holder of the zoom-key step of the focused viewer: the content shown
// now attaches its step and keeps the token; a content that is replaced
// detaches with its own token, which leaves a successor's step in place.
// Contents hold it weakly: the screen that owns it may go first. Main
// thread only.
class ZoomKeys : public QObject {
public:
    // The step takes -1 (zoom out), 0 (back to the fit) or +1 (zoom in).
    using Step = std::function<void(int)>;

    int attach(Step step)
    {
        m_step = std::move(step);
        return ++m_holder;
    }
    void detach(int token)
    {
        if (token == m_holder) m_step = nullptr;
    }
    // False when no content holds the keys.
    bool step(int direction) const
    {
        if (!m_step) return false;
        m_step(direction);
        return true;
    }
    bool held() const { return bool(m_step); }
    int holder() const { return m_holder; }

private:
    Step m_step;
    int m_holder = 0;
};

} // namespace corbelia
