#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace corbelia {

class ZoomGlide;

// An animated change of a picture's magnification along the shared zoom
// ease, by display frames. The magnification blends geometrically (start ×
// (target / start)^t), so every frame grows the picture by the same factor;
// with reduced motion, or when nothing changes, the step hears the target at
// once. Main thread.
class ScaleGlide {
public:
    explicit ScaleGlide(QWidget* view);
    ~ScaleGlide();

    // Stops a running glide and goes from `from` to `to`, telling `step` each
    // magnification on the way; not `animated`, at once.
    void run(double from, double to, bool animated, std::function<void(double)> step);
    void stop();
    bool running() const;
    static double blend(double from, double to, double t);

private:
    QPointer<QWidget> m_view;
    std::unique_ptr<ZoomGlide> m_glide;
};

} // namespace corbelia
