#pragma once

#include "interface/Glass.h"

namespace corbelia {

// The chip at the head of the actions pill while a new version waits to be
// installed: "Update", lit while the update panel is up; a click raises the
// ready panel. It follows the updater through the chrome's services and is
// hidden in every other phase. Main thread only.
class UpdateChip : public GlassPill {
    Q_OBJECT
public:
    explicit UpdateChip(QWidget* parent = nullptr);

    // Reads the updater again: shown, lit, tooltip.
    void refresh();
    GlassTextButton& button() const { return *m_button; }
    // "Corbelia 1.4 is ready", or "A new version is ready" without a version.
    static QString tip(const QString& version);
    bool ready() const { return m_ready; }

Q_SIGNALS:
    void shownChanged();

private:
    GlassTextButton* m_button;
    QString m_tip;
    bool m_ready = false;
};

} // namespace corbelia
