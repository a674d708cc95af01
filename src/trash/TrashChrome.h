#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace corbelia {

class ActionsPillShell;
class CanvasModel;
class GlassCircle;
class GlassPill;
class SpacePill;

// The row of glass controls along the top of the trash screen: the space
// pill, Home and Back while there is room for them, the "Trash" pill, and
// the window's actions pill at its trailing end.
class TrashChrome : public QWidget {
    Q_OBJECT
public:
    struct Fit {
        bool back = false;
        bool home = false;
        double spaceRoom = 0;
        bool operator==(const Fit&) const = default;
    };
    // What fits in `room`: Back from 114.4, Home (with Back) from 237.6,
    // each taking 52.8 from the space pill.
    static Fit fit(double room);
    // The room the chrome leaves for the space pill and its buttons.
    static double room(double width, bool fullScreen, double label, double actions);

    TrashChrome(CanvasModel& model, QWidget* parent = nullptr);
    const Fit& fitted() const { return m_fit; }

    // Back in the window's history; false when there was nowhere to go.
    std::function<bool()> goBack;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void place();

    CanvasModel& m_model;
    SpacePill* m_space;
    GlassCircle* m_home;
    GlassCircle* m_back;
    GlassPill* m_title;
    ActionsPillShell* m_actions;
    Fit m_fit;
};

} // namespace corbelia
