#pragma once

#include <QObject>
#include <functional>

namespace corbelia {

// The zoom hook a viewer offers the keys: the content shown now attaches its
// step (+1 in, -1 out, 0 back to fitting) and keeps the token; a content
// that is replaced detaches with its own token, which leaves a successor's
// step in place. Contents hold it weakly: the screen that owns it may go
// first. Main thread only.
class ZoomKeys : public QObject {
public:
    std::function<void(int)> step;
    int holder = 0;

    int attach(std::function<void(int)> action)
    {
        step = std::move(action);
        return ++holder;
    }
    void detach(int token)
    {
        if (token == holder) step = nullptr;
    }
};

} // namespace corbelia
