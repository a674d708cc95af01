#pragma once

#include "library/Node.h"

#include <QWidget>

namespace corbelia {

class CanvasModel;
class GlassIconButton;
class GlassPill;
class Library;
class ScreenTrail;

// The header of a website shown full-window: the screen trail (home, back,
// the folders and the website's own name) on the left and the pill with
// the website's options menu on the right. Main thread; the model outlives it.
class LinkHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr double outer = 13.2;
    static constexpr double rowHeight = 44;

    LinkHeader(Library& library, Node node, CanvasModel& model, QWidget* parent = nullptr);

    ScreenTrail* trail() const { return m_trail; }
    GlassPill* actionsPill() const { return m_actions; }
    // The trail's room: unbounded until the row and the pill are measured.
    double trailRoom() const;
    static double trailRoom(double rowWidth, double leading, double actionsWidth);

    // Back in the window's history, or the screen closes when there is
    // nothing to go back to or this website is still the one open.
    void goBack();
    void toggleMenu();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();

    Library& m_library;
    Node m_node;
    CanvasModel& m_model;
    ScreenTrail* m_trail;
    GlassPill* m_actions;
    GlassIconButton* m_options;
    double m_leading = 0;
};

} // namespace corbelia
