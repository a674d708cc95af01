#pragma once

#include "interface/Glass.h"

#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

class GlassIconButton;

// The glass actions pill at the trailing end of a screen's top row: Search,
// the references button when the application provides one, and, only when
// the screen gives a menu action, an ellipsis button labelled `menuLabel`
// that calls it with the pill's window frame. Main thread.
class ActionsPillShell : public GlassPill {
    Q_OBJECT
public:
    using Menu = std::function<void(const QRectF& anchor)>;
    explicit ActionsPillShell(QString menuLabel = QStringLiteral("More"), Menu menu = {}, QWidget* parent = nullptr);

    // The ellipsis button, or none without a menu action.
    GlassIconButton* menuButton() const { return m_menu; }
    // The pill's frame in window coordinates, where its menu opens.
    QRectF frameInWindow() const;

private:
    GlassIconButton* m_menu = nullptr;
};

} // namespace corbelia
