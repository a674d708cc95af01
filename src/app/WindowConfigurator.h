#pragma once

#include "app/WindowButton.h"

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QRect;
class QScreen;
class QWidget;

namespace corbelia {

class EventMonitor;

// Takes charge of the window that shows the root view: keeps the
// application to one main window and remembers it, styles it (no title bar,
// the content reaching the top edge), holds it to its minimum size, gives a
// first launch its size, fits the window it opens with to its screen,
// applies --size, lays the three window buttons out in the pill, makes the
// close button quit, and decides when the window may be dragged from its
// top strip. Main thread only.
class WindowConfigurator : public QObject {
    Q_OBJECT
public:
    // One round window button: close, minimise or zoom.
    using TrafficLight = WindowButton;

    // `content` is the root view, the window's whole content.
    WindowConfigurator(QWidget* content, std::function<void()> onMain);
    ~WindowConfigurator() override;

    // The application's main window (its content widget), or none.
    static QWidget* window();
    // Brings the main window back from the taskbar, makes it active and puts
    // it in front; false when there is none.
    static bool bringMainWindowForward();
    static void setWindowDragHold(bool on, const QString& reason, bool immediate);
    static bool windowMovable();
    // Whether the window may be moved by its top strip, set from outside
    // (the test driver); the drag holds set it again as they come and go.
    static void setWindowMovable(bool on);
    static void noteScrollWheel();
    static void installScrollMonitor();
    // Starts moving the window when a press at `windowPoint` may do so.
    static bool beginWindowDrag(const QPointF& windowPoint);

    void placeButtons();
    TrafficLight* button(TrafficLight::Role role) const;

    static constexpr double pillX = 22, pillY = 22, pillWidth = 84, pillHeight = 44;
    static constexpr double buttonPitch = 20;
    static constexpr double topStripHeight = 79.2;
    static constexpr int minimumWidth = 760, minimumHeight = 520;
    static constexpr int firstRunWidth = 1440, firstRunHeight = 900;
    static constexpr int narrowThreshold = 1000;
    static constexpr int resizeMargin = 5;

    // Where the window frame is kept between launches.
    static constexpr const char* frameKey = "windowFrame";
    void saveFrame();
    // The kept form of a window's frame (its normal frame and whether it was
    // zoomed), and putting it back exactly: the window has no title bar, so
    // nothing is added for one, only fitted to its screen as below. An older
    // value (Qt's geometry bytes) still comes back through Qt. False when
    // `value` holds no frame.
    static QVariant frameValue(const QWidget* top);
    static bool restoreFrame(QWidget* top, const QVariant& value);
    // Makes `top` lie inside the available area of the screen its frame is
    // most on (else its own screen): its minimum and then its frame no
    // larger than the area, and moved into it where it runs over an edge.
    static void fitToScreen(QWidget* top);
    // Applies "--size WxH" from the arguments.
    void applyLaunchSize(const QStringList& arguments);
    // Parses a --size value ("800x600"): exactly two numbers.
    static std::optional<QSize> parseSize(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The screen whose available area holds most of `frame`, or none.
    static QScreen* screenUnder(const QRect& frame);
    void adopt();
    void style();
    void noteStrip(bool inStrip);
    void fullScreenChanged();

    QWidget* m_content;
    std::function<void()> m_onMain;
    TrafficLight* m_buttons[3] = {};
    bool m_placing = false;
    bool m_adopted = false;
    // The frame kept from an earlier run, and the one the window opened with
    // once fitted to its screen.
    QVariant m_kept;
    QVariant m_fitted;
};

} // namespace corbelia
