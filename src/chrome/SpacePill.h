#pragma once

#include "interface/Glass.h"

#include <QPointer>

namespace corbelia {

class ChromeCanvas;

// The pill naming the library's space ("My Space" without one) and opening
// the space menu: Home, Search, the shortcuts sheet, onboarding, updates,
// feedback and the Trash. The canvas chrome shows it top left; the page
// screen shows the same pill in its own trail. Main thread only.
class SpacePill : public GlassButton {
    Q_OBJECT
public:
    SpacePill(ChromeCanvas& model, QWidget* parent = nullptr);

    QString spaceName() const;
    // Sizes the pill for the widest its name may become (held within 0 and
    // 264); the pill is the name, its chevron and the padding.
    void setRoom(double room);
    // The pill's width with its whole name shown.
    double naturalWidth() const;
    double room() const { return m_room; }
    // Opens the menu "space" below the pill, or closes it when it is open.
    void toggleMenu();

Q_SIGNALS:
    // The pill took a new width.
    void widthChanged(double width);

private:
    QPointer<ChromeCanvas> m_model;
    double m_room = 264;
};

} // namespace corbelia
