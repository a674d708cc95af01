#pragma once

#include "app/ShortcutKeys.h"

#include <QAbstractButton>

namespace corbelia {

class TooltipAttachment;

// The button of a rebindable row of the shortcuts sheet: the command's key
// caps (with a dot when changed), or "Type new keys…" while recording.
class ChangeableKeys : public QAbstractButton {
    Q_OBJECT
public:
    ChangeableKeys(ShortcutKeys::Command command, QWidget* parent);
    ShortcutKeys::Command command() const { return m_command; }
    bool recording() const;
    bool changed() const;
    QStringList caps() const;
    QString tooltipText() const;
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QSizeF faceSize() const;
    ShortcutKeys::Command m_command;
    bool m_hover = false;
    TooltipAttachment* m_tip = nullptr;
};

} // namespace corbelia
